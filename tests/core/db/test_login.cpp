// The SHA-256 logins against servers on the loopback that ask for the password itself: an impostor in
// every mode of the connection never gets the password in a form it can read, while a genuine server
// lets the user in where that is safe (the scramble, a pinned key, verified TLS). A real MariaDB account
// with ed25519 still logs in, and an encrypted session whose server was not verified says so.

#include "Error.h"
#include "db/Connection.h"
#include "support/Errors.h"
#include "support/LoginServer.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vantrel;
using vantrel::test::errorOf;

namespace {

const QString kPassword = QStringLiteral("Secret-Pa55word");
const QString kRefusalAdvice =
    QStringLiteral("give the server's CA with --ssl-ca, or pin its public key with --server-public-key");

db::ConnectionSettings loopback(unsigned port) {
    db::ConnectionSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.user = QStringLiteral("officer");
    s.password = kPassword;
    s.timeoutSeconds = 5;
    return s;
}

// A file holding `pem`, for as long as the object lives.
struct PemFile {
    // The temporary directory owns the file: when the PemFile is destroyed, the directory and the
    // file inside it are removed, so path is valid only while the object lives.
    QTemporaryDir dir;
    QString path;
    // path is built from dir, which works only because dir is declared first and so is constructed
    // first. A failed open or a short write throws, so no test runs with a partial key file.
    explicit PemFile(const QByteArray& pem) : path(dir.filePath(QStringLiteral("server-key.pem"))) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(pem) != pem.size()) throw std::runtime_error("pem file");
    }
};

// The certificate and key the TLS test server uses, which its test CA signed.
QByteArray testServerFile(const char* name) {
    // Looks up name in the same directory as the test CA file, so the server certificate, its key
    // and the CA must sit side by side; the path is returned encoded with the local 8-bit codec.
    return QFileInfo(test::tlsCa()).dir().filePath(QLatin1String(name)).toLocal8Bit();
}

// The client-side options each impostor run tries: nothing, TLS required but unverified, TLS
// verified against the test CA, and a pinned public key that belongs to the genuine server, not to
// the impostor.
enum class Mode { NoOptions, RequireTls, VerifiedTls, PinnedKey };

TEST(Login, ThePasswordNeverReachesAnImpostor) {
    const test::TestKey impostorKey, genuineKey;
    // The pinned key is the genuine server's, so in PinnedKey mode the impostor's own key does not
    // match it.
    const PemFile pinned(genuineKey.publicPem());
    const struct {
        const char* what;
        Mode mode;
    } modes[] = {{"no TLS options", Mode::NoOptions},
                 {"--ssl", Mode::RequireTls},
                 {"verified TLS", Mode::VerifiedTls},
                 {"the genuine server's key pinned", Mode::PinnedKey}};
    // Two plugins, with the impostor offering TLS or not, across four modes gives 16 runs, each
    // against a fresh impostor so that nothing carries over between runs.
    for (const QByteArray& plugin : {QByteArray("caching_sha2_password"), QByteArray("sha256_password")})
        for (const bool impostorOffersTls : {false, true})
            for (const auto& m : modes) {
                SCOPED_TRACE(plugin.toStdString() + (impostorOffersTls ? ", TLS offered, " : ", no TLS, ") +
                             m.what);
                test::LoginServer impostor({plugin, &impostorKey, impostorOffersTls, {}, {}, {}, false});
                db::ConnectionSettings s = loopback(impostor.port());
                if (m.mode == Mode::RequireTls) s.requireTls = true;
                if (m.mode == Mode::VerifiedTls) s.tlsCaFile = test::tlsCa();
                if (m.mode == Mode::PinnedKey) s.serverPublicKeyFile = pinned.path;
                db::Connection conn;
                // errorOf returns the message of whatever open throws and an empty string when
                // open returns, so a non-empty error means the login was refused.
                const QString error = errorOf([&] { conn.open(s); });
                EXPECT_FALSE(error.isEmpty());
                EXPECT_FALSE(conn.isOpen());
                EXPECT_FALSE(error.contains(kPassword));
                // The captured traffic is checked with the impostor's own key, so a password
                // encrypted to that key would count as readable.
                EXPECT_FALSE(impostor.couldRead(kPassword.toUtf8(), impostorKey));
                // Where nothing can tell the server from an impostor, the refusal says what to do.
                if (m.mode == Mode::NoOptions || m.mode == Mode::RequireTls) {
                    // In the two verified modes this advice is not demanded, since the user has
                    // already given one of the options it suggests.
                    EXPECT_TRUE(error.contains(kRefusalAdvice)) << error.toStdString();
                }
            }
}

TEST(Login, AGenuineServerLetsTheUserInWhereThePasswordIsSafe) {
    const test::TestKey serverKey;
    const PemFile pinned(serverKey.publicPem());
    const struct {
        const char* what;
        test::LoginServerSetup setup;
        std::function<void(db::ConnectionSettings&)> mode;
    } cases[] = {
        {"caching_sha2 from its cache: the scramble alone",
         {"caching_sha2_password", &serverKey, false, {}, {}, kPassword.toUtf8(), true},
         [](db::ConnectionSettings&) {}},
        {"caching_sha2 in full, with the server's key pinned",
         {"caching_sha2_password", &serverKey, false, {}, {}, kPassword.toUtf8(), false},
         [&](db::ConnectionSettings& s) { s.serverPublicKeyFile = pinned.path; }},
        {"sha256 with the server's key pinned",
         {"sha256_password", &serverKey, false, {}, {}, kPassword.toUtf8(), false},
         [&](db::ConnectionSettings& s) { s.serverPublicKeyFile = pinned.path; }},
        {"caching_sha2 in full over verified TLS",
         {"caching_sha2_password", &serverKey, true, testServerFile("server-cert.pem"),
          testServerFile("server-key.pem"), kPassword.toUtf8(), false},
         [](db::ConnectionSettings& s) { s.tlsCaFile = test::tlsCa(); }},
        {"sha256 over verified TLS",
         {"sha256_password", &serverKey, true, testServerFile("server-cert.pem"),
          testServerFile("server-key.pem"), kPassword.toUtf8(), false},
         [](db::ConnectionSettings& s) { s.tlsCaFile = test::tlsCa(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LoginServer server(c.setup);
        db::ConnectionSettings s = loopback(server.port());
        // Each case applies only its own option on top of the plain loopback settings; the first
        // case changes nothing, because a login from the server's cache needs no key and no CA.
        c.mode(s);
        db::Connection conn;
        // Comparing the error to an empty string, rather than only checking isOpen, makes a
        // failure print the client's message.
        EXPECT_EQ(errorOf([&] { conn.open(s); }), QString());
        EXPECT_TRUE(conn.isOpen());
        conn.close();
    }
}

TEST(Login, APinnedKeyThatCannotBeReadStopsTheConnect) {
    // A PEM frame whose body is not base64, so the file exists and looks like a key but cannot be
    // decoded.
    const PemFile notAKey(QByteArray("-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----\n"));
    // The second path lies in the same temporary directory but is never created; in both cases the
    // error must name the path the user gave.
    for (const QString& path : {notAKey.path, notAKey.dir.filePath(QStringLiteral("missing.pem"))}) {
        db::ConnectionSettings s = test::testServerTcp();
        s.serverPublicKeyFile = path;
        db::Connection conn;
        const QString error = errorOf([&] { conn.open(s); });
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_FALSE(conn.isOpen());
    }
}

TEST(Login, AnEd25519AccountOfTheRealServerLogsIn) {
    db::Connection admin;
    admin.open(test::testServer());
    // The plugin count comes back as text, so the string '0' means ed25519 is not installed yet
    // and must be installed before the account can use it.
    if (admin
            .query(QStringLiteral(
                "SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = 'ed25519'"))
            .value(0, 0, db::ValueType::Text)
            .toString() == QLatin1String("0"))
        admin.execute(QStringLiteral("INSTALL SONAME 'auth_ed25519'"));
    // CREATE OR REPLACE lets the test run again after an earlier run left the account behind.
    admin.execute(QStringLiteral("CREATE OR REPLACE USER 'vantrel_ed'@'127.0.0.1' IDENTIFIED VIA ed25519 "
                                 "USING PASSWORD('Ed-Pa55word')"));
    db::ConnectionSettings s = test::testServerTcp(QString());
    s.user = QStringLiteral("vantrel_ed");
    s.password = QStringLiteral("Ed-Pa55word");
    db::Connection conn;
    EXPECT_EQ(errorOf([&] { conn.open(s); }), QString());
    // Guarded so that a failed open is reported once, by the expectation above, and not a second
    // time by a query on a closed connection.
    if (conn.isOpen()) {
        EXPECT_EQ(
            conn.query(QStringLiteral("SELECT CURRENT_USER()")).value(0, 0, db::ValueType::Text).toString(),
            QStringLiteral("vantrel_ed@127.0.0.1"));
    }
    // The same account with a wrong password must be refused with the server's access-denied
    // message, which shows that the ed25519 password is really checked.
    s.password = QStringLiteral("wrong");
    db::Connection refused;
    EXPECT_TRUE(errorOf([&] { refused.open(s); }).contains(QLatin1String("Access denied")));
    admin.execute(QStringLiteral("DROP USER 'vantrel_ed'@'127.0.0.1'"));
}

TEST(Login, AnEncryptedSessionWithAnUnverifiedServerSaysSo) {
    // TLS without a CA must carry the warning; TLS checked against the test CA and a plain TCP
    // session must both have none, so the warning follows unverified encryption and nothing else.
    db::Connection unverified, verified, plain;
    unverified.open(test::tlsServer());
    EXPECT_TRUE(
        unverified.unverifiedTlsWarning().contains(QLatin1String("an impostor would not be noticed")));
    db::ConnectionSettings withCa = test::tlsServer();
    withCa.tlsCaFile = test::tlsCa();
    verified.open(withCa);
    EXPECT_EQ(verified.unverifiedTlsWarning(), QString());
    plain.open(test::testServerTcp());
    EXPECT_EQ(plain.unverifiedTlsWarning(), QString());
}

} // namespace
