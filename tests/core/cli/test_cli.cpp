// vantrel-cli as a script would run it: exit codes, messages, the files it writes and never half-writes.

#include "Version.h"
#include "support/SilentServer.h"
#include "support/TestDb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// What a finished run leaves: its exit code and everything it wrote to standard output and
// standard error, decoded as UTF-8.
struct CliRun {
    int exitCode;
    QString out, err;
};

// The program under test, found in the build tree; the path is fixed at compile time from
// VANTREL_BINARY_DIR.
const QString kCli = QStringLiteral(VANTREL_BINARY_DIR "/src/apps/vantrel-cli");

// The environment of a run: an empty eMS password unless the test says otherwise.
QProcessEnvironment cliEnvironment(const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password variable is always set, if only to an empty string, and a test's extra
    // variables are laid over it. The password test removes the variable to reach the prompt.
    env.insert(QStringLiteral("VANTREL_EMS_PASSWORD"), QString());
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    return env;
}

// Waits up to five minutes (300000 ms). The wait is an EXPECT, so a run that hangs fails the test,
// but the output that had arrived is still returned.
CliRun finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(300000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// `inChild` runs in the child before the program starts (to set a resource limit, say).
CliRun cli(const QStringList& args, const QProcessEnvironment& extra = {},
           const std::function<void()>& inChild = {}) {
    QProcess p;
    // The modifier runs in the forked child before the program is executed, so the limits and
    // signal settings it makes apply to the program alone, not to the test.
    if (inChild) p.setChildProcessModifier(inChild);
    p.setProcessEnvironment(cliEnvironment(extra));
    p.start(kCli, args);
    // Standard input is closed at once, so a program that reads it sees the end instead of
    // waiting.
    p.closeWriteChannel();
    return finish(p);
}

// A file that cannot be opened reads as an empty byte array, so a missing output still compares
// unequal to any real content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A full prepare run against the test server's socket and the demo database. The author, country
// and date are fixed, so the output can be compared byte for byte with the expected file.
QStringList prepareArgs(const QString& output) {
    return {u"prepare"_qs,    u"--socket"_qs, vantrel::test::testServer().socket,
            u"--user"_qs,     u"root"_qs,     u"--database"_qs,
            u"ems_demo"_qs,   u"--author"_qs, u"officer@example.org"_qs,
            u"--country"_qs,  u"HU"_qs,       u"--date"_qs,
            u"2026-12-01"_qs, u"--output"_qs, output};
}

// The labelled counts of a summary ("  projects:  3"), without the title line that names the file.
QStringList sections(const QString& text) {
    // Lines are kept in their order, so two summaries compare equal only with the same counts
    // under the same labels in the same order. The expression is static, built once for all calls.
    static const QRegularExpression count(
        QStringLiteral("^  (projects|project partners|entities|persons|roles|expenses): +[0-9]+$"));
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        if (count.match(line).hasMatch()) lines << line;
    return lines;
}

} // namespace

TEST(Cli, PrepareCheckAndConvertOnTheDemoProgramme) {
    QTemporaryDir dir;
    const QString first = dir.filePath(u"demo.xml"_qs);
    const CliRun prepared = cli(prepareArgs(first));
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err.toStdString();
    // prepare must reproduce the expected file byte for byte. Its stderr summary reports the count
    // of invoices left out but, without --verbose, not a line for each invoice.
    EXPECT_EQ(readFile(first), readFile(vantrel::test::dataPath(u"prepare/demo_expected.xml"_qs)));
    EXPECT_TRUE(prepared.err.contains(u"\n  Invoices left out (projects not selected): "_qs))
        << prepared.err.toStdString();
    EXPECT_FALSE(prepared.err.contains(u"\n    invoice "_qs)) << "the invoices are listed with --verbose";

    const CliRun checked = cli({u"check"_qs, first});
    ASSERT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    EXPECT_TRUE(checked.out.startsWith(first + u" holds:\n"_qs)) << checked.out.toStdString();
    // check reports on stdout the same six counts that prepare reported on stderr, and writes
    // nothing to stderr.
    EXPECT_EQ(sections(checked.out), sections(prepared.err));
    EXPECT_EQ(sections(checked.out).size(), 6) << checked.out.toStdString();
    EXPECT_TRUE(checked.err.isEmpty()) << checked.err.toStdString();

    const QString once = dir.filePath(u"once.xml"_qs);
    const QString twice = dir.filePath(u"twice.xml"_qs);
    ASSERT_EQ(cli({u"convert"_qs, first, u"--output"_qs, once}).exitCode, 0);
    ASSERT_EQ(cli({u"convert"_qs, once, u"--output"_qs, twice}).exitCode, 0);
    // One conversion reverses the order of every collection, so the first output differs from the
    // input and the second restores it byte for byte.
    EXPECT_NE(readFile(once), readFile(first)) << "one conversion reverses every collection";
    EXPECT_EQ(readFile(twice), readFile(first));
}

// The red-flag tests of a document: exit 4 when something is flagged, 0 when nothing is (here with a
// grace that forgives the demo's invoices outside their period), 2 for a parameter that does not exist.
TEST(Cli, RisksExitStatusFollowsWhatIsFlagged) {
    // With a file as input, the duplicate-invoice test reports "not run", since a document carries
    // no invoice numbers. An invoice dated before its project's start is still flagged, giving
    // exit 4.
    const QString demo = vantrel::test::dataPath(u"prepare/demo_expected.xml"_qs);
    const CliRun flagged = cli({u"risks"_qs, demo});
    EXPECT_EQ(flagged.exitCode, 4) << flagged.err.toStdString();
    EXPECT_TRUE(flagged.out.contains(
        u"period.outside HUSK3: Expense 298 is invoiced on 2017-02-27, before project HUSK3 starts on "
        u"2018-01-01. [expenses 298]\n"_qs))
        << flagged.out.toStdString();
    EXPECT_TRUE(flagged.out.contains(u"  duplicate.invoice: not run: "_qs));

    // With the grace set to 1000, no invoice outside its period is flagged, so the exit is 0 and
    // the JSON reports zero flagged.
    const CliRun forgiven =
        cli({u"risks"_qs, demo, u"--set"_qs, u"period.outside.grace=1000"_qs, u"--format"_qs, u"json"_qs});
    EXPECT_EQ(forgiven.exitCode, 0) << forgiven.err.toStdString();
    EXPECT_TRUE(forgiven.out.contains(u"\"flagged\": 0"_qs)) << forgiven.out.toStdString();

    // period.outside takes no parameter named days, so --set is a usage mistake, exit 2, and the
    // message shows the form it takes.
    const CliRun wrong = cli({u"risks"_qs, demo, u"--set"_qs, u"period.outside.days=3"_qs});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains(u"--set takes TEST.PARAMETER=VALUE"_qs)) << wrong.err.toStdString();

    // From eMS as prepare reads it: the invoice numbers are known, so the duplicate test runs too.
    const CliRun fromEms = cli({u"risks"_qs, u"--socket"_qs, vantrel::test::testServer().socket, u"--user"_qs,
                                u"root"_qs, u"--database"_qs, u"ems_demo"_qs});
    // Read from the database, the duplicate test runs and flags nothing, while the period test
    // counts 50, so the exit is still 4.
    EXPECT_EQ(fromEms.exitCode, 4) << fromEms.err.toStdString();
    EXPECT_TRUE(fromEms.out.contains(u"  duplicate.invoice: 0\n"_qs)) << fromEms.out.toStdString();
    EXPECT_TRUE(fromEms.out.contains(u"  period.outside: 50\n"_qs)) << fromEms.out.toStdString();

    // The input is either a file or --user for the database, exactly one of them. Giving neither,
    // or both, is a usage mistake with exit 2.
    for (const auto& [args, message] :
         {std::pair{QStringList{u"risks"_qs}, u"INPUT.xml is missing, or --user to read eMS"_qs},
          std::pair{QStringList{u"risks"_qs, demo, u"--user"_qs, u"root"_qs},
                    u"--user reads eMS: give it without INPUT.xml"_qs}}) {
        const CliRun refused = cli(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.startsWith(u"vantrel-cli: "_qs + message)) << refused.err.toStdString();
    }
}

TEST(Cli, ExitCodesAndNoPartialFiles) {
    QTemporaryDir dir;
    const QString output = dir.filePath(u"out.xml"_qs);
    // Each case fails before any output exists. Usage mistakes exit 2: a status outside the known
    // list, whatever characters it holds, or a 13th month. A missing input or an unknown database
    // exits 1. In none of them may the output file appear.
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {"unknown status", prepareArgs(output) << u"--status"_qs << u"SAVED') or ('1'='1"_qs, 2,
         u"unknown status"_qs},
        {"bad date", prepareArgs(output) << u"--date=2026-13-01"_qs, 2, u"--date"_qs},
        {"missing input", {u"check"_qs, dir.filePath(u"missing.xml"_qs)}, 1, u"vantrel-cli: "_qs},
        {"unknown database",
         QStringList(prepareArgs(output)).replaceInStrings(u"ems_demo"_qs, u"no_such_db"_qs), 1,
         u"vantrel-cli: "_qs},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(u"vantrel-cli: "_qs)) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.name;
    }

    // A failing conversion leaves an existing output file untouched.
    QFile bad(dir.filePath(u"bad.xml"_qs));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // convert fails on the id "x". The existing output, written just below, must keep its bytes.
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
    EXPECT_EQ(r.err, u"vantrel-cli: Entities/Entity[1]/Id: 'x' is not a valid integer value\n"_qs)
        << r.err.toStdString();
    // The old content survives intact: the failed run neither truncates nor replaces it.
    EXPECT_EQ(readFile(output), QByteArray("keep me"));
}

// An amount written otherwise than read is named by check and convert, never changed without a word.
TEST(Cli, ConvertAndCheckNameTheAmountsTheyRound) {
    QTemporaryDir dir;
    QFile input(dir.filePath(u"decimals.xml"_qs));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(
        "<ECDataExchangeXmlFormat xmlns=\"urn:arachne:ECDataExchangeXmlFormat\"><Expenses><Expense><Id>1</Id>"
        "<Type>1</Type><Amount>12.345</Amount></Expense></Expenses></ECDataExchangeXmlFormat>");
    input.close();
    // 12.345 is written rounded to 12.35. The same indented line is expected from convert on
    // stderr and from check on stdout, and both runs still exit 0.
    const QString line = u"  Expenses/Expense[1]/Amount: '12.345' is written 12.35\n"_qs;
    const CliRun converted =
        cli({u"convert"_qs, input.fileName(), u"--output"_qs, dir.filePath(u"out.xml"_qs)});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_TRUE(converted.err.contains(line)) << converted.err.toStdString();
    const CliRun counted = cli({u"check"_qs, input.fileName()});
    ASSERT_EQ(counted.exitCode, 0) << counted.err.toStdString();
    EXPECT_TRUE(counted.out.contains(line)) << counted.out.toStdString();
    // The converted file holds the rounded value, not the text of the input.
    EXPECT_TRUE(readFile(dir.filePath(u"out.xml"_qs)).contains("<Amount>12.35</Amount>"));
}

TEST(Cli, NamespaceComesFromTheOptionThenTheEnvironment) {
    QTemporaryDir dir;
    const QString output = dir.filePath(u"ns.xml"_qs);
    QProcessEnvironment env;
    // The variable is set only for this prepare run. The later check runs without it, so it reads
    // with the default namespace.
    env.insert(u"VANTREL_ARACHNE_NAMESPACE"_qs, u"urn:example:from-environment"_qs);
    ASSERT_EQ(cli(prepareArgs(output), env).exitCode, 0);
    EXPECT_TRUE(readFile(output).contains("xmlns=\"urn:example:from-environment\""));
    // Reading needs the same namespace: the default one refuses the file.
    const CliRun refused = cli({u"check"_qs, output});
    EXPECT_EQ(refused.exitCode, 1);
    // Until --namespace names the file's namespace, check refuses the file with exit 1.
    EXPECT_TRUE(refused.err.contains(u"Interface not supported"_qs)) << refused.err.toStdString();
    EXPECT_EQ(cli({u"check"_qs, output, u"--namespace"_qs, u"urn:example:from-environment"_qs}).exitCode, 0);
}

TEST(Cli, VersionAndHelpGoToStdoutWithExitCodeZero) {
    const CliRun version = cli({u"--version"_qs});
    EXPECT_EQ(version.exitCode, 0);
    // The version output is exactly the program name, a space, the version and a newline. The
    // version itself must be three dotted numbers.
    EXPECT_EQ(version.out, u"vantrel-cli "_qs + QLatin1String(vantrel::kVersion) + u'\n');
    EXPECT_TRUE(QRegularExpression(u"^[0-9]+\\.[0-9]+\\.[0-9]+$"_qs)
                    .match(QLatin1String(vantrel::kVersion))
                    .hasMatch())
        << vantrel::kVersion;

    // All three ways of asking for the general help exit 0, write nothing to stderr, and list each
    // command on an indented line, followed by text that starts with a capital letter.
    for (const QStringList& args : {QStringList{u"--help"_qs}, {u"-h"_qs}, {u"help"_qs}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        for (const char* command : {"prepare", "convert", "check"})
            EXPECT_TRUE(
                r.out.contains(QRegularExpression(u"\n  "_qs + QLatin1String(command) + u" +[A-Z]"_qs)))
                << command << " in " << r.out.toStdString();
    }

    // Both forms of a command's help give the same text: its usage line, every option of its table, -h.
    struct Case {
        const char* command;
        const char* usage;
        QStringList options;
    } cases[] = {
        {"prepare",
         "Usage: vantrel-cli prepare [options]\n",
         {u"--host <H>"_qs, u"--port <N>"_qs, u"--socket <PATH>"_qs, u"--user <U>"_qs, u"--database <D>"_qs,
          u"--status <S>"_qs, u"--include-persons "_qs, u"--author <EMAIL>"_qs, u"--country <CC>"_qs,
          u"--currency <CUR>"_qs, u"--date <YYYY-MM-DD>"_qs, u"--namespace <URI>"_qs, u"--output <FILE>"_qs,
          u"-h, --help"_qs}},
        {"convert",
         "Usage: vantrel-cli convert [options] INPUT.xml\n",
         {u"--output <FILE>"_qs, u"--namespace <URI>"_qs, u"-h, --help"_qs}},
        {"check",
         "Usage: vantrel-cli check [options] INPUT.xml\n",
         {u"--namespace <URI>"_qs, u"-h, --help"_qs}},
    };
    // "help X" and "X --help" must print identical text, starting with the usage line and holding
    // each listed option.
    for (const Case& c : cases) {
        const QString command = QLatin1String(c.command);
        const CliRun viaHelp = cli({u"help"_qs, command});
        const CliRun viaOption = cli({command, u"--help"_qs});
        EXPECT_EQ(viaHelp.exitCode, 0) << c.command;
        EXPECT_EQ(viaOption.exitCode, 0) << c.command;
        EXPECT_TRUE(viaOption.err.isEmpty()) << viaOption.err.toStdString();
        EXPECT_EQ(viaHelp.out, viaOption.out) << c.command;
        EXPECT_TRUE(viaOption.out.startsWith(QLatin1String(c.usage))) << viaOption.out.toStdString();
        for (const QString& option : c.options)
            EXPECT_TRUE(viaOption.out.contains(option)) << c.command << ": " << option.toStdString();
        // --help wins over wrong arguments, not over an option the command does not know.
        EXPECT_EQ(cli({command, u"--no-such-option"_qs, u"--help"_qs}).exitCode, 2) << c.command;
        EXPECT_EQ(cli({command, u"extra"_qs, u"extra"_qs, u"--help"_qs}).out, viaOption.out) << c.command;
    }
}

TEST(Cli, AMistakeIsOneLineAndAPointerToTheHelpWithExitCodeTwo) {
    // An option unknown inside a command is quoted without its dashes, while one given before any
    // command keeps them, as '--verbose' shows. A mistake with a known command points at that
    // command's help.
    struct Case {
        QStringList args;
        const char* what;
        const char* help; // the command whose help the pointer names, or "" for the general help
    } cases[] = {
        {{}, "no command given", ""},
        {{u"export"_qs}, "unknown command 'export'", ""},
        {{u"chek"_qs}, "unknown command 'chek' (did you mean 'check'?)", ""},
        {{u"help"_qs, u"conver"_qs}, "unknown command 'conver' (did you mean 'convert'?)", ""},
        {{u"check"_qs, u"--strikt"_qs, u"x.xml"_qs},
         "unknown option 'strikt' (did you mean 'strict'?)",
         "check"},
        {{u"--verbose"_qs}, "unknown option '--verbose'", ""},
        {{u"help"_qs, u"export"_qs}, "unknown command 'export'", ""},
        {{u"help"_qs, u"check"_qs, u"convert"_qs}, "help takes one command", ""},
        {{u"prepare"_qs, u"--user"_qs, u"u"_qs, u"--database"_qs, u"d"_qs},
         "--output is required",
         "prepare"},
        {{u"prepare"_qs, u"--user"_qs}, "missing value after '--user'", "prepare"},
        {{u"prepare"_qs, u"--include-persons=yes"_qs},
         "unexpected value after '--include-persons'",
         "prepare"},
        {{u"prepare"_qs, u"--frobnicate"_qs}, "unknown option 'frobnicate'", "prepare"},
        {{u"prepare"_qs, u"--user=u"_qs, u"--database=d"_qs, u"--output=o.xml"_qs, u"--port=many"_qs},
         "--port takes a number",
         "prepare"},
        {{u"prepare"_qs, u"--user=u"_qs, u"--database=d"_qs, u"--output=o.xml"_qs, u"--port=70000"_qs},
         "--port takes a number from 1 to 65535",
         "prepare"},
        {{u"prepare"_qs, u"--user=u"_qs, u"--user=v"_qs, u"--database=d"_qs, u"--output=o.xml"_qs},
         "--user given twice",
         "prepare"},
        {{u"prepare"_qs, u"--user=u"_qs, u"--database=d"_qs, u"--output=o.xml"_qs, u"--status=APPROVED"_qs,
          u"--status=OPEN"_qs},
         "unknown status 'OPEN' (valid: SAVED, CHECKED, SUBM, ARCHIVED_SUBM, ELIGIBLE, INELIGIBLE, APPROVED, "
         "STARTUP, CONTRACTED, CR_ACCEPTED, CR_IN_PROCESS, CR_DONE, REJECTED, DELETED, ARCHIVED, CR, "
         "RECOMMENDED)",
         "prepare"},
        {{u"convert"_qs, u"in.xml"_qs}, "--output is required", "convert"},
        {{u"check"_qs}, "INPUT.xml is missing", "check"},
        {{u"check"_qs, u"a.xml"_qs, u"b.xml"_qs}, "unexpected argument 'b.xml'", "check"},
    };
    for (const auto& c : cases) {
        // An empty help field points at the general help, vantrel-cli --help. For example, check
        // --strikt x.xml must give exactly "vantrel-cli: unknown option 'strikt' (did you mean
        // 'strict'?)", then "try 'vantrel-cli check --help'".
        const QString help =
            *c.help ? u"vantrel-cli "_qs + QLatin1String(c.help) + u" --help"_qs : u"vantrel-cli --help"_qs;
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.what;
        EXPECT_TRUE(r.out.isEmpty()) << c.what << ": " << r.out.toStdString();
        EXPECT_EQ(r.err, u"vantrel-cli: "_qs + QString::fromUtf8(c.what) + u"\ntry '"_qs + help + u"'\n"_qs);
    }
}

#ifdef Q_OS_UNIX
// The password prompt on a terminal of the test's own (a pseudo-terminal that becomes the controlling
// terminal of the program), and the message when there is no terminal at all.
TEST(Cli, ThePasswordIsTypedOnTheTerminalWithoutEcho) {
    QProcessEnvironment env = cliEnvironment();
    // The password variable is removed, not emptied, so the program has to ask for the password.
    // It connects over TCP to the test server.
    env.remove(u"VANTREL_EMS_PASSWORD"_qs);
    const vantrel::db::ConnectionSettings server = vantrel::test::testServerTcp();
    const QStringList args{
        u"prepare"_qs,   u"--host"_qs, server.host,      u"--port"_qs,   QString::number(server.port),
        u"--user"_qs,    u"root"_qs,   u"--database"_qs, u"ems_demo"_qs, u"--output"_qs,
        u"unused.xml"_qs};
    QTemporaryDir dir;

    QProcess alone;
    alone.setProcessEnvironment(env);
    alone.setWorkingDirectory(dir.path());
    // setsid puts the child in a new session with no controlling terminal, so the program has
    // nowhere to ask and ends with exit 1.
    alone.setChildProcessModifier([] { setsid(); });
    alone.start(kCli, args);
    const CliRun withoutTerminal = finish(alone);
    EXPECT_EQ(withoutTerminal.exitCode, 1);
    EXPECT_EQ(withoutTerminal.err,
              u"vantrel-cli: no eMS password: set VANTREL_EMS_PASSWORD or run on a terminal\n"_qs);

    // O_NOCTTY keeps the pseudo-terminal from becoming the test's own controlling terminal.
    // grantpt and unlockpt must succeed before the other side, named by ptsname, can be opened.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const QByteArray device = ptsname(terminal);
    // The test's side is non-blocking, so readScreen returns when nothing is waiting instead of
    // hanging.
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    QProcess typed;
    typed.setProcessEnvironment(env);
    typed.setWorkingDirectory(dir.path());
    // A session leader without a terminal takes the first one it opens as its controlling terminal.
    typed.setChildProcessModifier([&device] {
        setsid();
        const int fd = open(device.constData(), O_RDWR);
        // Closing the descriptor does not give up the controlling terminal: the session keeps it.
        if (fd >= 0) close(fd);
    });
    typed.start(kCli, args);
    QByteArray screen;
    const auto readScreen = [&] {
        char buffer[256];
        // Reads until read returns 0 or -1, which on the non-blocking descriptor means there is
        // nothing more for now.
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
            screen.append(buffer, n);
    };
    // Polls every 20 ms, for up to 60 seconds, until the prompt has appeared on the terminal.
    for (QDeadlineTimer deadline(60000); !screen.contains("eMS password: ") && !deadline.hasExpired();) {
        QThread::msleep(20);
        readScreen();
    }
    ASSERT_TRUE(screen.contains("eMS password: ")) << screen.constData();
    // Twelve characters and a newline make 13 bytes, written as if typed at the prompt.
    ASSERT_EQ(write(terminal, "wrong-secret\n", 13), 13);
    const CliRun r = finish(typed);
    // A last read after the program ends gathers anything it wrote after the prompt, so the echo
    // check below sees the whole screen.
    readScreen();
    close(terminal);
    // The server's refusal shows that the typed password, not an empty one, was sent.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"using password: YES"_qs)) << r.err.toStdString();
    // The typed password never appears on the screen. No output file was made, since the
    // connection failed.
    EXPECT_FALSE(screen.contains("wrong-secret")) << screen.constData();
    EXPECT_FALSE(QFile::exists(dir.filePath(u"unused.xml"_qs)));
}
#endif

// TLS and the timeout on the command line: the demo prepared over a verified TLS connection gives the same
// file; each refusal says which condition failed, and a server that never answers ends after --timeout.
TEST(Cli, TlsAndTimeoutOptions) {
    QTemporaryDir dir;
    const QString output = dir.filePath(u"tls.xml"_qs);
    // tcp turns the socket arguments into --host and --port. It removes --socket and the path
    // after it, two entries, then appends the server's address.
    const auto tcp = [&](const vantrel::db::ConnectionSettings& s) {
        QStringList args = prepareArgs(output);
        const qsizetype socket = args.indexOf(u"--socket"_qs);
        args.remove(socket, 2);
        return args << u"--host"_qs << s.host << u"--port"_qs << QString::number(s.port);
    };
    const auto tls = vantrel::test::tlsServer(), plain = vantrel::test::testServerTcp();
    // With the test CA the certificate verifies: the file matches the expected one and no impostor
    // warning appears.
    const CliRun verified = cli(tcp(tls) << u"--ssl-ca"_qs << vantrel::test::tlsCa());
    ASSERT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    EXPECT_EQ(readFile(output), readFile(vantrel::test::dataPath(u"prepare/demo_expected.xml"_qs)));
    EXPECT_FALSE(verified.err.contains(u"impostor"_qs)) << verified.err.toStdString();
    // The output is removed between runs, so each run's file, or its absence, is its own.
    QFile::remove(output);
    // TLS the server offers, its certificate unchecked: the file is written, with a word that it could have
    // been anyone.
    const CliRun unverified = cli(tcp(tls));
    ASSERT_EQ(unverified.exitCode, 0) << unverified.err.toStdString();
    EXPECT_EQ(unverified.err.count(u"an impostor would not be noticed"_qs), 1)
        << unverified.err.toStdString();
    QFile::remove(output);

    const vantrel::test::SilentServer silent;
    vantrel::db::ConnectionSettings silentServer;
    silentServer.host = u"127.0.0.1"_qs;
    // The connection goes to the silent server over loopback, so the run waits for an answer until
    // --timeout of 1 second ends it.
    silentServer.port = silent.port();
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {"TLS required, plain server", tcp(plain) << u"--ssl"_qs, 1,
         u"vantrel-cli: TLS is required, but the server does not offer it"_qs},
        {"another CA", tcp(tls) << u"--ssl-ca"_qs << vantrel::test::otherCa(), 1,
         u"vantrel-cli: The server's certificate does not verify: "_qs},
        {"system CAs", tcp(tls) << u"--ssl-verify-server-cert"_qs, 1,
         u"vantrel-cli: The server's certificate does not verify: "_qs},
        {"unreadable CA file", tcp(tls) << u"--ssl-ca"_qs << dir.filePath(u"none.pem"_qs), 1,
         u"vantrel-cli: Cannot read the CA file"_qs},
        {"unreadable public key", tcp(plain) << u"--server-public-key"_qs << dir.filePath(u"none.pem"_qs), 1,
         u"vantrel-cli: Cannot read the server's public key file"_qs},
        {"silent server", tcp(silentServer) << u"--timeout"_qs << u"1"_qs, 1,
         u"vantrel-cli: Lost connection"_qs},
        {"no timeout", tcp(plain) << u"--timeout"_qs << u"0"_qs, 2,
         u"--timeout takes a number of seconds"_qs},
        {"ssl takes no value", tcp(plain) << u"--ssl=yes"_qs, 2, u"unexpected value after '--ssl'"_qs},
    };
    // Every refusal exits with its code, names its reason and leaves no output file. A zero
    // timeout and a value after --ssl are usage mistakes, exit 2.
    for (const Case& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.name;
    }
}

// Hostile inputs and outputs: each is refused with its reason, exit code 1, and nothing is written.
TEST(Cli, FileFaultsAreRefusedWithTheirReason) {
    QTemporaryDir dir;
    const QString good = dir.filePath(u"good.xml"_qs);
    // The good file prepared here is the input of most cases. out.xml is filled beforehand, so any
    // case that touched it would show.
    ASSERT_EQ(cli(prepareArgs(good)).exitCode, 0);
    const QByteArray goodBytes = readFile(good);
    const QString output = dir.filePath(u"out.xml"_qs);
    {
        QFile existing(output);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
    }
    const QString fifo = dir.filePath(u"fifo"_qs);
    // The named pipe must come through all cases still a pipe, as the checks after the loop
    // require.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString otherNamespace = dir.filePath(u"other.xml"_qs);
    {
        QFile f(otherNamespace);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes = goodBytes;
        // Only the Expenses element moves to another namespace, so the refusal has to name that
        // element.
        bytes.replace("<Expenses>", "<Expenses xmlns=\"urn:other\">");
        f.write(bytes);
    }
    // The signals start at their defaults, which end a program that does not ignore them itself.
    const auto smallFileLimit = [] {
        // With SIGXFSZ at its default, writing past the 1000-byte file size limit would kill the
        // program. Exit 1 and "File too large" therefore show that the program ignores the signal
        // and handles the failed write.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const auto stdoutReaderGone = [] {
        std::signal(SIGPIPE, SIG_DFL);
        // stdout becomes a pipe whose read end is already closed, so the first write to it fails
        // with a broken pipe. With SIGPIPE at its default, the expected message again shows that
        // the program handles this. 99 marks a pipe that could not be made.
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) std::_Exit(99);
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
    };
    const QString brokenPipe = u"vantrel-cli: Cannot write to standard output: Broken pipe"_qs;
    // diff reports trouble with exit 2 where check and convert exit 1. /dev/zero stops at the
    // first NUL byte, and 1K means 1024 bytes.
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
         u"vantrel-cli: Invalid character\nLine: 1\n"_qs,
         {}},
        {"input larger than --max-size",
         {u"check"_qs, good, u"--max-size"_qs, u"1K"_qs},
         1,
         u"vantrel-cli: File \""_qs + good +
             u"\" is larger than the limit of 1024 bytes for an input file"_qs,
         {}},
        {"check --strict: input larger than --max-size",
         {u"check"_qs, good, u"--strict"_qs, u"--max-size"_qs, u"1K"_qs},
         1,
         u"vantrel-cli: File \""_qs + good +
             u"\" is larger than the limit of 1024 bytes for an input file"_qs,
         {}},
        {"diff: input larger than --max-size is trouble",
         {u"diff"_qs, good, good, u"--max-size"_qs, u"1K"_qs},
         2,
         u"vantrel-cli: File \""_qs + good +
             u"\" is larger than the limit of 1024 bytes for an input file"_qs,
         {}},
        {"bad --max-size",
         {u"check"_qs, good, u"--max-size=0"_qs},
         2,
         u"--max-size takes a positive number"_qs,
         {}},
        {"output is a pipe",
         {u"convert"_qs, good, u"--output"_qs, fifo},
         1,
         u"vantrel-cli: Cannot save file \""_qs + fifo + u"\": it exists and is not a regular file"_qs,
         {}},
        {"output is a device",
         {u"convert"_qs, good, u"--output"_qs, u"/dev/null"_qs},
         1,
         u"vantrel-cli: Cannot save file \"/dev/null\": it exists and is not a regular file"_qs,
         {}},
        {"output is a folder",
         {u"convert"_qs, good, u"--output"_qs, dir.path()},
         1,
         u"vantrel-cli: Cannot save file \""_qs + dir.path() + u"\": it exists and is not a regular file"_qs,
         {}},
        {"write fails for lack of room",
         {u"convert"_qs, good, u"--output"_qs, output},
         1,
         u"vantrel-cli: Cannot save file \""_qs + output + u"\": File too large"_qs,
         smallFileLimit},
        {"counts on stdout, its reader gone", {u"check"_qs, good}, 1, brokenPipe, stdoutReaderGone},
        {"findings on stdout, its reader gone",
         {u"check"_qs, good, u"--strict"_qs},
         1,
         brokenPipe,
         stdoutReaderGone},
        {"diff on stdout, its reader gone, is trouble",
         {u"diff"_qs, good, good, u"--summary"_qs},
         2,
         brokenPipe,
         stdoutReaderGone},
        {"section in another namespace",
         {u"convert"_qs, otherNamespace, u"--output"_qs, output},
         1,
         u"vantrel-cli: Element ECDataExchangeXmlFormat/Expenses is in namespace \"urn:other\"; expected in "
         "namespace \"urn:arachne:ECDataExchangeXmlFormat\""_qs,
         {}},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(c.args, {}, c.inChild);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << c.name << ": " << r.err.toStdString();
        // The reason must be said exactly once, and out.xml must keep its old bytes in every case.
        EXPECT_EQ(r.err.count(c.err), 1) << c.name << ": said once";
        EXPECT_EQ(readFile(output), QByteArray("keep me")) << c.name;
    }
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";
    // No temporary or partial file is left: the folder holds exactly the four entries made above.
    // QDir::System is needed for the pipe to be listed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
              (QStringList{u"fifo"_qs, u"good.xml"_qs, u"other.xml"_qs, u"out.xml"_qs}))
        << "no file left behind";
}

// Values that preparation still has to cut are listed on the command line.
TEST(Cli, PrepareListsTheValuesItCut) {
    QTemporaryDir dir;
    QStringList args = prepareArgs(dir.filePath(u"cut.xml"_qs));
    // The country value has 24 characters: two letters, two dashes and two runs of ten digits. The
    // field it goes into holds 20, so prepare cuts it, still exits 0, and lists the cut.
    args[args.indexOf(u"--country"_qs) + 1] = u"HU-0123456789-0123456789"_qs;
    const CliRun r = cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"  Values longer than their fields, cut: 1\n"
                               "    AHead.MS: 24 characters cut to 20: HU-0123456789-0123456789\n"_qs))
        << r.err.toStdString();
}

// --verbose lists each invoice left out and each person skipped under its count.
TEST(Cli, PrepareVerboseListsWhatWasLeftOut) {
    QTemporaryDir dir;
    const CliRun r = cli(prepareArgs(dir.filePath(u"verbose.xml"_qs)) << u"--verbose"_qs);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Captures the count after the title and the block of invoice lines under it. Each line ends
    // in a newline, so counting newlines in the block gives the number of lines, which must equal
    // the count.
    static const QRegularExpression invoices(
        QStringLiteral("\n  Invoices left out \\(projects not selected\\): ([0-9]+)\n((    invoice [0-9]+ "
                       "\\(project HUSK[0-9]+\\)\n)+)"));
    const QRegularExpressionMatch listed = invoices.match(r.err);
    ASSERT_TRUE(listed.hasMatch()) << r.err.toStdString();
    EXPECT_EQ(listed.captured(2).count(u'\n'), listed.captured(1).toInt());
    // The persons-skipped count starts with a non-zero digit, and a listed line follows, naming a
    // role of a partner.
    EXPECT_TRUE(
        r.err.contains(QRegularExpression(u"\n  Persons skipped \\(no names\\): [1-9][0-9]*\n    (Legal "
                                          u"representative|Contact person) of partner "_qs)))
        << r.err.toStdString();
}
