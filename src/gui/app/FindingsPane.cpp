/*
 * Lists check findings in the dock pane, each paired with its record's key values read from the
 * tables it was checked against. Findings arrive two ways: check() runs on a pool thread over a
 * snapshot from LiveTablesWork and returns a closure that lists them on the window's thread, and
 * showFindings lists a check the caller ran on the live tables. Both paths go through showList,
 * which rebuilds the tree and counts errors, then through markCurrent and showSummary. A double
 * click finds the record again by its key and passes the row to focusStagingRow.
 */
#include "app/FindingsPane.h"

#include "Error.h"
#include "Keys.h"
#include "app/CheckF.h"
#include "app/MainF.h"
#include "app/WorkRunner.h"
#include "check/FindingText.h"
#include "data/DataF.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <utility>

namespace vantrel::app {

namespace {

// Kept in column 0 of each item.
constexpr int kListedRole = Qt::UserRole; // the index of the item's finding in listed_

QString plural(int n, const char* word) {
    return QString::number(n) + u' ' + QLatin1String(word) + (n == 1 ? QString() : u"s"_qs);
}

// The key values of row `row` of `table`, as recordKeyFields names them.
QVariantList keyOf(const StagingData& data, const QString& table, int row) {
    const StagingTable* t = data.table(table);
    QVariantList key;
    // An unknown table or an out-of-range row yields an empty key, which rowOfRecord rejects for
    // any table with key fields because the sizes differ.
    if (!t || row < 0 || row >= t->storedRowCount()) return key;
    for (const QString& field : check::recordKeyFields(table))
        key << t->storedValue(row, t->requireField(field));
    return key;
}

std::vector<FindingsPane::Listed> listed(std::vector<check::Finding> findings, const StagingData& from) {
    // Names are set over the same tables the keys are read from, so a listed record's name and key
    // describe the same row.
    check::nameRecords(findings, from);
    std::vector<FindingsPane::Listed> list;
    list.reserve(findings.size());
    for (check::Finding& f : findings) {
        QVariantList key = keyOf(from, f.table, f.row);
        list.push_back({std::move(f), std::move(key)});
    }
    return list;
}

// The row of `table` that holds the record: the rows whose key values are `key`, the one at `row` among
// them when it is; `row` itself for a table without key fields; -1 when the record is gone.
int rowOfRecord(const StagingData& data, const QString& table, const QVariantList& key, int row) {
    const StagingTable* t = data.table(table);
    if (!t) return -1;
    const QStringList fields = check::recordKeyFields(table);
    // A table without key fields is found by row number alone, as long as that row still exists.
    if (fields.isEmpty()) return row < t->storedRowCount() ? row : -1;
    if (key.size() != fields.size()) return -1;
    std::vector<int> columns;
    for (const QString& field : fields)
        columns.push_back(t->requireField(field));
    const auto holds = [&](int r) {
        for (size_t i = 0; i < columns.size(); ++i)
            if (keyText(t->storedValue(r, columns[i])) != keyText(key[qsizetype(i)])) return false;
        return true;
    };
    // Example: with key (7) and row 3, row 3 is chosen if it still holds 7; otherwise the first
    // row holding 7 is chosen, such as row 2 after a row above it was removed; with none, the
    // result is -1.
    if (row >= 0 && row < t->storedRowCount() && holds(row)) return row;
    for (int r = 0; r < t->storedRowCount(); ++r)
        if (holds(r)) return r;
    return -1;
}

} // namespace

FindingsPane::FindingsPane(TMainForm& window, StagingData& tables)
    : QDockWidget(QStringLiteral("Findings"), &window), window_(window), data_(tables),
      live_(*this, tables, window.work(), kRecheckDelayMs) {
    setObjectName(QStringLiteral("FindingsPane"));
    const LivePaneBody parts = buildLivePaneBody(
        *this, QStringLiteral("Check a&gain"), "CheckAgain", "FindingsList",
        {u"Severity"_qs, u"Record"_qs, u"Problem"_qs, u"What to do"_qs, u"Rule"_qs, u"Place in the file"_qs},
        {{1, 340}, {2, 340}, {3, 300}});
    Summary = parts.summary;
    CheckAgain = parts.again;
    FindingsList = parts.list;
    FindingsList->setRootIsDecorated(false);

    connect(CheckAgain, &QPushButton::clicked, this, &FindingsPane::checkAgain);
    connect(FindingsList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { focus(item); });
    // The work only builds its result on the pool thread; every member it touches is touched
    // inside the returned closure, which LiveTablesWork calls on the window's thread.
    live_.setWork(
        [this](const StagingData& copy, const std::atomic<bool>& stop) { return check(copy, stop); });
    connect(&live_, &LiveTablesWork::stateChanged, this, &FindingsPane::showSummary);
    // The rows the list points at may now be other records: the list goes at once.
    connect(&live_, &LiveTablesWork::tablesReplaced, this, [this] {
        showList({});
        // The result is forgotten before LiveTablesWork emits stateChanged, so the summary that
        // follows reads "Not checked yet" rather than counts for the old tables.
        live_.forgetResult();
    });
    connect(&live_, &LiveTablesWork::resultDropped, this, &FindingsPane::resultDropped);
    showSummary();
}

FindingsPane::~FindingsPane() = default;

void FindingsPane::checkAgain() {
    live_.runNow();
}

LiveTablesWork::Show FindingsPane::check(const StagingData& copy, const std::atomic<bool>& stop) {
    try {
        // The progress callback returns !stop, which is the check's only view of the stop flag.
        auto found = listed(check::checkStaging(copy, [&stop](int, int) { return !stop.load(); }), copy);
        // The closure is mutable so that it can move the list on into showList.
        return [this, found = std::move(found)]() mutable {
            showList(std::move(found));
            // ended() calls this closure only when no change came after the snapshot, so the
            // generation marked here is the snapshot's generation.
            live_.markCurrent();
            showSummary();
            emit resultShown();
        };
    } catch (const Error& e) {
        return [this, failure = e.message()] {
            Summary->setText(QStringLiteral("The check failed: ") + failure);
        };
    }
}

void FindingsPane::showFindings(std::vector<check::Finding> findings) {
    // Keys are read from the live tables, because the caller checked those and not a copy.
    showList(listed(std::move(findings), data_));
    live_.markCurrent();
    showSummary();
}

void FindingsPane::showList(std::vector<Listed> list) {
    listed_ = std::move(list);
    // Errors are recounted from scratch; warnings() is the listed count minus errors, so any
    // severity other than Error counts as a warning.
    errors_ = 0;
    FindingsList->clear();
    QList<QTreeWidgetItem*> items;
    for (size_t i = 0; i < listed_.size(); ++i) {
        const check::Finding& f = listed_[i].finding;
        if (f.severity == check::Severity::Error) ++errors_;
        auto* item = new QTreeWidgetItem({check::severityName(f.severity), f.record, check::problemText(f),
                                          check::todoText(f), f.rule, f.path});
        // listed_ and the items are replaced together, so this index always points into the
        // current listed_.
        item->setData(0, kListedRole, int(i));
        item->setToolTip(2, f.message);
        item->setToolTip(3, check::todoText(f));
        item->setToolTip(5, f.path);
        items << item;
    }
    FindingsList->addTopLevelItems(items);
    FindingsList->resizeColumnToContents(0);
}

void FindingsPane::showSummary() {
    if (!live_.hasResult()) {
        Summary->setText(isChecking()
                             ? QStringLiteral("Checking the Arachne data...")
                             : QStringLiteral("Not checked yet: \"Check again\" checks the tables."));
        return;
    }
    // Example: 2 errors and 1 warning read "The check found 2 errors and 1 warning."
    QString text = listed_.empty() ? kCheckNothingFound
                                   : QStringLiteral("The check found %1 and %2.")
                                         .arg(plural(errors_, "error"), plural(warnings(), "warning"));
    if (!isCurrent())
        text += isChecking() || live_.isWaiting() ? QStringLiteral(" Checking the changes...")
                                                  : QStringLiteral(" The tables have changed since.");
    Summary->setText(text);
}

void FindingsPane::focus(QTreeWidgetItem* item) {
    const Listed& l = listed_[size_t(item->data(0, kListedRole).toInt())];
    // A finding without a table has no row to focus.
    if (l.finding.table.isEmpty()) return;
    const int row = rowOfRecord(data_, l.finding.table, l.key, l.finding.row);
    if (row < 0) {
        Summary->setText(QStringLiteral("The %1 is no longer in the tables.").arg(l.finding.record));
        return;
    }
    focusStagingRow(window_, data_, l.finding.table, row);
}

} // namespace vantrel::app
