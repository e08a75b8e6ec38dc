// vantrel-cli: the road from eMS to Arachne without a window, for scheduled and scripted use.
//
//   vantrel-cli prepare [--host H] [--port 3306] [--socket PATH] --user U --database D
//                       [--status S]... [--include-persons] [--author EMAIL] [--country CC]
//                       [--currency EUR] [--date YYYY-MM-DD] [--namespace URI] --output FILE
//   vantrel-cli convert INPUT.xml --output OUTPUT.xml [--namespace URI] [--max-size BYTES]
//   vantrel-cli check INPUT.xml [--namespace URI] [--max-size BYTES]
//
// The eMS password comes from VANTREL_EMS_PASSWORD (set but empty: an empty password) or is asked on the
// terminal without echo; it is never an argument. Exit codes: 0 done, 1 failed ("error: <message>" on
// stderr), 2 bad arguments (usage on stderr). No command leaves a partial output file.

#include "Error.h"
#include "ems/StatusFilter.h"
#include "exchange/XMLDocument.h"
#include "prepare/Export.h"
#include "prepare/Import.h"
#include "prepare/Prepare.h"
#include "staging/DataF.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

using namespace vantrel;

namespace {

const char* const kUsage =
    "usage:\n"
    "  vantrel-cli prepare [--host H] [--port 3306] [--socket PATH] --user U --database D\n"
    "                      [--status S]... [--include-persons] [--author EMAIL] [--country CC]\n"
    "                      [--currency EUR] [--date YYYY-MM-DD] [--namespace URI] --output FILE\n"
    "  vantrel-cli convert INPUT.xml --output OUTPUT.xml [--namespace URI] [--max-size BYTES]\n"
    "  vantrel-cli check INPUT.xml [--namespace URI] [--max-size BYTES]\n"
    "--max-size takes bytes, or a number with K, M or G (binary units); 2G by default.\n"
    "The eMS password is taken from VANTREL_EMS_PASSWORD, or asked on the terminal.\n";

struct UsageError {
    QString message;
};

void say(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}
bool interactive() {
    return isatty(STDERR_FILENO) != 0;
}
void progress(const QString& step) {
    if (interactive()) say(step + QStringLiteral("..."));
}

// A percentage on one terminal line while long work runs; nothing when stderr is not a terminal.
Progress percent(const QString& step) {
    if (!interactive()) return {};
    return [step, shown = -1](int done, int total) mutable {
        const int now = total > 0 ? static_cast<int>(100LL * done / total) : 0;
        if (now != shown) {
            shown = now;
            std::fprintf(stderr, "\r%s %d%%%s", qPrintable(step), now, done >= total ? "\n" : "");
        }
        return true;
    };
}

// Options of the form --name value or --name=value; flags take no value; some options may repeat.
struct Arguments {
    QStringList positional;
    QMap<QString, QStringList> options;
    QString value(const QString& name, const QString& otherwise = {}) const {
        return options.contains(name) ? options[name].constLast() : otherwise;
    }
    QString required(const QString& name) const {
        if (!options.contains(name)) throw UsageError{QStringLiteral("--%1 is required").arg(name)};
        return value(name);
    }
    bool flag(const QString& name) const { return options.contains(name); }
};

Arguments parse(const QStringList& args, const QStringList& valued, const QStringList& flags,
                const QStringList& repeatable = {}) {
    Arguments a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QStringLiteral("--"))) {
            a.positional << arg;
            continue;
        }
        QString name = arg.mid(2);
        QString value;
        const qsizetype eq = name.indexOf(u'=');
        const bool inlineValue = eq >= 0;
        if (inlineValue) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        if (flags.contains(name)) {
            if (inlineValue) throw UsageError{QStringLiteral("--%1 takes no value").arg(name)};
            a.options[name] << QString();
        } else if (valued.contains(name)) {
            if (!inlineValue) {
                if (++i >= args.size()) throw UsageError{QStringLiteral("--%1 needs a value").arg(name)};
                value = args[i];
            }
            if (a.options.contains(name) && !repeatable.contains(name))
                throw UsageError{QStringLiteral("--%1 given twice").arg(name)};
            a.options[name] << value;
        } else {
            throw UsageError{QStringLiteral("unknown option --%1").arg(name)};
        }
    }
    return a;
}

QString arachneNamespace(const Arguments& a) {
    const QString fromEnvironment = qEnvironmentVariable("VANTREL_ARACHNE_NAMESPACE");
    return a.value(QStringLiteral("namespace"), fromEnvironment.isEmpty()
                                                    ? QString::fromLatin1(exchange::kDefaultArachneNamespace)
                                                    : fromEnvironment);
}

// The password from the environment, else typed on the terminal without echo.
QString emsPassword() {
    if (qEnvironmentVariableIsSet("VANTREL_EMS_PASSWORD"))
        return qEnvironmentVariable("VANTREL_EMS_PASSWORD");
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) throw Error(QStringLiteral("no eMS password: set VANTREL_EMS_PASSWORD or run on a terminal"));
    std::fputs("eMS password: ", tty);
    std::fflush(tty);
    termios saved{};
    const int fd = fileno(tty);
    const bool restore = tcgetattr(fd, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, tty) != nullptr;
    if (restore) tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    if (!read) throw Error(QStringLiteral("no eMS password given"));
    QString password = QString::fromLocal8Bit(line);
    while (password.endsWith(u'\n') || password.endsWith(u'\r'))
        password.chop(1);
    return password;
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
        if (!known) throw UsageError{QStringLiteral("unknown status '%1'").arg(status)};
    }
    return ticks;
}

void reportSections(const SectionCounts& s) {
    say(QStringLiteral("projects: %1").arg(s.projects));
    say(QStringLiteral("project partners: %1").arg(s.projectPartners));
    say(QStringLiteral("entities: %1").arg(s.entities));
    say(QStringLiteral("persons: %1").arg(s.persons));
    say(QStringLiteral("roles: %1").arg(s.roles));
    say(QStringLiteral("expenses: %1").arg(s.expenses));
}

int prepare(const QStringList& args) {
    const Arguments a =
        parse(args,
              {u"host"_qs, u"port"_qs, u"socket"_qs, u"user"_qs, u"database"_qs, u"status"_qs, u"author"_qs,
               u"country"_qs, u"currency"_qs, u"date"_qs, u"namespace"_qs, u"output"_qs},
              {u"include-persons"_qs}, {u"status"_qs});
    if (!a.positional.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument ") + a.positional.first()};
    const QString user = a.required(u"user"_qs);
    const QString database = a.required(u"database"_qs);
    const QString output = a.required(u"output"_qs);
    const QString port = a.value(u"port"_qs, u"3306"_qs);
    bool portOk = false;
    port.toUInt(&portOk);
    if (!portOk) throw UsageError{QStringLiteral("--port takes a number")};
    PrepareHeader header;
    header.author = a.value(u"author"_qs);
    header.country = a.value(u"country"_qs);
    header.currency = a.value(u"currency"_qs, u"EUR"_qs);
    if (a.flag(u"date"_qs)) {
        header.date = QDate::fromString(a.value(u"date"_qs), u"yyyy-MM-dd");
        if (!header.date.isValid()) throw UsageError{QStringLiteral("--date takes a date as YYYY-MM-DD")};
    }
    const ems::StatusTicks ticks = statusTicks(a.options.value(u"status"_qs));

    TVantrelData data;
    ems::EmsSource& source = data.ems;
    source.applyConnectionGroup(a.value(u"host"_qs), port, user, emsPassword(), database);
    source.emcConnection.settings.socket = a.value(u"socket"_qs);
    source.setStatusCondition(ems::statusCondition(ticks));
    progress(QStringLiteral("connecting"));
    source.setConnected(true);
    const bool persons = a.flag(u"include-persons"_qs);
    if (persons) source.setPersonsOpen(true);

    const PrepareSummary prepared =
        prepareArachneData(data, header, persons, percent(QStringLiteral("preparing")));
    exchange::XMLDocument doc;
    doc.SetTargetNamespace(arachneNamespace(a));
    const ExportSummary written = exportArachneXml(data, doc, output, percent(QStringLiteral("writing")));
    reportSections(written);
    say(QStringLiteral("invoices left out (projects not selected): %1").arg(prepared.invoicesLeftOut));
    if (const QString cuts = cutReport(prepared); !cuts.isEmpty()) say(cuts);
    return 0;
}

// --max-size: the largest input file, in bytes or with a K, M or G suffix (binary units).
qint64 maxInputSize(const Arguments& a) {
    if (!a.flag(u"max-size"_qs)) return exchange::kDefaultMaxInputSize;
    QString text = a.value(u"max-size"_qs).trimmed().toUpper();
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

ImportSummary importFile(TVantrelData& data, exchange::XMLDocument& doc, const QString& input,
                         const Arguments& a) {
    doc.SetMaxInputSize(maxInputSize(a));
    return importArachneXml(data, doc, QFileInfo(input).absoluteFilePath(),
                            percent(QStringLiteral("reading")));
}

int convert(const QStringList& args) {
    const Arguments a = parse(args, {u"output"_qs, u"namespace"_qs, u"max-size"_qs}, {});
    if (a.positional.size() != 1) throw UsageError{QStringLiteral("convert takes one input file")};
    const QString output = a.required(u"output"_qs);
    TVantrelData data;
    exchange::XMLDocument doc;
    doc.SetTargetNamespace(arachneNamespace(a));
    importFile(data, doc, a.positional.first(), a);
    const ExportSummary s = exportArachneXml(data, doc, output, percent(QStringLiteral("writing")));
    reportSections(s);
    return 0;
}

int check(const QStringList& args) {
    const Arguments a = parse(args, {u"namespace"_qs, u"max-size"_qs}, {});
    if (a.positional.size() != 1) throw UsageError{QStringLiteral("check takes one input file")};
    TVantrelData data;
    exchange::XMLDocument doc;
    doc.SetTargetNamespace(arachneNamespace(a));
    const ImportSummary s = importFile(data, doc, a.positional.first(), a);
    reportSections(s);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"-h") {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    try {
        if (command == u"prepare") return prepare(args);
        if (command == u"convert") return convert(args);
        if (command == u"check") return check(args);
        throw UsageError{QStringLiteral("unknown command ") + command};
    } catch (const UsageError& e) {
        say(QStringLiteral("vantrel-cli: ") + e.message);
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const Error& e) {
        say(QStringLiteral("error: ") + e.message());
        return 1;
    } catch (const std::exception& e) {
        say(QStringLiteral("error: ") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
