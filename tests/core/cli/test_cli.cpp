// vantrel-cli as a script would run it: exit codes, messages, the files it writes and never half-writes.

#include "support/SilentServer.h"
#include "support/TestDb.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode;
    QString out, err;
};

CliRun cli(const QStringList& args, const QProcessEnvironment& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_EMS_PASSWORD"), QString());
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VANTREL_BINARY_DIR "/src/apps/vantrel-cli"), args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(300000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList prepareArgs(const QString& output) {
    return {u"prepare"_qs,    u"--socket"_qs, vantrel::test::testServer().socket,
            u"--user"_qs,     u"root"_qs,     u"--database"_qs,
            u"ems_demo"_qs,   u"--author"_qs, u"officer@example.org"_qs,
            u"--country"_qs,  u"HU"_qs,       u"--date"_qs,
            u"2026-12-01"_qs, u"--output"_qs, output};
}

// The section lines of a summary on stderr.
QStringList sections(const QString& err) {
    QStringList lines;
    for (const QString& line : err.split(u'\n'))
        if (line.startsWith(u"projects:") || line.startsWith(u"project partners:") ||
            line.startsWith(u"entities:") || line.startsWith(u"persons:") || line.startsWith(u"roles:") ||
            line.startsWith(u"expenses:"))
            lines << line;
    return lines;
}

} // namespace

TEST(Cli, PrepareCheckAndConvertOnTheDemoProgramme) {
    QTemporaryDir dir;
    const QString first = dir.filePath(u"demo.xml"_qs);
    const CliRun prepared = cli(prepareArgs(first));
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err.toStdString();
    EXPECT_EQ(readFile(first), readFile(vantrel::test::dataPath(u"prepare/demo_expected.xml"_qs)));
    EXPECT_TRUE(prepared.err.contains(u"invoices left out (projects not selected): "_qs))
        << prepared.err.toStdString();

    const CliRun checked = cli({u"check"_qs, first});
    ASSERT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    EXPECT_EQ(sections(checked.err), sections(prepared.err));
    EXPECT_EQ(sections(checked.err).size(), 6);

    const QString once = dir.filePath(u"once.xml"_qs);
    const QString twice = dir.filePath(u"twice.xml"_qs);
    ASSERT_EQ(cli({u"convert"_qs, first, u"--output"_qs, once}).exitCode, 0);
    ASSERT_EQ(cli({u"convert"_qs, once, u"--output"_qs, twice}).exitCode, 0);
    EXPECT_NE(readFile(once), readFile(first)) << "one conversion reverses every collection";
    EXPECT_EQ(readFile(twice), readFile(first));
}

TEST(Cli, ExitCodesAndNoPartialFiles) {
    QTemporaryDir dir;
    const QString output = dir.filePath(u"out.xml"_qs);
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {"no command", {}, 2, u"usage:"_qs},
        {"unknown command", {u"export"_qs}, 2, u"unknown command"_qs},
        {"missing output", {u"convert"_qs, dir.filePath(u"in.xml"_qs)}, 2, u"--output is required"_qs},
        {"unknown status", prepareArgs(output) << u"--status"_qs << u"SAVED') or ('1'='1"_qs, 2,
         u"unknown status"_qs},
        {"bad date", prepareArgs(output) << u"--date=2026-13-01"_qs, 2, u"--date"_qs},
        {"missing input", {u"check"_qs, dir.filePath(u"missing.xml"_qs)}, 1, u"error: "_qs},
        {"unknown database",
         QStringList(prepareArgs(output)).replaceInStrings(u"ems_demo"_qs, u"no_such_db"_qs), 1,
         u"error: "_qs},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.name;
    }

    // A failing conversion leaves an existing output file untouched.
    QFile bad(dir.filePath(u"bad.xml"_qs));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(
        "<ECDataExchangeXmlFormat xmlns=\"urn:arachne:ECDataExchangeXmlFormat\"><Entities><Entity><Id>x</Id>"
        "</Entity></Entities></ECDataExchangeXmlFormat>");
    bad.close();
    QFile existing(output);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    const CliRun r = cli({u"convert"_qs, bad.fileName(), u"--output"_qs, output});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"error: Entities/Entity[1]/Id: 'x' is not a valid integer value"_qs))
        << r.err.toStdString();
    EXPECT_EQ(readFile(output), QByteArray("keep me"));
}

TEST(Cli, NamespaceComesFromTheOptionThenTheEnvironment) {
    QTemporaryDir dir;
    const QString output = dir.filePath(u"ns.xml"_qs);
    QProcessEnvironment env;
    env.insert(u"VANTREL_ARACHNE_NAMESPACE"_qs, u"urn:example:from-environment"_qs);
    ASSERT_EQ(cli(prepareArgs(output), env).exitCode, 0);
    EXPECT_TRUE(readFile(output).contains("xmlns=\"urn:example:from-environment\""));
    // Reading needs the same namespace: the default one refuses the file.
    const CliRun refused = cli({u"check"_qs, output});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(u"Interface not supported"_qs)) << refused.err.toStdString();
    EXPECT_EQ(cli({u"check"_qs, output, u"--namespace"_qs, u"urn:example:from-environment"_qs}).exitCode, 0);
}

// TLS and the timeout on the command line: the demo prepared over a verified TLS connection gives the same
// file; each refusal says which condition failed, and a server that never answers ends after --timeout.
TEST(Cli, TlsAndTimeoutOptions) {
    QTemporaryDir dir;
    const QString output = dir.filePath(u"tls.xml"_qs);
    const auto tcp = [&](const vantrel::db::ConnectionSettings& s) {
        QStringList args = prepareArgs(output);
        const qsizetype socket = args.indexOf(u"--socket"_qs);
        args.remove(socket, 2);
        return args << u"--host"_qs << s.host << u"--port"_qs << QString::number(s.port);
    };
    const auto tls = vantrel::test::tlsServer(), plain = vantrel::test::testServerTcp();
    const CliRun verified = cli(tcp(tls) << u"--ssl-ca"_qs << vantrel::test::tlsCa());
    ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_EQ(readFile(output), readFile(vantrel::test::dataPath(u"prepare/demo_expected.xml"_qs)));
    QFile::remove(output);

    const vantrel::test::SilentServer silent;
    vantrel::db::ConnectionSettings silentServer;
    silentServer.host = u"127.0.0.1"_qs;
    silentServer.port = silent.port();
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {"TLS required, plain server", tcp(plain) << u"--ssl"_qs, 1,
         u"error: TLS is required, but the server does not offer it"_qs},
        {"another CA", tcp(tls) << u"--ssl-ca"_qs << vantrel::test::otherCa(), 1,
         u"error: The server's certificate does not verify: "_qs},
        {"system CAs", tcp(tls) << u"--ssl-verify-server-cert"_qs, 1,
         u"error: The server's certificate does not verify: "_qs},
        {"unreadable CA file", tcp(tls) << u"--ssl-ca"_qs << dir.filePath(u"none.pem"_qs), 1,
         u"error: Cannot read the CA file"_qs},
        {"silent server", tcp(silentServer) << u"--timeout"_qs << u"1"_qs, 1, u"error: Lost connection"_qs},
        {"no timeout", tcp(plain) << u"--timeout"_qs << u"0"_qs, 2,
         u"--timeout takes a number of seconds"_qs},
        {"ssl takes no value", tcp(plain) << u"--ssl=yes"_qs, 2, u"--ssl takes no value"_qs},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.name;
    }
}
