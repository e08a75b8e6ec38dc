// vantrel-cli as a script would run it: exit codes, messages, the files it writes and never half-writes.

#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode;
    QString out, err;
};

CliRun cli(const QStringList& args, const QProcessEnvironment& extra = {},
           const std::function<void()>& inChild = {}) {
    QProcess p;
    if (inChild) p.setChildProcessModifier(inChild);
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

// Hostile inputs and outputs: each is refused with its reason, exit code 1, and nothing is written.
TEST(Cli, FileFaultsAreRefusedWithTheirReason) {
    QTemporaryDir dir;
    const QString good = dir.filePath(u"good.xml"_qs);
    ASSERT_EQ(cli(prepareArgs(good)).exitCode, 0);
    const QByteArray goodBytes = readFile(good);
    const QString output = dir.filePath(u"out.xml"_qs);
    {
        QFile existing(output);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
    }
    const QString fifo = dir.filePath(u"fifo"_qs);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString otherNamespace = dir.filePath(u"other.xml"_qs);
    {
        QFile f(otherNamespace);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes = goodBytes;
        bytes.replace("<Expenses>", "<Expenses xmlns=\"urn:other\">");
        f.write(bytes);
    }
    const auto smallFileLimit = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString err;
        std::function<void()> inChild;
    } cases[] = {
        {"check /dev/zero stops at the first NUL byte",
         {u"check"_qs, u"/dev/zero"_qs},
         1,
         u"error: Invalid character\nLine: 1\n"_qs,
         {}},
        {"input larger than --max-size",
         {u"check"_qs, good, u"--max-size"_qs, u"1K"_qs},
         1,
         u"error: File \""_qs + good + u"\" is larger than the limit of 1024 bytes for an input file"_qs,
         {}},
        {"bad --max-size",
         {u"check"_qs, good, u"--max-size=0"_qs},
         2,
         u"--max-size takes a positive number"_qs,
         {}},
        {"output is a pipe",
         {u"convert"_qs, good, u"--output"_qs, fifo},
         1,
         u"error: Cannot save file \""_qs + fifo + u"\": it exists and is not a regular file"_qs,
         {}},
        {"output is a device",
         {u"convert"_qs, good, u"--output"_qs, u"/dev/null"_qs},
         1,
         u"error: Cannot save file \"/dev/null\": it exists and is not a regular file"_qs,
         {}},
        {"output is a folder",
         {u"convert"_qs, good, u"--output"_qs, dir.path()},
         1,
         u"error: Cannot save file \""_qs + dir.path() + u"\": it exists and is not a regular file"_qs,
         {}},
        {"write fails for lack of room",
         {u"convert"_qs, good, u"--output"_qs, output},
         1,
         u"error: Cannot save file \""_qs + output + u"\": File too large"_qs,
         smallFileLimit},
        {"section in another namespace",
         {u"convert"_qs, otherNamespace, u"--output"_qs, output},
         1,
         u"error: Element ECDataExchangeXmlFormat/Expenses is in namespace \"urn:other\"; expected in "
         "namespace \"urn:arachne:ECDataExchangeXmlFormat\""_qs,
         {}},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args, {}, c.inChild);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(readFile(output), QByteArray("keep me")) << c.name;
    }
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
              (QStringList{u"fifo"_qs, u"good.xml"_qs, u"other.xml"_qs, u"out.xml"_qs}))
        << "no file left behind";
}

// Values that preparation still has to cut are listed on the command line.
TEST(Cli, PrepareListsTheValuesItCut) {
    QTemporaryDir dir;
    QStringList args = prepareArgs(dir.filePath(u"cut.xml"_qs));
    args[args.indexOf(u"--country"_qs) + 1] = u"HU-0123456789-0123456789"_qs;
    const CliRun r = cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"1 value(s) longer than their fields were cut:\n"
                               "AHead.MS: 24 characters cut to 20: HU-0123456789-0123456789\n"_qs))
        << r.err.toStdString();
}
