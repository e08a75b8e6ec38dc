#include "diff/DiffCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel::diff {

namespace {

QString counts(const SectionDiff& s) {
    return s.name + u": " + QString::number(s.added.size()) + u" added, " +
           QString::number(s.removed.size()) + u" removed, " + QString::number(s.changed.size()) +
           u" changed";
}

QString quoted(const QString& text) {
    return u'\'' + text + u'\'';
}

QString line(QChar mark, const RecordRef& r) {
    QString l = u"  "_qs + mark + u' ' + (r.key.isEmpty() && r.path.isEmpty() ? u"header"_qs : r.key);
    if (!r.path.isEmpty()) l += u" (" + r.path + u')';
    return l + u'\n';
}

QJsonObject json(const RecordRef& r) {
    return {{u"key"_qs, r.key}, {u"path"_qs, r.path}};
}

QJsonObject json(const SectionDiff& s, bool summary) {
    QJsonObject o{{u"section"_qs, s.name}};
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
        for (const FieldChange& f : c.fields)
            fields.append(QJsonObject{{u"field"_qs, f.field}, {u"old"_qs, f.before}, {u"new"_qs, f.after}});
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
            for (const FieldChange& f : c.fields)
                out << u"      "_qs + f.field + u": " + quoted(f.before) + u" -> " + quoted(f.after) + u'\n';
        }
    }
}

int runDiff(const DiffCommand& command, QTextStream& out) {
    const DocumentDiff diff =
        diffFiles(command.before, command.after, command.namespaceUri, command.maxInputSize);
    printDiff(out, diff, command.summary, command.json);
    out.flush();
    return diff.same() ? kSame : kDifferent;
}

} // namespace vantrel::diff
