/*
 * Turns a DocumentDiff into output, and runDiff ties it together: it loads and compares two files
 * with diffFiles, prints the result and returns kSame or kDifferent. Output is either indented
 * text, with one count line per section and records marked +, - or ~, or one JSON object. The
 * summary flag cuts both forms down to counts. When a changed field's old and new values look the
 * same to a reader, both forms add the code points of the part that differs.
 */
#include "diff/DiffCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel::diff {

namespace {

// One count line, e.g. "Projects: 1 added, 0 removed, 2 changed".
QString counts(const SectionDiff& s) {
    return s.name + u": " + QString::number(s.added.size()) + u" added, " +
           QString::number(s.removed.size()) + u" removed, " + QString::number(s.changed.size()) +
           u" changed";
}

QString quoted(const QString& text) {
    return u'\'' + text + u'\'';
}

// What a reader cannot see: the texts in one normalisation form, with runs of white space as one space and
// without format characters (joiners, marks of direction, soft hyphens).
QString visible(const QString& text) {
    QString s = text.normalized(QString::NormalizationForm_KC).simplified();
    s.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return s;
}

// Lists at most 16 code points in upper-case hex, at least four digits (é gives "U+00E9"), then
// "..." if more follow, or "(none)" for an empty slice.
QString codePoints(QStringView text) {
    constexpr qsizetype kListed = 16;
    const QList<uint> points = text.toUcs4();
    QStringList list;
    for (qsizetype i = 0; i < points.size() && i < kListed; ++i)
        list << u"U+" + QString::number(points[i], 16).toUpper().rightJustified(4, u'0');
    if (points.size() > kListed) list << u"..."_qs;
    return list.isEmpty() ? u"(none)"_qs : list.join(u' ');
}

} // namespace

// Returns empty unless the texts differ but their visible forms match. Example: "a b" against "a
// b" gives start 2 and end 1, so the slices are "" and " ", and the result is "(none) -> U+0020".
QString invisibleDifference(const QString& before, const QString& after) {
    if (before == after || visible(before) != visible(after)) return {};
    // Only the part that differs: the texts without their common beginning and end, whole characters.
    qsizetype start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start])
        ++start;
    // Steps back so the differing part never starts with the low half of a split surrogate pair.
    while (start > 0 && before[start - 1].isHighSurrogate())
        --start;
    qsizetype end = 0;
    // Bounded by size minus start so the common end cannot overlap the common beginning.
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    // If the common end would begin with a low surrogate, its high half lies in the differing
    // part, so that character is kept whole there.
    while (end > 0 && before[before.size() - end].isLowSurrogate())
        --end;
    return codePoints(QStringView(before).sliced(start, before.size() - start - end)) + u" -> " +
           codePoints(QStringView(after).sliced(start, after.size() - start - end));
}

namespace {

QString line(QChar mark, const RecordRef& r) {
    // The header record, with empty key and path, prints as "header"; e.g. "  + P1
    // (Projects/Project[3])".
    QString l = u"  "_qs + mark + u' ' + (r.key.isEmpty() && r.path.isEmpty() ? u"header"_qs : r.key);
    if (!r.path.isEmpty()) l += u" (" + r.path + u')';
    return l + u'\n';
}

QJsonObject json(const RecordRef& r) {
    return {{u"key"_qs, r.key}, {u"path"_qs, r.path}};
}

QJsonObject json(const SectionDiff& s, bool summary) {
    QJsonObject o{{u"section"_qs, s.name}};
    // Summary gives counts only; otherwise every record is listed, and codePoints appears only on
    // fields whose difference is invisible.
    if (summary) {
        o.insert(u"added"_qs, qint64(s.added.size()));
        o.insert(u"removed"_qs, qint64(s.removed.size()));
        o.insert(u"changed"_qs, qint64(s.changed.size()));
        return o;
    }
    QJsonArray added, removed, changed;
    for (const RecordRef& r : s.added)
        added.append(json(r));
    for (const RecordRef& r : s.removed)
        removed.append(json(r));
    for (const ChangedRecord& c : s.changed) {
        QJsonArray fields;
        for (const FieldChange& f : c.fields) {
            QJsonObject field{{u"field"_qs, f.field}, {u"old"_qs, f.before}, {u"new"_qs, f.after}};
            if (const QString points = invisibleDifference(f.before, f.after); !points.isEmpty())
                field.insert(u"codePoints"_qs, points);
            fields.append(field);
        }
        QJsonObject record = json(c.record);
        record.insert(u"fields"_qs, fields);
        changed.append(record);
    }
    o.insert(u"added"_qs, added);
    o.insert(u"removed"_qs, removed);
    o.insert(u"changed"_qs, changed);
    return o;
}

} // namespace

void printDiff(QTextStream& out, const DocumentDiff& diff, bool summary, bool json) {
    if (json) {
        QJsonArray sections;
        for (const SectionDiff& s : diff.sections)
            sections.append(vantrel::diff::json(s, summary));
        out << QJsonDocument(QJsonObject{{u"same"_qs, diff.same()}, {u"sections"_qs, sections}}).toJson();
        return;
    }
    // In summary mode every section prints its count line, even unchanged ones; otherwise sections
    // without change are skipped entirely.
    for (const SectionDiff& s : diff.sections) {
        if (summary) {
            out << counts(s) + u'\n';
            continue;
        }
        if (s.same()) continue;
        out << counts(s) + u'\n';
        for (const RecordRef& r : s.added)
            out << line(u'+', r);
        for (const RecordRef& r : s.removed)
            out << line(u'-', r);
        for (const ChangedRecord& c : s.changed) {
            out << line(u'~', c.record);
            for (const FieldChange& f : c.fields) {
                out << u"      "_qs + f.field + u": " + quoted(f.before) + u" -> " + quoted(f.after) + u'\n';
                if (const QString points = invisibleDifference(f.before, f.after); !points.isEmpty())
                    out << u"        code points: "_qs + points + u'\n';
            }
        }
    }
}

int runDiff(const DiffCommand& command, QTextStream& out) {
    // diffFiles throws Error when a file cannot be read, so nothing is printed and no exit code is
    // returned then.
    const DocumentDiff diff =
        diffFiles(command.before, command.after, command.namespaceUri, command.maxInputSize);
    printDiff(out, diff, command.summary, command.json);
    out.flush();
    // The result becomes the command's status: kSame only when every section is unchanged.
    return diff.same() ? kSame : kDifferent;
}

} // namespace vantrel::diff
