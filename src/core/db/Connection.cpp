#include "db/Connection.h"

#include "Error.h"

#include <mysql.h>

namespace vantrel::db {

Connection::~Connection() {
    close();
}

void Connection::close() noexcept {
    if (mysql_) mysql_close(mysql_);
    mysql_ = nullptr;
}

void Connection::fail() const {
    throw Error(QString::fromUtf8(mysql_error(mysql_)));
}

st_mysql* Connection::requireOpen() const {
    if (!mysql_) throw Error(QStringLiteral("Not connected to the database server"));
    return mysql_;
}

void Connection::open(const ConnectionSettings& settings) {
    close();
    MYSQL* m = mysql_init(nullptr);
    if (!m) throw Error(QStringLiteral("Out of memory while connecting to the database server"));
    const unsigned connectTimeout = settings.connectTimeoutSeconds;
    const unsigned readTimeout = settings.readTimeoutSeconds;
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &readTimeout);

    const QByteArray host = settings.host.toUtf8(), user = settings.user.toUtf8(),
                     password = settings.password.toUtf8(), database = settings.database.toUtf8(),
                     socket = settings.socket.toUtf8();
    // Empty host, database and socket mean the library's defaults: the local machine, no schema, TCP.
    const auto text = [](const QByteArray& b) { return b.isEmpty() ? nullptr : b.constData(); };
    if (!mysql_real_connect(m, text(host), user.constData(), password.constData(), text(database),
                            settings.port, text(socket), 0)) {
        // The client's message names user and host, never the password.
        const QString message = QString::fromUtf8(mysql_error(m));
        mysql_close(m);
        throw Error(message);
    }
    mysql_ = m;
}

Result Connection::query(const QString& sql) {
    MYSQL* m = requireOpen();
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m, text.constData(), static_cast<unsigned long>(text.size()))) fail();
    return Result(m);
}

void Connection::execute(const QString& sql) {
    query(sql);
}

Statement Connection::prepare(const QString& sql) {
    MYSQL* m = requireOpen();
    MYSQL_STMT* stmt = mysql_stmt_init(m);
    if (!stmt) fail();
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(stmt, text.constData(), static_cast<unsigned long>(text.size()))) {
        const QString message = QString::fromUtf8(mysql_stmt_error(stmt));
        mysql_stmt_close(stmt);
        throw Error(message);
    }
    return Statement(stmt);
}

quint64 Connection::lastInsertId() const {
    return mysql_insert_id(requireOpen());
}
quint64 Connection::affectedRows() const {
    return mysql_affected_rows(requireOpen());
}

} // namespace vantrel::db
