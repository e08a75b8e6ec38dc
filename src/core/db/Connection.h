#pragma once
// A connection to a MySQL or MariaDB server through MariaDB Connector/C, owned by this object (RAII).
// Text travels as utf8mb4; connect, read and write timeouts make a dead server an error, not a hang.
// TLS is used whenever the server offers it, and required or verified as the settings say; a password
// is never sent in clear text except over TLS to a verified server. Each statement commits on its own
// (autocommit is set, whatever the server's default), and affected rows count the rows a statement
// matched. Every failure throws vantrel::Error with the server's or the client's own message, or one
// that says which TLS condition failed. The password is handed to the client library only; it never
// appears in a message.

#include "db/ConnectionSettings.h"
#include "db/Result.h"
#include "db/Statement.h"

#include <QString>

struct st_mysql;

namespace vantrel::db {

class Connection {
public:
    Connection() = default;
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

    // The cipher of the TLS session; empty when the connection is not encrypted.
    QString tlsCipher() const;

    quint64 lastInsertId() const;
    quint64 affectedRows() const;

private:
    st_mysql* requireOpen() const;
    [[noreturn]] void fail() const;

    st_mysql* mysql_ = nullptr;
};

} // namespace vantrel::db
