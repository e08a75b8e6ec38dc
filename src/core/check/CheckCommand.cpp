/*
 * Turns check findings into output and an exit status. The output is either JSON or text lines,
 * each followed by error and warning totals and a count per rule. runCheck loads and checks the
 * file into one document, names the findings' records from that same document, prints the
 * findings, flushes the stream and returns kCheckFailed or 0.
 */
#include "check/CheckCommand.h"

#include "check/FindingText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace vantrel::check {

namespace {

// Findings per rule, in the order of the rule table.
std::vector<std::pair<QString, int>> countsByRule(const std::vector<Finding>& findings) {
    // The map only gathers counts; the loop below puts them in rule-table order, leaving out rules
    // with no findings and any rule name the table lacks.
    std::map<QString, int> counts;
    for (const Finding& f : findings)
        ++counts[f.rule];
    std::vector<std::pair<QString, int>> ordered;
    for (const Rule& r : checkRules())
        if (const auto it = counts.find(QString::fromLatin1(r.name)); it != counts.end())
            ordered.emplace_back(it->first, it->second);
    return ordered;
}

QString plural(int n, const char* word) {
    return QString::number(n) + u' ' + QLatin1String(word) + (n == 1 ? u""_qs : u"s"_qs);
}

} // namespace

int checkStatus(const std::vector<Finding>& findings, bool warningsAsErrors) {
    // With warningsAsErrors, any finding fails the check; otherwise only findings of Error
    // severity do.
    const bool failed = warningsAsErrors ? !findings.empty() : errorCount(findings) > 0;
    return failed ? kCheckFailed : 0;
}

void printFindings(QTextStream& out, const std::vector<Finding>& findings, bool json) {
    const int errors = errorCount(findings);
    // Severity has only Error and Warning, so every finding that is not an error counts as a
    // warning.
    const int warnings = int(findings.size()) - errors;
    const auto byRule = countsByRule(findings);
    if (json) {
        QJsonArray list;
        for (const Finding& f : findings)
            list.append(QJsonObject{{u"severity"_qs, severityName(f.severity)},
                                    {u"rule"_qs, f.rule},
                                    {u"path"_qs, f.path},
                                    {u"message"_qs, f.message},
                                    {u"record"_qs, f.record},
                                    {u"problem"_qs, problemText(f)},
                                    {u"todo"_qs, todoText(f)}});
        QJsonObject rules;
        for (const auto& [rule, count] : byRule)
            rules.insert(rule, count);
        const QJsonObject summary{{u"errors"_qs, errors}, {u"warnings"_qs, warnings}, {u"rules"_qs, rules}};
        // The JSON form is a single object with "findings" and "summary", and it returns before
        // any text is written.
        out << QJsonDocument(QJsonObject{{u"findings"_qs, list}, {u"summary"_qs, summary}}).toJson();
        return;
    }
    for (const Finding& f : findings)
        out << severityName(f.severity) + u' ' + f.rule + u' ' + f.path + u": " + f.message + u'\n';
    // plural(1, "error") gives "1 error" and plural(0, "warning") gives "0 warnings".
    out << u"summary: "_qs + plural(errors, "error") + u", " + plural(warnings, "warning") + u'\n';
    for (const auto& [rule, count] : byRule)
        out << u"  "_qs + rule + u": " + QString::number(count) + u'\n';
}

int runCheck(const CheckCommand& command, QTextStream& out) {
    exchange::XMLDocument doc;
    std::vector<Finding> findings = checkFile(doc, command.file, command.namespaceUri, command.maxInputSize);
    // The record names must be set before printing, since they stay empty until then; they are
    // taken from the document checkFile has just loaded.
    nameRecords(findings, doc);
    printFindings(out, findings, command.json);
    out.flush();
    return checkStatus(findings, command.warningsAsErrors);
}

} // namespace vantrel::check
