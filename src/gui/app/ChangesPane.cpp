/*
 * Lists the differences between the staging tables and an exchange file, and finds listed records
 * back in the tables. compareWith records the file and installs compare() as the LiveTablesWork
 * job. That job builds a document from a copy of the tables, loads the file and diffs the two. It
 * then returns a closure that, run on the window's thread, stores the result and refreshes the
 * list and the summary. A double click maps a listed record to a row by recomputing key texts, so
 * the lookup follows the tables as they are at that moment.
 */
#include "app/ChangesPane.h"

#include "Error.h"
#include "Keys.h"
#include "app/CheckF.h"
#include "app/MainF.h"
#include "app/WorkRunner.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "prepare/Catalogue.h"
#include "prepare/Export.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>

namespace vantrel::app {

namespace {

// The record an item of the list stands for: its section and key, and whether it is still in the tables.
constexpr int kSectionRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kInTablesRole = Qt::UserRole + 2;

enum Column { SectionColumn, RecordColumn, ChangeColumn, FieldsColumn, BeforeColumn, AfterColumn };

using catalogue::NestedDecl;
using catalogue::SectionDecl;

QString fieldText(const StagingTable& t, int row, const char* field) {
    return keyText(t.storedValue(row, t.requireField(QLatin1String(field))));
}

// A row's key as the diff gives it: the values of its section's identity, joined by " / ".
QString identityOf(const SectionDecl& s, const StagingTable& t, int row) {
    QStringList parts;
    for (const char* element : s.identity)
        parts.append(fieldText(t, row, catalogue::fieldOf(s.item, element)->field));
    return parts.join(QStringLiteral(" / "));
}

// The section the diff names `title`, as it is compared (null when none is).
const catalogue::ComparedSection* sectionTitled(const QString& title) {
    // This is a linear search over the compared sections by title; a section title that none of
    // them has gives null.
    for (const catalogue::ComparedSection& c : catalogue::comparedSections())
        if (title == QLatin1String(c.section->title)) return &c;
    return nullptr;
}

// The row of the record `key` of `section` in the tables, its table in `table`; -1 when the section has
// no table (`table` left empty) or the record is not there. A nested record's key starts with its outer
// record's (a role's with its person's names).
int rowOfRecord(const StagingData& data, const QString& section, const QString& key, QString* table) {
    const catalogue::ComparedSection* compared = sectionTitled(section);
    const SectionDecl* s = compared ? compared->section : nullptr;
    const NestedDecl* nested = compared ? compared->nested : nullptr;
    const StagingTable* t = s && s->table ? data.table(QLatin1String(s->table)) : nullptr;
    if (!t) return -1;
    *table = QLatin1String(s->table);
    QHash<QString, QString> outerKeys; // the outer records' keys by their key field
    if (nested) {
        const SectionDecl& outer = *compared->outer;
        const StagingTable& o = *data.table(QLatin1String(outer.table));
        // Every outer row's identity is indexed by its key field, so each nested row below gets
        // its prefix with one lookup instead of a scan of the outer table.
        for (int r = 0; r < o.storedRowCount(); ++r)
            outerKeys.insert(fieldText(o, r, nested->key), identityOf(outer, o, r));
    }
    for (int r = 0; r < t->storedRowCount(); ++r) {
        QString k = identityOf(*s, *t, r);
        // A nested row whose link matches no outer row gets an empty outer key as its prefix.
        if (nested) k = outerKeys.value(fieldText(*t, r, nested->link)) + u" / " + k;
        // The first row whose key matches is taken; any later row with the same key is never
        // reached.
        if (k == key) return r;
    }
    return -1;
}

QString counted(size_t n, const char* what) {
    return QString::number(n) + u' ' + QLatin1String(what);
}

} // namespace

ChangesPane::ChangesPane(TMainForm& window, StagingData& tables)
    : QDockWidget(QStringLiteral("Changes since the last export"), &window), window_(window), data_(tables),
      live_(*this, tables, window.work(), kRecompareDelayMs) {
    setObjectName(QStringLiteral("ChangesPane"));
    const LivePaneBody parts = buildLivePaneBody(
        *this, QStringLiteral("Compare a&gain"), "CompareAgain", "ChangesList",
        {u"Section"_qs, u"Record"_qs, u"Change"_qs, u"Fields"_qs, u"Before"_qs, u"After"_qs},
        {{RecordColumn, 200}, {FieldsColumn, 220}, {BeforeColumn, 220}});
    Summary = parts.summary;
    Summary->setWordWrap(true);
    CompareAgain = parts.again;
    ChangesList = parts.list;

    connect(CompareAgain, &QPushButton::clicked, this, &ChangesPane::compareAgain);
    connect(ChangesList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { focus(item); });
    connect(&live_, &LiveTablesWork::stateChanged, this, &ChangesPane::showSummary);
    connect(&live_, &LiveTablesWork::resultDropped, this, &ChangesPane::resultDropped);
    // Until a file is given, this shows the "nothing compared yet" text.
    showSummary();
}

ChangesPane::~ChangesPane() = default;

void ChangesPane::compareWith(const QString& fileName, const QString& namespaceUri) {
    file_ = QFileInfo(fileName).absoluteFilePath();
    namespace_ = namespaceUri;
    live_.setWork(
        [this, file = file_, uri = namespace_](const StagingData& copy, const std::atomic<bool>& stop) {
            return compare(copy, stop, file, uri);
        });
    live_.countChange(); // a result for another file is no result for this one
    compareAgain();
}

void ChangesPane::compareAgain() {
    live_.runNow();
}

LiveTablesWork::Show ChangesPane::compare(const StagingData& copy, const std::atomic<bool>& stop,
                                          const QString& file, const QString& namespaceUri) {
    diff::DocumentDiff found;
    QString failure;
    try {
        exchange::XMLDocument before, now;
        before.SetTargetNamespace(namespaceUri);
        now.SetTargetNamespace(namespaceUri);
        // The progress callback answers whether to go on, so setting stop ends the build early.
        buildArachneXml(copy, now, [&stop](int, int) { return !stop.load(); });
        before.LoadFromFile(file);
        // The file is read only after the document is built, so a build that throws never reads
        // it.
        found = diff::diffDocuments(before, now);
    } catch (const Error& e) {
        failure = e.message();
    } catch (const Cancelled&) {
        failure = QStringLiteral("cancelled");
    }
    // This closure is where the result reaches the members, which keeps compare() itself free of
    // member reads.
    return [this, found = std::move(found), failure]() mutable {
        shown_ = std::move(found);
        failure_ = failure;
        // markCurrent comes before the refresh so that showSummary reads the new state.
        live_.markCurrent();
        showList();
        showSummary();
        emit resultShown();
    };
}

void ChangesPane::showList() {
    // clear() deletes the old items; the new ones are collected and added in a single call.
    ChangesList->clear();
    QList<QTreeWidgetItem*> items;
    const auto record = [&](const diff::SectionDiff& s, const diff::RecordRef& r, const QString& change,
                            bool inTables) {
        auto* item = new QTreeWidgetItem({s.name, r.key.isEmpty() ? s.name : r.key, change});
        item->setData(0, kSectionRole, s.name);
        item->setData(0, kKeyRole, r.key);
        // Removed records are flagged as not in the tables, so focus() answers them without
        // searching.
        item->setData(0, kInTablesRole, inTables);
        item->setToolTip(RecordColumn, r.path);
        items << item;
        return item;
    };
    for (const diff::SectionDiff& s : shown_.sections) {
        for (const diff::RecordRef& r : s.added)
            record(s, r, QStringLiteral("added"), true);
        for (const diff::RecordRef& r : s.removed)
            record(s, r, QStringLiteral("removed"), false);
        for (const diff::ChangedRecord& c : s.changed) {
            QTreeWidgetItem* item = record(s, c.record, QStringLiteral("changed"), true);
            QStringList fields;
            for (const diff::FieldChange& f : c.fields) {
                fields << f.field;
                auto* field =
                    new QTreeWidgetItem(item, {QString(), QString(), QString(), f.field, f.before, f.after});
                field->setToolTip(BeforeColumn, f.before);
                field->setToolTip(AfterColumn, f.after);
            }
            // The record's Fields column lists the names of its field lines, joined by commas.
            item->setText(FieldsColumn, fields.join(QStringLiteral(", ")));
        }
    }
    ChangesList->addTopLevelItems(items);
}

void ChangesPane::showSummary() {
    if (file_.isEmpty()) {
        Summary->setText(
            QStringLiteral("Nothing compared yet: export the tables, or choose a file under Program "
                           "> Compare with a file..."));
        return;
    }
    const QString name = QDir::toNativeSeparators(file_);
    Summary->setToolTip(name);
    // With no result or with a failure, the text is the progress message, the failure, or empty
    // when neither applies.
    if (!live_.hasResult() || !failure_.isEmpty()) {
        Summary->setText(
            isComparing() || live_.isWaiting()
                ? QStringLiteral("Comparing the tables with %1...").arg(QFileInfo(file_).fileName())
            : failure_.isEmpty() ? QString()
                                 : QStringLiteral("The comparison with %1 failed: %2").arg(name, failure_));
        return;
    }
    size_t added = 0, removed = 0, changed = 0;
    for (const diff::SectionDiff& s : shown_.sections) {
        added += s.added.size();
        removed += s.removed.size();
        changed += s.changed.size();
    }
    QString text =
        shown_.same()
            ? QStringLiteral("The tables hold the records of %1 unchanged.").arg(QFileInfo(file_).fileName())
            : QStringLiteral("Since %1: %2, %3, %4.")
                  .arg(QFileInfo(file_).fileName(), counted(added, "added"), counted(removed, "removed"),
                       counted(changed, "changed"));
    // A result for older tables stays listed but is marked as such, saying whether a new
    // comparison is under way.
    if (!isCurrent())
        text += isComparing() || live_.isWaiting() ? QStringLiteral(" Comparing the changes...")
                                                   : QStringLiteral(" The tables have changed since.");
    Summary->setText(text);
}

void ChangesPane::focus(QTreeWidgetItem* item) {
    if (item->parent()) item = item->parent(); // a changed field: its record
    const QString section = item->data(0, kSectionRole).toString();
    const QString key = item->data(0, kKeyRole).toString();
    if (!item->data(0, kInTablesRole).toBool()) {
        Summary->setText(QStringLiteral("%1 (%2) is in the file only: it was removed from the tables since.")
                             .arg(key, section));
        return;
    }
    QString table;
    // The row is found at the moment of the click, by key, so edits made since the comparison
    // cannot lead to the wrong row.
    const int row = rowOfRecord(data_, section, key, &table);
    if (row < 0) {
        // An empty table name means the section has no table in this window; otherwise the record
        // has left the tables since the comparison.
        Summary->setText(table.isEmpty()
                             ? QStringLiteral("%1 are not kept in the tables of this window.").arg(section)
                             : QStringLiteral("%1 %2 is no longer in the tables.").arg(section, key));
        return;
    }
    focusStagingRow(window_, data_, table, row);
}

} // namespace vantrel::app
