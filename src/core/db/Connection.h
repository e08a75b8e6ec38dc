#pragma once
// A connection to a MySQL or MariaDB server through MariaDB Connector/C, owned by this object (RAII).
// Text travels as utf8mb4; connect, read and write timeouts make a dead server an error, not a hang.
// TLS is used whenever the server offers it, and required or verified as the settings say; the password
// itself is sent only over TLS to a verified server or sealed with a key the user pinned (PasswordGuard).
// Each statement commits on its own (autocommit is set, whatever the server's default), and affected rows
// count the rows a statement matched. Every failure throws vantrel::Error with the server's or the client's
// own message, or one that says which TLS condition failed. The password is handed to the client library
// only; it never appears in a message.
//
// Every wait for the server (connecting, a statement, the rows of a result) asks the connection's
// interrupt, when one is set, at least ten times a second; when it answers true the wait is given up at
// once, the connection is closed (its exchange with the server stands half done) and Interrupted is
// thrown. So work on another thread can be cancelled also while a server is slow or stops answering.

#include "db/ConnectionSettings.h"
#include "db/Result.h"
#include "db/Statement.h"

#include "Error.h"

#include <QString>

#include <functional>
#include <memory>

struct st_mysql;
struct st_mysql_res;

namespace vantrel::db {

class PasswordGuard;

// Asked while the connection waits for the server, on the thread that uses the connection: true gives
// the wait up.
using Interrupt = std::function<bool()>;

// A wait given up because the interrupt asked for it: a cancel, not a failure.
class Interrupted : public Cancelled {
public:
    const char* what() const noexcept override { return "Cancelled while waiting for the database server"; }
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects with the given settings, closing any earlier connection first. Throws on failure and is
    // then closed.
    void open(const ConnectionSettings& settings);
    // Ends the connection; nothing happens when it is not open.
    void close() noexcept;
    bool isOpen() const { return mysql_ != nullptr; }

    // Runs one statement and keeps its whole result in memory; a statement without a result set gives
    // an empty Result. Throws on any failure, also one while the rows are fetched.
    Result query(const QString& sql);
    // Runs one statement and discards any result rows.
    void execute(const QString& sql);
    // Prepares one statement with ? placeholders, for writes with bound parameters.
    Statement prepare(const QString& sql);

    // The interrupt that later waits ask, kept across reconnects; an empty one never interrupts.
    void setInterrupt(Interrupt interrupt) { interrupt_ = std::move(interrupt); }

    // The cipher of the TLS session; empty when the connection is not encrypted.
    QString tlsCipher() const;
    // What a user must be told of an encrypted session whose server was not verified; empty otherwise.
    QString unverifiedTlsWarning() const;

    quint64 lastInsertId() const;
    quint64 affectedRows() const;

    // Whether the connection to the server is lost (the server went away, or the connection broke during
    // a statement, a timeout included). Such a connection is dead for good, and a write sent before the
    // loss may or may not have taken effect.
    bool isLost() const;

private:
    friend class Result;
    st_mysql* requireOpen() const;
    [[noreturn]] void fail() const;
    // The next row of a streamed result (null at its end or on a failure, as mysql_fetch_row), waiting
    // as the class comment says; an interrupt detaches the result from the connection before closing it.
    char** fetchRow(st_mysql_res* result);

    st_mysql* mysql_ = nullptr;
    std::unique_ptr<PasswordGuard> guard_; // consulted by the library whenever the server asks for a login
    bool serverVerified_ = false;
    Interrupt interrupt_;
};

// Sets a connection's interrupt for the life of the scope.
class InterruptScope {
public:
    InterruptScope(Connection& connection, Interrupt interrupt) : connection_(connection) {
        connection_.setInterrupt(std::move(interrupt));
    }
    ~InterruptScope() { connection_.setInterrupt({}); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    Connection& connection_;
};

} // namespace vantrel::db
