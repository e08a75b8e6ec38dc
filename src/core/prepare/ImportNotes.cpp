// What the import notes beyond its counts: the elements and attributes of a document it does not read, and
// the amounts it reads that will be written otherwise, each as a report for the user.
#include "prepare/Import.h"

namespace vantrel {

namespace {
// A heading and the first entries of a list, one a line.
QString listed(const QString& heading, const NotRead& list) {
    if (list.count == 0) return {};
    QString text = heading.arg(list.count);
    for (const QString& line : list.first)
        text += u'\n' + line;
    if (list.count > list.first.size())
        text += QStringLiteral("\n... and %1 more").arg(list.count - list.first.size());
    return text;
}
} // namespace

QString notReadReport(const NotRead& notRead) {
    return listed(
        QStringLiteral(
            "%1 element(s) or attribute(s) of the file have no place in the tables and were not read:"),
        notRead);
}

QString rewrittenReport(const NotRead& rewritten) {
    return listed(QStringLiteral("%1 amount(s) of the file have more than two decimals and will be written "
                                 "rounded to two:"),
                  rewritten);
}

QString importNotes(const ImportSummary& summary) {
    QStringList notes;
    for (const QString& report : {rewrittenReport(summary.rewritten), notReadReport(summary.notRead)})
        if (!report.isEmpty()) notes << report;
    return notes.join(u'\n');
}

} // namespace vantrel
