#include "check/Check.h"

#include "Error.h"
#include "Keys.h"
#include "check/Checker.h"
#include "check/DocumentSource.h"
#include "check/StagingSource.h"
#include "data/DataF.h"
#include "exchange/XMLNode.h"

#include <algorithm>
#include <iterator>

namespace vantrel::check {

using namespace detail;
using exchange::detail::localName;

std::span<const Rule> checkRules() {
    return allRules();
}

std::vector<Finding> checkDocument(const exchange::XMLDocument& doc) {
    const pugi::xml_node root = doc.DocumentElement();
    const std::string ns = doc.TargetNamespace().toStdString();
    if (!root || localName(root.name()) != "ECDataExchangeXmlFormat" ||
        exchange::detail::namespaceOf(root) != ns)
        throw Error(QStringLiteral("Interface not supported"));
    const StagingData widths;
    Checker checker(widths);
    std::vector<Finding> unread = readDocument(root, checker);
    std::vector<Finding> findings = checker.finish();
    // What the import would not read is listed after the rules' findings.
    findings.insert(findings.end(), std::make_move_iterator(unread.begin()),
                    std::make_move_iterator(unread.end()));
    return findings;
}

std::vector<Finding> checkFile(const QString& fileName, const QString& namespaceUri, qint64 maxInputSize) {
    exchange::XMLDocument doc;
    return checkFile(doc, fileName, namespaceUri, maxInputSize);
}

std::vector<Finding> checkFile(exchange::XMLDocument& doc, const QString& fileName,
                               const QString& namespaceUri, qint64 maxInputSize) {
    doc.SetTargetNamespace(namespaceUri);
    doc.SetMaxInputSize(maxInputSize);
    // The document is checked while its loading makes its last checks of well-formedness, whose fault,
    // if any, comes out instead.
    std::vector<Finding> findings;
    doc.LoadFromFile(fileName, [&] { findings = checkDocument(doc); });
    return findings;
}

namespace {

// The values the preparation wrote in place of eMS values (a NULL, a zero date, a cut text), where the tables
// still hold them: a row that was removed, or whose value was corrected, is no finding.
void reportPreparedNotes(const StagingData& data, Checker& checker) {
    QHash<QString, RowsByKey> rowsOf; // "table.keyField" -> its rows by key
    for (const PreparedValueNote& n : data.preparedNotes) {
        const QByteArray table = n.table.toLatin1(), field = n.field.toLatin1();
        const StagingTable& t = data.requireTable(table.constData());
        const QString indexName = n.table + u'.' + n.keyField;
        if (!rowsOf.contains(indexName))
            rowsOf.insert(indexName, t.storedRowsByKey(t.requireField(n.keyField)));
        const std::vector<int> rows = rowsOf[indexName].value(n.key);
        if (rows.empty() ||
            keyText(t.storedValue(rows.front(), t.requireField(n.field))) != keyText(n.written))
            continue;
        checker.unwritten(ValuePrepared, table.constData(), rows.front(), field.constData(), {n.note, {}});
    }
}

} // namespace

std::vector<Finding> checkStaging(const StagingData& data, const Progress& progress) {
    Checker checker(data);
    readStaging(data, progress, checker);
    reportPreparedNotes(data, checker);
    return checker.finish();
}

QString severityName(Severity severity) {
    return severity == Severity::Error ? u"error"_qs : u"warning"_qs;
}

int errorCount(const std::vector<Finding>& findings) {
    return int(std::count_if(findings.begin(), findings.end(),
                             [](const Finding& f) { return f.severity == Severity::Error; }));
}

} // namespace vantrel::check
