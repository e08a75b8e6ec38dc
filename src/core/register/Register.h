#pragma once
// The register of risks, controls and involvements: the connection to the register database
// (DataConnection) and its three live tables Risks, Controls and Involvement, owned by the data module.
// The caller supplies the connection settings (this layer reads no settings file and no environment);
// the connection is opened by the first table that opens.
//
// Threads: fetch from a worker thread while nothing else uses the register; all else on its own thread.

#include "db/Connection.h"
#include "db/ConnectionSettings.h"
#include "register/RegisterTable.h"

#include <array>
#include <exception>
#include <utility>
#include <vector>

namespace vantrel::reg {

// The register connection: its settings, connected on demand. Text travels as Unicode (utf8mb4), and the
// session refuses a text too long for its column rather than cutting it, whatever the server's default
// mode. Never asks for credentials itself.
class RegisterConnection {
public:
    RegisterConnection() = default;
    RegisterConnection(const RegisterConnection&) = delete;
    RegisterConnection& operator=(const RegisterConnection&) = delete;

    // The local machine, the client's default port 3306, database "vantrel", user "vantrel", no password.
    static db::ConnectionSettings defaultSettings();

    // Taken at the next connect; defaultSettings() at first.
    db::ConnectionSettings settings = defaultSettings();

    bool isConnected() const { return connection_.isOpen(); }
    // What the user must be told of the open connection's TLS (see db::Connection); empty: nothing.
    QString unverifiedTlsWarning() const { return connection_.unverifiedTlsWarning(); }
    // The open connection, connecting with the current settings first if needed. Throws the client's
    // message on failure and stays closed.
    db::Connection& connect();
    // Ends the connection; the tables must be closed first. Nothing happens when not connected.
    void disconnect() noexcept { connection_.close(); }

    // A read, and the preparing of a write, on the open connection (connecting first). Neither changes
    // data, so a connection found dead (the server restarted, or dropped it while idle) is replaced and
    // the call made once more on the new one.
    db::Result query(const QString& sql);
    db::Statement prepare(const QString& sql);
    // After a failed call: whether it lost the connection (see db::Connection::isLost). A lost connection
    // is closed, so that the next use connects afresh; the tables stay open.
    bool dropIfLost();
    // While the scope lives, waits for the server ask `interrupt` (see db::Connection).
    db::InterruptScope interruptWith(db::Interrupt interrupt) { return {connection_, std::move(interrupt)}; }

private:
    template <typename Use> auto onLiveConnection(Use use);

    db::Connection connection_;
};

class Register {
public:
    Register();
    Register(const Register&) = delete;
    Register& operator=(const Register&) = delete;

    RegisterConnection DataConnection;
    // Bound to DataConnection; data sources RisksDS, CiontrolsDS and InvolvementDS are these tables
    // themselves, as item models.
    RegisterTable Risks, Controls, Involvement;

    // The three tables in the order the toggle opens and closes them.
    std::array<RegisterTable*, 3> tables() { return {&Risks, &Controls, &Involvement}; }

    // The "Connect Risk/Control" toggle. Ticked: opens Risks, Controls and Involvement in this order (the
    // first opening connects); a failure is thrown and leaves the later tables unopened. Cleared: closes
    // them in the same order and ends the connection, so that the next tick connects afresh with the
    // settings of that moment.
    void setConnected(bool ticked);

    // setConnected(true) in two steps, for work on another thread: fetch reads the closed tables in the
    // toggle's order (the first read connects), touching no model; a failure ends the reading and is kept
    // beside the rows read before it. install then opens those tables with their rows, on the tables'
    // own thread, and throws the failure, so the outcome is the one setConnected(true) has.
    struct Fetched {
        std::vector<std::pair<RegisterTable*, std::vector<RegisterTable::Row>>> tables;
        std::exception_ptr failure;
    };
    Fetched fetch();
    void install(Fetched fetched);
};

} // namespace vantrel::reg
