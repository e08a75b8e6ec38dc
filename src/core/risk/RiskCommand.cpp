/*
 * Turns a risk Report into text lines or a single JSON document, parses command-line test
 * parameters, and runs the whole `risks` command. runRisks imports the exchange document into data
 * of its own, with the namespace and size limit set on the document first. It runs every test on
 * that data as Source::Document, prints the report through printRiskReport, flushes, and derives
 * the exit status from the number of findings.
 */
#include "risk/RiskCommand.h"

#include "data/DataF.h"
#include "prepare/Import.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel::risk {

namespace {

// One Benford result as JSON under its scope, such as "the programme" or "project <id>"; the
// shares per digit are not included.
QJsonObject conformityJson(const QString& scope, const Conformity& c) {
    return QJsonObject{{u"scope"_qs, scope},
                       {u"amounts"_qs, c.amounts},
                       {u"mad"_qs, c.mad},
                       {u"conformity"_qs, c.band},
                       {u"standingOut"_qs, QJsonArray::fromStringList(c.standingOut)}};
}

} // namespace

void printRiskReport(QTextStream& out, const Report& report, bool json) {
    if (json) {
        QJsonArray tests, findings;
        // One entry per test in the report's order. "ran" is true exactly when notRun is empty,
        // and the notRun reason is added only in that other case.
        for (const Outcome& o : report.outcomes) {
            QJsonObject test{{u"name"_qs, QLatin1String(o.test->name)},
                             {u"title"_qs, QLatin1String(o.test->title)},
                             {u"ran"_qs, o.notRun.isEmpty()},
                             {u"findings"_qs, static_cast<int>(o.findings.size())}};
            if (!o.notRun.isEmpty()) test.insert(u"notRun"_qs, o.notRun);
            tests.append(test);
            for (const Finding& f : o.findings) {
                QJsonArray ids;
                // Only the expenses' ids go out; the table rows a Finding also carries are left
                // out of the JSON.
                for (const int id : f.expenseIds)
                    ids.append(id);
                findings.append(QJsonObject{{u"test"_qs, f.test},
                                            {u"project"_qs, f.project},
                                            {u"expenses"_qs, ids},
                                            {u"message"_qs, f.message}});
            }
        }
        QJsonArray first, firstTwo;
        // Every recorded scope is written, the programme and each tested project, in the order the
        // report holds them.
        for (const auto& [scope, c] : report.firstDigits)
            first.append(conformityJson(scope, c));
        for (const auto& [scope, c] : report.firstTwoDigits)
            firstTwo.append(conformityJson(scope, c));
        const QJsonObject benford{{u"firstDigit"_qs, first}, {u"firstTwoDigits"_qs, firstTwo}};
        out << QJsonDocument(QJsonObject{{u"tests"_qs, tests},
                                         {u"findings"_qs, findings},
                                         {u"benford"_qs, benford},
                                         {u"flagged"_qs, report.flagged()}})
                   .toJson();
        return;
    }
    // Text form: the findings come first, one line each, then the summary and the per-test counts.
    for (const Outcome& o : report.outcomes)
        for (const Finding& f : o.findings)
            out << findingLine(f) << '\n';
    const int flagged = report.flagged();
    // The singular appears only for exactly one finding, and zero reads "0 findings".
    out << u"summary: "_qs + QString::number(flagged) + (flagged == 1 ? u" finding"_qs : u" findings"_qs)
        << '\n';
    for (const Outcome& o : report.outcomes)
        out << u"  "_qs + QLatin1String(o.test->name) + u": " +
                   (o.notRun.isEmpty() ? QString::number(o.findings.size()) : u"not run: "_qs + o.notRun)
            << '\n';
    // Only the front entry of each list is printed. runRiskTests judges the programme before any
    // project, so this is the programme's result, present even when no project had enough amounts.
    for (const auto* results : {&report.firstDigits, &report.firstTwoDigits})
        if (!results->empty()) {
            const Conformity& c = results->front().second;
            out << (c.test == DigitTest::First ? u"benford first digits"_qs
                                               : u"benford first two digits"_qs) +
                       u" of the programme: " + c.band + u" (" + QString::number(c.amounts) +
                       u" amounts, mean absolute deviation " + QString::number(c.mad, 'f', 4) + u')'
                << '\n';
        }
}

bool parseParameter(const QString& text, Parameters& parameters) {
    const qsizetype equals = text.indexOf(u'=');
    // Searches back from the '=' so that the last dot before it splits test from parameter:
    // "outlier.amount.threshold=3" gives test "outlier.amount" and parameter "threshold", since
    // test names contain dots themselves.
    const qsizetype dot = text.lastIndexOf(u'.', equals);
    // Without '=' the backward search starts from the end of the text and may still find a dot, so
    // both positions are checked.
    if (equals < 0 || dot < 0) return false;
    const QString test = text.left(dot), name = text.mid(dot + 1, equals - dot - 1);
    bool ok = false;
    // The value must read as a number; "grace=abc" or an empty value returns false and leaves
    // parameters unchanged.
    const double value = text.mid(equals + 1).toDouble(&ok);
    if (!ok) return false;
    for (const TestInfo& t : riskTests())
        if (test == QLatin1String(t.name))
            for (const Parameter& p : t.parameters)
                if (name == QLatin1String(p.name)) {
                    // The key is the text before '=', exactly the "test.parameter" form that
                    // RiskTests' parameter lookup builds. A second setting of the same parameter
                    // overwrites the first.
                    parameters[text.left(equals)] = value;
                    return true;
                }
    return false;
}

int runRisks(const RiskCommand& command, QTextStream& out, const Progress& progress) {
    // Fresh staging data for each run, so nothing of an earlier file remains.
    TVantrelData data;
    exchange::XMLDocument doc;
    // The target namespace and input size limit must be set before the import reads the file.
    doc.SetTargetNamespace(command.namespaceUri);
    doc.SetMaxInputSize(command.maxInputSize);
    importArachneXml(data, doc, command.file, progress);
    const Report report = runRiskTests(data, Source::Document, command.parameters);
    printRiskReport(out, report, command.json);
    out.flush();
    // Any finding at all, in any test, gives kRisksFlagged; otherwise 0.
    return report.flagged() > 0 ? kRisksFlagged : 0;
}

} // namespace vantrel::risk
