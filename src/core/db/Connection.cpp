#include "db/Connection.h"

#include "Error.h"
#include "db/PasswordGuard.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <errmsg.h>
#include <mysql.h>

#ifdef _WIN32
#include <winsock2.h>
#define poll WSAPoll
#else
#include <poll.h>
#endif

namespace vantrel::db {

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

void Connection::close() noexcept {
    if (mysql_) mysql_close(mysql_);
    mysql_ = nullptr;
    guard_.reset();
}

void Connection::fail() const {
    throw Error(QString::fromUtf8(mysql_error(mysql_)));
}

st_mysql* Connection::requireOpen() const {
    if (!mysql_) throw Error(QStringLiteral("Not connected to the database server"));
    return mysql_;
}

namespace {

constexpr int kInterruptCheckMs = 100; // how long a wait for the server goes without asking its interrupt
// The stack of the client library's non-blocking calls, with room for a TLS handshake run on it.
constexpr size_t kNonBlockingStackBytes = size_t(256) * 1024;

// Waits until the server's socket is ready for what a non-blocking call of the client library asked
// (status: MYSQL_WAIT_* bits) and returns what happened, in the same bits. The library's own timeout
// (MYSQL_WAIT_TIMEOUT) is kept here; the interrupt is asked before every slice of the wait.
int awaitServer(MYSQL* m, int status, const Interrupt& interrupt) {
    using Clock = std::chrono::steady_clock;
    const bool timed = status & MYSQL_WAIT_TIMEOUT;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timed ? mysql_get_timeout_value_ms(m) : 0);
    pollfd fd{};
    fd.fd = mysql_get_socket(m);
    if (status & MYSQL_WAIT_READ) fd.events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE) fd.events |= POLLOUT;
#ifndef _WIN32 // WSAPoll refuses POLLPRI
    if (status & MYSQL_WAIT_EXCEPT) fd.events |= POLLPRI;
#endif
    for (;;) {
        if (interrupt && interrupt()) throw Interrupted();
        int slice = kInterruptCheckMs;
        if (timed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return MYSQL_WAIT_TIMEOUT;
            slice = static_cast<int>(std::min<long long>(slice, left));
        }
        fd.revents = 0;
        const int n = poll(&fd, 1, slice);
        if (n < 0 && errno == EINTR) continue;
        // A failed poll or a broken socket: the library's next read or write meets the fault and names it.
        if (n < 0 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
        if (n == 0) continue;
        int ready = 0;
        if (fd.revents & POLLIN) ready |= MYSQL_WAIT_READ;
        if (fd.revents & POLLOUT) ready |= MYSQL_WAIT_WRITE;
        if (fd.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
        return ready;
    }
}

// Runs one non-blocking call of the client library to its end: start() begins it, cont(ready) goes on
// whenever the socket is ready, as long as the call asks to wait.
template <typename Start, typename Cont>
void runToEnd(MYSQL* m, const Interrupt& interrupt, Start start, Cont cont) {
    for (int status = start(); status != 0;)
        status = cont(awaitServer(m, status, interrupt));
}

// The authentication plugins that never hand the password itself to the server. The others (the
// clear-text one, and "dialog", which PAM uses to ask for it in clear) are allowed only on a TLS
// connection whose certificate verified, where the server is known to be the right one.
constexpr char kPasswordSafePlugins[] =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,auth_gssapi_client";

// The client's message for a refused connection, told in terms of what the settings asked for.
QString connectFailure(MYSQL* m, const ConnectionSettings& settings) {
    QString reason = QString::fromUtf8(mysql_error(m));
    switch (mysql_errno(m)) {
    case CR_PLUGIN_NOT_ALLOWED:
        return QStringLiteral("The server asks for the password in clear text; it is only sent over TLS "
                              "with a verified server certificate (%1)")
            .arg(reason);
    case CR_SSL_CONNECTION_ERROR:
        reason.remove(QRegularExpression(QStringLiteral("^TLS/SSL error: ")));
        if (reason.contains(QLatin1String("server does not support it")))
            return QStringLiteral("TLS is required, but the server does not offer it");
        // The library's words for a certificate that verified but names another host.
        if (reason == QLatin1String("Validation of SSL server certificate failed"))
            return QStringLiteral("The server's certificate is not issued for the host name '%1'")
                .arg(settings.host);
        if (settings.verifiesServer())
            return QStringLiteral("The server's certificate does not verify: %1").arg(reason);
        return QStringLiteral("The TLS connection failed: %1").arg(reason);
    default:
        return reason; // names user and host, never the password
    }
}

} // namespace

void Connection::open(const ConnectionSettings& settings) {
    close();
    if (!settings.tlsCaFile.isEmpty() && !QFileInfo(settings.tlsCaFile).isReadable())
        throw Error(QStringLiteral("Cannot read the CA file '%1'").arg(settings.tlsCaFile));
    MYSQL* m = mysql_init(nullptr);
    if (!m) throw Error(QStringLiteral("Out of memory while connecting to the database server"));
    std::unique_ptr<PasswordGuard> guard;
    try {
        guard = std::make_unique<PasswordGuard>(m, settings);
    } catch (...) {
        mysql_close(m);
        throw;
    }
    const unsigned timeout = settings.timeoutSeconds;
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    mysql_optionsv(m, MYSQL_OPT_NONBLOCK, &kNonBlockingStackBytes);

    // TLS whenever the server offers it; the certificate is checked when the settings ask for it.
    const my_bool yes = 1;
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &yes);
    const QByteArray ca = settings.tlsCaFile.toLocal8Bit();
    if (!ca.isEmpty()) mysql_optionsv(m, MYSQL_OPT_SSL_CA, ca.constData());
    if (settings.verifiesServer())
        mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes);
    else
        mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, kPasswordSafePlugins);

    const QByteArray host = settings.host.toUtf8(), user = settings.user.toUtf8(),
                     password = settings.password.toUtf8(), database = settings.database.toUtf8(),
                     socket = settings.socket.toUtf8();
    // Empty host, database and socket mean the library's defaults: the local machine, no schema, TCP.
    // Affected rows count the rows a statement matched, so that a write can tell a row it found.
    const auto text = [](const QByteArray& b) { return b.isEmpty() ? nullptr : b.constData(); };
    MYSQL* connected = nullptr;
    my_bool autocommitFailed = 0;
    try {
        runToEnd(
            m, interrupt_,
            [&] {
                return mysql_real_connect_start(&connected, m, text(host), user.constData(),
                                                password.constData(), text(database), settings.port,
                                                text(socket), CLIENT_FOUND_ROWS);
            },
            [&](int ready) { return mysql_real_connect_cont(&connected, m, ready); });
        // Each statement is committed on its own, whatever the server's default for new sessions.
        if (connected)
            runToEnd(
                m, interrupt_, [&] { return mysql_autocommit_start(&autocommitFailed, m, 1); },
                [&](int ready) { return mysql_autocommit_cont(&autocommitFailed, m, ready); });
    } catch (...) {
        mysql_close(m);
        throw;
    }
    if (!connected) {
        const QString message = guard->refusal().isEmpty() ? connectFailure(m, settings) : guard->refusal();
        mysql_close(m);
        throw Error(message);
    }
    // The library itself does not refuse a server without TLS unless the certificate is verified.
    if (settings.requiresTls() && !mysql_get_ssl_cipher(m)) {
        mysql_close(m);
        throw Error(QStringLiteral("TLS is required, but the server does not offer it"));
    }
    if (autocommitFailed) {
        const QString message = QString::fromUtf8(mysql_error(m));
        mysql_close(m);
        throw Error(message);
    }
    mysql_ = m;
    guard_ = std::move(guard);
    serverVerified_ = settings.verifiesServer();
}

QString Connection::unverifiedTlsWarning() const {
    if (!mysql_ || serverVerified_ || !mysql_get_ssl_cipher(mysql_)) return {};
    return QStringLiteral("The connection to %1 is encrypted, but the server's certificate is not verified: "
                          "an impostor would not be noticed. Give the server's CA to verify it.")
        .arg(QString::fromUtf8(mysql_get_host_info(mysql_)));
}

QString Connection::tlsCipher() const {
    const char* cipher = mysql_get_ssl_cipher(requireOpen());
    return cipher ? QString::fromLatin1(cipher) : QString();
}

Result Connection::query(const QString& sql) {
    MYSQL* m = requireOpen();
    const QByteArray text = sql.toUtf8();
    int failed = 0;
    try {
        runToEnd(
            m, interrupt_,
            [&] {
                return mysql_real_query_start(&failed, m, text.constData(),
                                              static_cast<unsigned long>(text.size()));
            },
            [&](int ready) { return mysql_real_query_cont(&failed, m, ready); });
    } catch (const Interrupted&) {
        close();
        throw;
    }
    if (failed) fail();
    return Result(*this);
}

char** Connection::fetchRow(st_mysql_res* result) {
    MYSQL_ROW row = nullptr;
    try {
        runToEnd(
            mysql_, interrupt_, [&] { return mysql_fetch_row_start(&row, result); },
            [&](int ready) { return mysql_fetch_row_cont(&row, result, ready); });
    } catch (const Interrupted&) {
        // Freeing a result that is still attached would read its remaining rows first.
        result->handle = nullptr;
        close();
        throw;
    }
    return row;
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

bool Connection::isLost() const {
    if (!mysql_) return false;
    // The library drops the socket of a connection it lost; the error code says so too, until a later
    // call (closing a statement, say) clears it.
    const unsigned error = mysql_errno(mysql_);
    return mysql_get_socket(mysql_) == MARIADB_INVALID_SOCKET || error == CR_SERVER_GONE_ERROR ||
           error == CR_SERVER_LOST || error == CR_SERVER_LOST_EXTENDED;
}

} // namespace vantrel::db
