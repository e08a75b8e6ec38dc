// TLS on the wire against the second test server, which offers TLS with a throwaway CA: verified,
// refused for the wrong CA and the wrong host name, required against the plain server, an account that
// requires TLS; and an impostor server that asks for the password in clear text.

#include "Error.h"
#include "db/Connection.h"
#include "support/Errors.h"
#include "support/SilentServer.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace vantrel;
using vantrel::test::errorOf;

namespace {

// The session's cipher as the server reports it; empty when the session is not encrypted.
QString serverSideCipher(db::Connection& c) {
    return c.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"))
        .value(0, 1, db::ValueType::Text)
        .toString();
}

struct TlsCase {
    const char* what;
    std::function<void(db::ConnectionSettings&)> settings;
    QString error; // empty: connects encrypted; ending in a space: followed by the library's reason
};

TEST(Tls, ConnectsEncryptedOrRefusesSayingWhy) {
    const QString notIssued =
        QStringLiteral("The server's certificate is not issued for the host name '127.0.0.2'");
    const QString notVerified = QStringLiteral("The server's certificate does not verify: ");
    const TlsCase cases[] = {
        {"offered, not required", [](db::ConnectionSettings&) {}, {}},
        {"required", [](db::ConnectionSettings& s) { s.requireTls = true; }, {}},
        {"verified against its CA", [](db::ConnectionSettings& s) { s.tlsCaFile = test::tlsCa(); }, {}},
        {"another CA", [](db::ConnectionSettings& s) { s.tlsCaFile = test::otherCa(); }, notVerified},
        {"the system's CAs, which do not hold the throwaway CA",
         [](db::ConnectionSettings& s) { s.verifyServerCertificate = true; }, notVerified},
        {"a host name the certificate does not hold",
         [](db::ConnectionSettings& s) {
             s.host = QStringLiteral("127.0.0.2");
             s.tlsCaFile = test::tlsCa();
         },
         notIssued},
    };
    for (const TlsCase& c : cases) {
        SCOPED_TRACE(c.what);
        db::ConnectionSettings s = test::tlsServer();
        c.settings(s);
        db::Connection conn;
        const QString error = errorOf([&] { conn.open(s); });
        if (c.error.isEmpty()) {
            ASSERT_EQ(error, QString());
            EXPECT_FALSE(conn.tlsCipher().isEmpty());
            EXPECT_EQ(serverSideCipher(conn), conn.tlsCipher());
        } else {
            if (c.error.endsWith(u' ')) // followed by the library's reason
                EXPECT_TRUE(error.startsWith(c.error) && error.size() > c.error.size())
                    << error.toStdString();
            else
                EXPECT_EQ(error, c.error);
            EXPECT_FALSE(conn.isOpen());
        }
    }
}

TEST(Tls, SystemCasVerifyWhenTheyHoldTheServersCa) {
    // OpenSSL takes the system's CA file from SSL_CERT_FILE when set: here, the throwaway CA.
    qputenv("SSL_CERT_FILE", test::tlsCa().toLocal8Bit());
    db::ConnectionSettings s = test::tlsServer();
    s.verifyServerCertificate = true;
    db::Connection conn;
    const QString error = errorOf([&] { conn.open(s); });
    qunsetenv("SSL_CERT_FILE");
    ASSERT_EQ(error, QString());
    EXPECT_FALSE(serverSideCipher(conn).isEmpty());
}

TEST(Tls, RequiredTlsIsRefusedByAPlainServerAndAPlainServerStillServesWithout) {
    const QString refused = QStringLiteral("TLS is required, but the server does not offer it");
    for (const bool verify : {false, true}) {
        db::ConnectionSettings s = test::testServerTcp(QString());
        s.requireTls = true;
        if (verify) s.tlsCaFile = test::tlsCa();
        db::Connection conn;
        EXPECT_EQ(errorOf([&] { conn.open(s); }), refused) << "verify: " << verify;
        EXPECT_FALSE(conn.isOpen());
    }
    db::Connection plain;
    plain.open(test::testServerTcp(QString()));
    EXPECT_EQ(plain.tlsCipher(), QString());
    EXPECT_EQ(serverSideCipher(plain), QString());
}

TEST(Tls, AnAccountThatRequiresTlsLogsIn) {
    db::Connection admin;
    admin.open(test::tlsServerSocket());
    admin.execute(QStringLiteral("CREATE OR REPLACE USER 'vantrel_tls'@'127.0.0.1' REQUIRE SSL"));
    db::ConnectionSettings s = test::tlsServer();
    s.user = QStringLiteral("vantrel_tls");
    db::Connection conn;
    conn.open(s);
    EXPECT_FALSE(serverSideCipher(conn).isEmpty());
    EXPECT_EQ(conn.query(QStringLiteral("SELECT CURRENT_USER()")).value(0, 0, db::ValueType::Text).toString(),
              QStringLiteral("vantrel_tls@127.0.0.1"));
    admin.execute(QStringLiteral("DROP USER 'vantrel_tls'@'127.0.0.1'"));
}

// A server on the loopback that greets like MariaDB without TLS, naming an authentication plugin, then
// asks for the clear-text password plugin after the client's answer, and keeps every byte the client
// sends.
class ImpostorServer {
public:
    explicit ImpostorServer(const QByteArray& greetingPlugin) : greetingPlugin_(greetingPlugin) {
        listener_ = test::listenOnLoopback(port_, 1);
        thread_ = std::thread([this] { serve(); });
    }
    ~ImpostorServer() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    unsigned port() const { return port_; }
    // Everything the client sent; complete once the client has gone.
    QByteArray received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    static QByteArray packet(char sequence, const QByteArray& payload) {
        QByteArray p;
        const auto n = static_cast<quint32>(payload.size());
        p.append(static_cast<char>(n & 0xff)).append(static_cast<char>((n >> 8) & 0xff));
        p.append(static_cast<char>((n >> 16) & 0xff)).append(sequence);
        return p + payload;
    }
    QByteArray greeting() const {
        QByteArray g;
        g.append('\x0a').append("5.5.5-10.11.0-MariaDB").append('\0');
        g.append("\x01\x00\x00\x00", 4);        // connection id
        g.append("abcdefgh").append('\0');      // scramble, first part
        g.append("\x09\x82", 2);                // capabilities: long password, with db, 4.1, secure
        g.append('\x2d').append("\x02\x00", 2); // utf8mb4, autocommit
        g.append("\x08\x00", 2);                // capabilities: plugin auth
        g.append('\x15').append(QByteArray(10, '\0'));
        g.append("ijklmnopqrst").append('\0'); // scramble, second part
        g.append(greetingPlugin_).append('\0');
        return packet(0, g);
    }
    // Reads what arrives within a second; false when the client closed or nothing came.
    bool readSome(int fd) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        received_.append(buffer, static_cast<qsizetype>(n));
        return true;
    }
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        const QByteArray hello = greeting();
        if (::write(fd, hello.constData(), static_cast<size_t>(hello.size())) == hello.size() &&
            readSome(fd)) {
            // Ask again, the way a server switches the plugin after the client's first answer.
            const QByteArray ask = packet(2, QByteArray("\xfe") + "mysql_clear_password" + '\0');
            if (::write(fd, ask.constData(), static_cast<size_t>(ask.size())) == ask.size())
                while (readSome(fd)) {
                }
        }
        ::close(fd);
    }

    QByteArray greetingPlugin_;
    int listener_ = -1;
    unsigned port_ = 0;
    std::thread thread_;
    QByteArray received_;
};

TEST(Tls, ThePasswordIsNeverSentInClearTextWithoutAVerifiedServer) {
    // Asked for in the greeting, or after the client answered a greeting for the usual plugin.
    for (const char* plugin : {"mysql_clear_password", "mysql_native_password"}) {
        SCOPED_TRACE(plugin);
        ImpostorServer impostor{QByteArray(plugin)};
        db::ConnectionSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = impostor.port();
        s.user = QStringLiteral("officer");
        s.password = QStringLiteral("Secret-Pa55word");
        s.timeoutSeconds = 5;
        db::Connection conn;
        const QString error = errorOf([&] { conn.open(s); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("The server asks for the password in clear text; it is "
                                                    "only sent over TLS with a verified server certificate")))
            << error.toStdString();
        const QByteArray sent = impostor.received();
        EXPECT_FALSE(sent.contains(s.password.toUtf8()));
        EXPECT_FALSE(error.contains(s.password));
        if (QByteArray(plugin) == "mysql_native_password") {
            EXPECT_TRUE(sent.contains("officer")) << "the client answered the greeting";
        }
    }
}

} // namespace
