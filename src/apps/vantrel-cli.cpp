// vantrel-cli: the road from eMS to Arachne without a window, for scheduled and scripted use.
//
//   vantrel-cli COMMAND [options] [arguments]      one of the commands in commands() below
//   vantrel-cli help COMMAND | COMMAND --help      a command's options, on stdout
//   vantrel-cli --help | --version
//
// The eMS password comes from VANTREL_EMS_PASSWORD (set but empty: an empty password) or is asked on the
// terminal without echo; it is never an argument. Exit codes: 0 done, 1 failed, 2 bad arguments; `check
// --strict` exits 3 when findings count, and `diff` as diff(1) does (0 same, 1 different, 2 trouble). Every
// message on stderr starts with "vantrel-cli: "; a mistake in the arguments is one line plus a pointer to
// the command's help. No command leaves a partial output file. A write that meets a file-size limit or a
// closed pipe on stdout fails with the system's reason (exit 1; diff 2) instead of ending the program.

#include "Error.h"
#include "Terminal.h"
#include "Version.h"
#include "WriteSignals.h"
#include "check/CheckCommand.h"
#include "data/DataF.h"
#include "db/ConnectionSettings.h"
#include "diff/DiffCommand.h"
#include "ems/StatusFilter.h"
#include "exchange/XMLDocument.h"
#include "prepare/Export.h"
#include "prepare/Import.h"
#include "prepare/Prepare.h"
#include "risk/RiskCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vantrel;

namespace {

const QString kProgram = QStringLiteral("vantrel-cli");

// A mistake in the arguments: exit code 2, the message and a pointer to the help to read.
struct UsageError {
    QString message;
};

// A command's answer on stdout goes through this one stream, so that a write that fails there (the
// pipe's reader gone, a full disk, a file-size limit) is noticed: requireAnswerWritten() throws its reason.
QTextStream& standardOutput() {
    static QTextStream stream(stdout);
    return stream;
}

// Said once: the stream then starts afresh.
void requireAnswerWritten() {
    QTextStream& out = standardOutput();
    out.flush();
    if (out.status() == QTextStream::Ok) return;
    out.resetStatus();
    throw Error(QStringLiteral("Cannot write to standard output: %1").arg(out.device()->errorString()));
}

void print(FILE* stream, const QString& text) {
    if (stream == stdout)
        standardOutput() << text;
    else
        std::fputs(text.toLocal8Bit().constData(), stream);
}
// A message on stderr, with the one prefix every message has.
void say(const QString& message) {
    print(stderr, kProgram + QStringLiteral(": ") + message + u'\n');
}

// --- The commands' tables ------------------------------------------------------------------------------
// Each command lists its options and positional arguments in commands() below; parsing, the checks of
// required and repeated options, the help text and the man page all come from these tables. Adding an
// option is one row; the command reads it with given.value(u"name"_qs), given.values(...) or
// given.isSet(...), and finds its positional arguments, already counted, in given.positionalArguments().

enum class Use { Optional, Required, Repeatable };

struct Option {
    const char* name;
    const char* value; // the value's name in the help; nullptr for a flag
    const char* help;
    Use use = Use::Optional;
    const char* byDefault = nullptr; // the value when the option is not given
};

struct Argument {
    const char* name;
    const char* help;
    bool optional = false; // only as the last argument
};

struct Command {
    const char* name;
    const char* summary;
    std::vector<Argument> arguments; // in this order; each one required unless marked optional
    std::vector<Option> options;
    int (*run)(const QCommandLineParser& given);
};

const Option kMaxSize{
    "max-size", "BYTES",
    "Refuse an input file larger than this: bytes, or a number with K, M or G (binary units).", Use::Optional,
    "2G"};

// The options of the database connection: TLS and the timeout (applyConnectionOptions maps them).
const std::vector<Option> kConnectionOptions{
    {"ssl", nullptr, "Require TLS (it is used whenever the server offers it)."},
    {"ssl-ca", "FILE", "Require TLS and verify the server's certificate and host name against this CA."},
    {"ssl-verify-server-cert", nullptr,
     "Require TLS and verify the server's certificate and host name against the system's CAs."},
    {"server-public-key", "FILE",
     "The server's RSA public key (PEM), pinned: a login that must send the password encrypts it with this "
     "key. A key the server offers is never used."},
    {"timeout", "SECONDS", "The longest wait for the server, on the connect and on every read.",
     Use::Optional, "120"},
};
std::vector<Option> withConnectionOptions(std::vector<Option> options) {
    options.insert(options.end(), kConnectionOptions.begin(), kConnectionOptions.end());
    return options;
}

int prepare(const QCommandLineParser& given);
int convert(const QCommandLineParser& given);
int check(const QCommandLineParser& given);
int diff(const QCommandLineParser& given);
int risks(const QCommandLineParser& given);

// The options that say which eMS database to read and what of it, for prepare and for risks, followed by
// `more`; user and database are required as `userAndDatabase` says.
std::vector<Option> emsOptions(Use userAndDatabase, std::vector<Option> more) {
    static const QByteArray defaultStatusesHelp = []() -> QByteArray {
        QByteArrayList ticked;
        for (const ems::StatusItem& item : ems::statusItems)
            if (item.tickedAtStart) ticked << item.text;
        return "A project status to include; repeat for more (default: " + ticked.join(", ") + ").";
    }();
    std::vector<Option> options{
        {"host", "H", "eMS database server (default: this computer)."},
        {"port", "N", "Its TCP port.", Use::Optional, "3306"},
        {"socket", "PATH", "Its local socket, in place of host and port."},
        {"user", "U", "eMS database user.", userAndDatabase},
        {"database", "D", "eMS database name.", userAndDatabase},
        {"status", "S", defaultStatusesHelp.constData(), Use::Repeatable},
        {"include-persons", nullptr, "Prepare the persons of the eMS persons table too."},
    };
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

const Option kFormat{"format", "FORMAT", "Output for people (text) or for scripts (json).", Use::Optional,
                     "text"};

const std::vector<Command>& commands() {
    static const QByteArray namespaceHelp =
        QByteArray("Namespace of the Arachne document (default: $VANTREL_ARACHNE_NAMESPACE, else ") +
        exchange::kDefaultArachneNamespace + ").";
    const Option namespaceOption{"namespace", "URI", namespaceHelp.constData()};
    static const std::vector<Command> table{
        {"prepare",
         "Read the eMS database and write an Arachne exchange document.",
         {},
         withConnectionOptions(emsOptions(
             Use::Required,
             {
                 {"verbose", nullptr,
                  "List every invoice left out and every person skipped, not only their counts (the projects "
                  "left out and the values written otherwise are always listed)."},
                 {"author", "EMAIL", "E-mail address of the document's author."},
                 {"country", "CC", "Country code of the document."},
                 {"currency", "CUR", "Currency of the document.", Use::Optional, "EUR"},
                 {"date", "YYYY-MM-DD", "Date of the document (default: today)."},
                 namespaceOption,
                 {"output", "FILE", "The document to write.", Use::Required},
             })),
         prepare},
        {"convert",
         "Read an Arachne exchange document and write it again.",
         {{"INPUT.xml", "The document to read."}},
         {
             {"output", "FILE", "The document to write.", Use::Required},
             namespaceOption,
             kMaxSize,
         },
         convert},
        {"check",
         "Read an Arachne exchange document and count what each section holds, or with --strict check "
         "that it holds together.",
         {{"INPUT.xml", "The document to read."}},
         {
             namespaceOption,
             {"strict", nullptr,
              "Check the document's consistency: one finding a line, then a summary by rule; exit 3 on an "
              "error."},
             {"warnings-as-errors", nullptr, "With --strict: warnings make the exit status 3 too."},
             kFormat,
             kMaxSize,
         },
         check},
        {"diff",
         "Compare two Arachne exchange documents record by record; exit 0 same, 1 different, 2 trouble.",
         {{"OLD.xml", "The earlier document."}, {"NEW.xml", "The later document."}},
         {
             namespaceOption,
             {"summary", nullptr, "Counts of added, removed and changed records only."},
             kFormat,
             kMaxSize,
         },
         diff},
        {"risks",
         "Run the auditors' red-flag tests on an Arachne exchange document, or on the eMS database as "
         "prepare "
         "reads it; exit 0 when nothing is flagged, 4 when something is.",
         {{"INPUT.xml", "The document to read; without it, eMS is read with the options of prepare.", true}},
         withConnectionOptions(
             emsOptions(Use::Optional,
                        {
                            namespaceOption,
                            {"set", "TEST.PARAMETER=VALUE",
                             "A test's parameter (see the README); repeat for more.", Use::Repeatable},
                            kFormat,
                            kMaxSize,
                        })),
         risks},
    };
    return table;
}

const Command* findCommand(const QString& name) {
    for (const Command& c : commands())
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

QString topHelp() {
    QString text = QStringLiteral("Usage: vantrel-cli COMMAND [options] [arguments]\n"
                                  "       vantrel-cli help COMMAND\n"
                                  "       vantrel-cli --help | --version\n\n"
                                  "Vantrel's road from the eMS database to Arachne, without a window.\n\n"
                                  "Commands:\n");
    for (const Command& c : commands())
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(c.name), -9).arg(QLatin1String(c.summary));
    text += QStringLiteral(
        "\n'vantrel-cli help COMMAND' or 'vantrel-cli COMMAND --help' lists the options of a command.\n"
        "The eMS password comes from VANTREL_EMS_PASSWORD, or is asked on the terminal.\n"
        "Exit codes: 0 done, 1 failed, 2 bad arguments; check --strict 3 on findings that count;\n"
        "diff 0 same, 1 different, 2 trouble; risks 4 when something is flagged.\n");
    return text;
}

// A parser that knows the options and arguments of `command`, with -h/--help.
struct CommandParser {
    QCommandLineParser parser;
    QCommandLineOption help{{u"h"_qs, u"help"_qs}, u"Show this help."_qs};

    explicit CommandParser(const Command& command) {
        parser.setApplicationDescription(QLatin1String(command.summary));
        for (const Option& o : command.options) {
            QString text = QLatin1String(o.help);
            if (o.use == Use::Required) text += QStringLiteral(" Required.");
            if (o.byDefault) text.insert(text.size() - 1, QStringLiteral(" (default: %1)").arg(o.byDefault));
            QCommandLineOption option(QLatin1String(o.name), text);
            if (o.value) option.setValueName(QLatin1String(o.value));
            if (o.byDefault) option.setDefaultValue(QLatin1String(o.byDefault));
            parser.addOption(option);
        }
        for (const Argument& a : command.arguments)
            parser.addPositionalArgument(QLatin1String(a.name), QLatin1String(a.help));
        parser.addOption(help);
    }

    // Qt's help with the command in its usage line.
    QString helpText(const Command& command) const {
        QString text = parser.helpText();
        const qsizetype usageEnd = text.indexOf(u'\n');
        QString usage = QStringLiteral("Usage: vantrel-cli %1 [options]").arg(QLatin1String(command.name));
        for (const Argument& a : command.arguments)
            usage += a.optional ? QStringLiteral(" [%1]").arg(QLatin1String(a.name))
                                : u' ' + QLatin1String(a.name);
        return text.replace(0, usageEnd, usage + u'\n');
    }
};

// The number of single-letter edits (insert, delete, replace, swap of neighbours) from a to b.
qsizetype editDistance(QStringView a, QStringView b) {
    std::vector<std::vector<qsizetype>> d(size_t(a.size()) + 1, std::vector<qsizetype>(size_t(b.size()) + 1));
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[size_t(i)][0] = i;
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i)
        for (qsizetype j = 1; j <= b.size(); ++j) {
            auto& cell = d[size_t(i)][size_t(j)];
            cell = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1,
                             d[size_t(i - 1)][size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                cell = std::min(cell, d[size_t(i - 2)][size_t(j - 2)] + 1);
        }
    return d[size_t(a.size())][size_t(b.size())];
}

// " (did you mean 'x'?)" for the closest of `known` within two edits of `typed` (one for short words);
// empty when none is that close.
QString didYouMean(const QString& typed, const QStringList& known) {
    QString best;
    qsizetype bestDistance = typed.size() <= 4 ? 2 : 3;
    for (const QString& k : known)
        if (const qsizetype d = editDistance(typed, k); d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    return best.isEmpty() ? QString() : QStringLiteral(" (did you mean '%1'?)").arg(best);
}

QString unknownCommand(const QString& typed) {
    QStringList names;
    for (const Command& c : commands())
        names << QLatin1String(c.name);
    return QStringLiteral("unknown command '%1'").arg(typed) + didYouMean(typed, names);
}

// Qt's "Unknown option 'x'." in the style of our one-line messages.
QString asMessage(QString qtError) {
    if (qtError.endsWith(u'.')) qtError.chop(1);
    if (!qtError.isEmpty()) qtError[0] = qtError[0].toLower();
    return qtError;
}

// asMessage() of Qt's error, with the closest option of the command for an unknown one.
QString asMessage(const QString& qtError, const Command& command) {
    static const QRegularExpression unknown(QStringLiteral("^Unknown options?:? '([^']+)'"));
    QString message = asMessage(qtError);
    if (const QRegularExpressionMatch m = unknown.match(qtError); m.hasMatch()) {
        QStringList names;
        for (const Option& o : command.options)
            names << QLatin1String(o.name);
        message += didYouMean(m.captured(1), names);
    }
    return message;
}

// Parses `args` (the words after the command) and runs the command, or prints its help.
int runCommand(const Command& command, const QStringList& args) {
    CommandParser p(command);
    if (!p.parser.parse(QStringList{kProgram} + args))
        throw UsageError{asMessage(p.parser.errorText(), command)};
    if (p.parser.isSet(p.help)) {
        print(stdout, p.helpText(command));
        return 0;
    }
    for (const Option& o : command.options) {
        const QString name = QLatin1String(o.name);
        if (o.use == Use::Required && !p.parser.isSet(name))
            throw UsageError{QStringLiteral("--%1 is required").arg(name)};
        if (o.use != Use::Repeatable && p.parser.values(name).size() > 1)
            throw UsageError{QStringLiteral("--%1 given twice").arg(name)};
    }
    const QStringList positional = p.parser.positionalArguments();
    const auto required = std::count_if(command.arguments.begin(), command.arguments.end(),
                                        [](const Argument& a) { return !a.optional; });
    if (positional.size() < qsizetype(required))
        throw UsageError{
            QStringLiteral("%1 is missing").arg(command.arguments[size_t(positional.size())].name)};
    if (positional.size() > qsizetype(command.arguments.size()))
        throw UsageError{
            QStringLiteral("unexpected argument '%1'").arg(positional[qsizetype(command.arguments.size())])};
    return command.run(p.parser);
}

// --- What the commands do ------------------------------------------------------------------------------

void progress(const QString& step) {
    if (cli::stderrIsTerminal()) say(step + QStringLiteral("..."));
}

// A percentage on one terminal line while long work runs; nothing when stderr is not a terminal.
Progress percent(const QString& step) {
    if (!cli::stderrIsTerminal()) return {};
    return [step, shown = -1](int done, int total) mutable {
        const int now = total > 0 ? static_cast<int>(100LL * done / total) : 0;
        if (now != shown) {
            shown = now;
            print(stderr, QStringLiteral("\r%1: %2 %3%").arg(kProgram, step).arg(now) +
                              (done >= total ? QStringLiteral("\n") : QString()));
        }
        return true;
    };
}

QString arachneNamespace(const QCommandLineParser& given) {
    if (given.isSet(u"namespace"_qs)) return given.value(u"namespace"_qs);
    const QString fromEnvironment = qEnvironmentVariable("VANTREL_ARACHNE_NAMESPACE");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(exchange::kDefaultArachneNamespace)
                                     : fromEnvironment;
}

// The connection options into the settings: --ssl requireTls, --ssl-ca tlsCaFile, --ssl-verify-server-cert
// verifyServerCertificate, --server-public-key serverPublicKeyFile, --timeout timeoutSeconds (a whole
// number above 0).
void applyConnectionOptions(const QCommandLineParser& given, db::ConnectionSettings& s) {
    s.requireTls = given.isSet(u"ssl"_qs);
    s.tlsCaFile = given.value(u"ssl-ca"_qs);
    s.verifyServerCertificate = given.isSet(u"ssl-verify-server-cert"_qs);
    s.serverPublicKeyFile = given.value(u"server-public-key"_qs);
    bool ok = false;
    s.timeoutSeconds = given.value(u"timeout"_qs).toUInt(&ok);
    if (!ok || s.timeoutSeconds == 0) throw UsageError{QStringLiteral("--timeout takes a number of seconds")};
}

// The password from the environment, else typed on the terminal without echo.
QString emsPassword() {
    if (qEnvironmentVariableIsSet("VANTREL_EMS_PASSWORD"))
        return qEnvironmentVariable("VANTREL_EMS_PASSWORD");
    const std::optional<QString> typed = cli::askWithoutEcho(QStringLiteral("eMS password: "));
    if (!typed) throw Error(QStringLiteral("no eMS password: set VANTREL_EMS_PASSWORD or run on a terminal"));
    return *typed;
}

ems::StatusTicks statusTicks(const QStringList& statuses) {
    if (statuses.isEmpty()) return ems::defaultStatusTicks();
    ems::StatusTicks ticks{};
    for (const QString& status : statuses) {
        bool known = false;
        for (size_t i = 0; i < ems::statusItems.size(); ++i) {
            if (status == QLatin1String(ems::statusItems[i].text)) {
                ticks[i] = true;
                known = true;
            }
        }
        if (!known) {
            QStringList valid;
            for (const ems::StatusItem& item : ems::statusItems)
                valid << QLatin1String(item.text);
            throw UsageError{
                QStringLiteral("unknown status '%1' (valid: %2)").arg(status, valid.join(u", "))};
        }
    }
    return ticks;
}

// What a document holds, one labelled count a line, under a title that says which document.
void reportSections(FILE* stream, const QString& title, const SectionCounts& s,
                    const QStringList& more = {}) {
    const std::pair<const char*, int> rows[] = {
        {"projects", s.projects}, {"project partners", s.projectPartners},
        {"entities", s.entities}, {"persons", s.persons},
        {"roles", s.roles},       {"expenses", s.expenses},
    };
    QString text = title + u'\n';
    for (const auto& [label, count] : rows)
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(label) + u':', -18).arg(count, 6);
    for (const QString& line : more)
        text += QStringLiteral("  ") + line + u'\n';
    print(stream, text);
}

// Reads eMS into data's staging tables as the options of emsOptions() say, with `header`; the rows of eMS
// are let go afterwards.
PrepareSummary prepareFromEms(const QCommandLineParser& given, const PrepareHeader& header,
                              TVantrelData& data) {
    bool portOk = false;
    const unsigned port = given.value(u"port"_qs).toUInt(&portOk);
    if (!portOk) throw UsageError{QStringLiteral("--port takes a number")};
    if (port < 1 || port > 65535) throw UsageError{QStringLiteral("--port takes a number from 1 to 65535")};
    const ems::StatusTicks ticks = statusTicks(given.values(u"status"_qs));
    ems::EmsSource& source = data.ems;
    applyConnectionOptions(given, source.emcConnection.settings); // before the password is asked
    source.applyConnectionGroup(given.value(u"host"_qs), given.value(u"port"_qs), given.value(u"user"_qs),
                                emsPassword(), given.value(u"database"_qs));
    source.emcConnection.settings.socket = given.value(u"socket"_qs);
    source.setStatusCondition(ems::statusCondition(ticks));
    progress(QStringLiteral("connecting"));
    source.setConnected(true);
    if (const QString warning = source.emcConnection.unverifiedTlsWarning(); !warning.isEmpty())
        say(QStringLiteral("warning: ") + warning);
    const bool persons = given.isSet(u"include-persons"_qs);
    if (persons) source.setPersonsOpen(true);
    const PrepareSummary prepared =
        prepareArachneData(data, header, persons, percent(QStringLiteral("preparing")));
    // The staging tables hold all the document needs: the eMS rows go.
    source.setPersonsOpen(false);
    source.setConnected(false);
    return prepared;
}

int prepare(const QCommandLineParser& given) {
    PrepareHeader header;
    header.author = given.value(u"author"_qs);
    header.country = given.value(u"country"_qs);
    header.currency = given.value(u"currency"_qs);
    if (given.isSet(u"date"_qs)) {
        header.date = QDate::fromString(given.value(u"date"_qs), u"yyyy-MM-dd");
        if (!header.date.isValid()) throw UsageError{QStringLiteral("--date takes a date as YYYY-MM-DD")};
    }
    const QString output = given.value(u"output"_qs);

    TVantrelData data;
    const PrepareSummary prepared = prepareFromEms(given, header, data);
    exchange::XMLDocument doc;
    doc.SetTargetNamespace(arachneNamespace(given));
    const ExportSummary written = exportArachneXml(data, doc, output, percent(QStringLiteral("writing")));
    // Counted always; listed always where a value was changed or a project left out, and with --verbose
    // for the invoices and persons left out.
    const bool verbose = given.isSet(u"verbose"_qs);
    QStringList more;
    for (const PrepareReportGroup& group : prepareReport(prepared))
        if (group.count > 0 || group.shownWhenNone)
            more += prepareReportText({group}, verbose || group.listedAlways).split(u'\n');
    reportSections(stderr, QStringLiteral("%1 written:").arg(output), written, more);
    return 0;
}

// --max-size: the largest input file, in bytes or with a K, M or G suffix (binary units).
qint64 maxInputSize(const QCommandLineParser& given) {
    QString text = given.value(u"max-size"_qs).trimmed().toUpper();
    int shift = 0;
    if (text.endsWith(u'K')) shift = 10;
    if (text.endsWith(u'M')) shift = 20;
    if (text.endsWith(u'G')) shift = 30;
    if (shift) text.chop(1);
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 1 || n > (qint64(1) << (62 - shift)))
        throw UsageError{
            QStringLiteral("--max-size takes a positive number of bytes, or one with K, M or G")};
    return n << shift;
}

ImportSummary importFile(TVantrelData& data, exchange::XMLDocument& doc, const QCommandLineParser& given) {
    doc.SetMaxInputSize(maxInputSize(given));
    return importArachneXml(data, doc, QFileInfo(given.positionalArguments().constFirst()).absoluteFilePath(),
                            percent(QStringLiteral("reading")));
}

int convert(const QCommandLineParser& given) {
    const QString input = given.positionalArguments().constFirst();
    const QString output = given.value(u"output"_qs);
    TVantrelData data;
    exchange::XMLDocument doc;
    doc.SetTargetNamespace(arachneNamespace(given));
    const ImportSummary read = importFile(data, doc, given);
    const ExportSummary s = exportArachneXml(data, doc, output, percent(QStringLiteral("writing")));
    const QString notes = importNotes(read);
    reportSections(stderr, QStringLiteral("%1 written:").arg(output), s,
                   notes.isEmpty() ? QStringList() : notes.split(u'\n'));
    return 0;
}

// --format: text or json.
bool jsonFormat(const QCommandLineParser& given) {
    const QString format = given.value(u"format"_qs);
    if (format != u"text" && format != u"json")
        throw UsageError{QStringLiteral("--format takes text or json")};
    return format == u"json";
}

// The counts are what the command was asked for, so they go to stdout; so do the findings of --strict.
int check(const QCommandLineParser& given) {
    const QString input = given.positionalArguments().constFirst();
    if (given.isSet(u"strict"_qs)) {
        return check::runCheck({QFileInfo(input).absoluteFilePath(), arachneNamespace(given),
                                given.isSet(u"warnings-as-errors"_qs), jsonFormat(given),
                                maxInputSize(given)},
                               standardOutput());
    }
    if (given.isSet(u"warnings-as-errors"_qs) || given.isSet(u"format"_qs))
        throw UsageError{QStringLiteral("--warnings-as-errors and --format need --strict")};
    exchange::XMLDocument doc;
    doc.SetTargetNamespace(arachneNamespace(given));
    doc.SetMaxInputSize(maxInputSize(given));
    const ImportSummary s =
        countArachneXml(doc, QFileInfo(input).absoluteFilePath(), percent(QStringLiteral("reading")));
    const QString notes = importNotes(s);
    reportSections(stdout, QStringLiteral("%1 holds:").arg(input), s,
                   notes.isEmpty() ? QStringList() : notes.split(u'\n'));
    return 0;
}

// A reading error is trouble (2), as for diff(1), not a failure (1).
int diff(const QCommandLineParser& given) {
    const QStringList files = given.positionalArguments();
    const bool json = jsonFormat(given);
    try {
        const int status =
            diff::runDiff({QFileInfo(files[0]).absoluteFilePath(), QFileInfo(files[1]).absoluteFilePath(),
                           arachneNamespace(given), given.isSet(u"summary"_qs), json, maxInputSize(given)},
                          standardOutput());
        requireAnswerWritten();
        return status;
    } catch (const Error& e) {
        say(e.message());
        return diff::kTrouble;
    }
}

// From the file, or from eMS as prepare reads it (where the invoice numbers are known).
int risks(const QCommandLineParser& given) {
    risk::RiskCommand command;
    command.namespaceUri = arachneNamespace(given);
    command.json = jsonFormat(given);
    command.maxInputSize = maxInputSize(given);
    for (const QString& setting : given.values(u"set"_qs))
        if (!risk::parseParameter(setting, command.parameters))
            throw UsageError{
                QStringLiteral("--set takes TEST.PARAMETER=VALUE of a test's parameter, not '%1'")
                    .arg(setting)};
    const QStringList files = given.positionalArguments();
    if (!files.isEmpty()) {
        for (const char* option : {"user", "database", "host", "socket", "status", "include-persons"})
            if (given.isSet(QLatin1String(option)))
                throw UsageError{QStringLiteral("--%1 reads eMS: give it without INPUT.xml").arg(option)};
        command.file = QFileInfo(files.constFirst()).absoluteFilePath();
        return risk::runRisks(command, standardOutput(), percent(QStringLiteral("reading")));
    }
    for (const char* option : {"user", "database"})
        if (!given.isSet(QLatin1String(option)))
            throw UsageError{QStringLiteral("INPUT.xml is missing, or --%1 to read eMS").arg(option)};
    TVantrelData data;
    PrepareHeader header;
    header.date = QDate::currentDate();
    prepareFromEms(given, header, data);
    const risk::Report report =
        risk::runRiskTests(data, risk::Source::Preparation, command.parameters, percent(u"testing"_qs));
    risk::printRiskReport(standardOutput(), report, command.json);
    return report.flagged() > 0 ? risk::kRisksFlagged : 0;
}

// The words before any command: --help, --version, help COMMAND, or the command.
int run(QStringList args) {
    if (args.isEmpty()) throw UsageError{QStringLiteral("no command given")};
    const QString first = args.takeFirst();
    if (first == u"--help" || first == u"-h" || (first == u"help" && args.isEmpty())) {
        print(stdout, topHelp());
        return 0;
    }
    if (first == u"--version") {
        print(stdout, kProgram + u' ' + QLatin1String(kVersion) + u'\n');
        return 0;
    }
    if (first == u"help") {
        if (args.size() > 1) throw UsageError{QStringLiteral("help takes one command")};
        const Command* command = findCommand(args.first());
        if (!command) throw UsageError{unknownCommand(args.first())};
        return runCommand(*command, {u"--help"_qs});
    }
    if (first.startsWith(u'-')) throw UsageError{QStringLiteral("unknown option '%1'").arg(first)};
    const Command* command = findCommand(first);
    if (!command) throw UsageError{unknownCommand(first)};
    return runCommand(*command, args);
}

} // namespace

int main(int argc, char** argv) {
    ignoreWriteSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    QCoreApplication::setApplicationVersion(QLatin1String(kVersion));
    const QStringList args = app.arguments().mid(1);
    try {
        const int status = run(args);
        requireAnswerWritten();
        return status;
    } catch (const UsageError& e) {
        // The pointer names the command when the words began with a known one.
        const Command* command = args.isEmpty() ? nullptr : findCommand(args.first());
        say(e.message);
        print(stderr, command ? QStringLiteral("try 'vantrel-cli %1 --help'\n").arg(command->name)
                              : QStringLiteral("try 'vantrel-cli --help'\n"));
        return 2;
    } catch (const Error& e) {
        say(e.message());
        return 1;
    } catch (const std::exception& e) {
        say(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
