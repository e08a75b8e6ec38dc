#include "app/FindingsPane.h"

#include "Error.h"
#include "Keys.h"
#include "app/CheckF.h"
#include "app/MainF.h"
#include "app/WorkRunner.h"
#include "check/FindingText.h"
#include "data/DataF.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <utility>

namespace vantrel::app {

namespace {

constexpr int kListedRole = Qt::UserRole; // the index of the item's finding in listed_

QString plural(int n, const char* word) {
    return QString::number(n) + u' ' + QLatin1String(word) + (n == 1 ? QString() : u"s"_qs);
}

// The key values of row `row` of `table`, as recordKeyFields names them.
QVariantList keyOf(const StagingData& data, const QString& table, int row) {
    const StagingTable* t = data.table(table);
    QVariantList key;
    if (!t || row < 0 || row >= t->storedRowCount()) return key;
    for (const QString& field : check::recordKeyFields(table))
        key << t->storedValue(row, t->requireField(field));
    return key;
}

std::vector<FindingsPane::Listed> listed(std::vector<check::Finding> findings, const StagingData& from) {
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
    if (row >= 0 && row < t->storedRowCount() && holds(row)) return row;
    for (int r = 0; r < t->storedRowCount(); ++r)
        if (holds(r)) return r;
    return -1;
}

} // namespace

SnapshotBuilder::SnapshotBuilder(const StagingData& from)
    : from_(from), to_(std::make_shared<StagedTables>()) {}

SnapshotBuilder::~SnapshotBuilder() = default;

bool SnapshotBuilder::step(int rows) {
    const std::vector<StagingTable*> from = const_cast<StagingData&>(from_).dataTables();
    const std::vector<StagingTable*> to = to_->data().dataTables();
    while (table_ < from.size()) {
        const StagingTable& source = *from[table_];
        if (!appender_) {
            appender_.emplace(*to[table_]);
            text_.clear();
            for (int f = 0; f < source.fieldCount(); ++f)
                text_.push_back(cellTypeOf(source.fieldDef(f).type) == CellType::Text);
            row_ = source.storedRowCount() - 1;
        }
        // Each row goes in front of the one stored before it: from the last row up, the order stays. Texts
        // are copied as their own bytes, which stay valid while the row is built; no value stays none.
        for (; row_ >= 0; --row_) {
            if (rows-- <= 0) return false;
            const StagingTable::StoredRow row = source.storedRow(row_);
            appender_->begin();
            for (int f = 0; f < source.fieldCount(); ++f) {
                if (row.isNull(f))
                    appender_->set(f, QVariant()); // also over what an after-insert handler gave the row
                else if (text_[size_t(f)])
                    appender_->setText(f, row.utf8(f, buffer_));
                else
                    appender_->set(f, row.value(f));
            }
            appender_->end();
        }
        appender_.reset();
        ++table_;
    }
    to_->data().preparedNotes = from_.preparedNotes;
    to_->data().C = from_.C;
    return true;
}

std::shared_ptr<StagedTables> snapshotOf(const StagingData& data) {
    SnapshotBuilder builder(data);
    builder.step(std::numeric_limits<int>::max());
    return builder.result();
}

FindingsPane::FindingsPane(TMainForm& window, StagingData& tables)
    : QDockWidget(QStringLiteral("Findings"), &window), window_(window), data_(tables) {
    setObjectName(QStringLiteral("FindingsPane"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 4);
    auto* top = new QHBoxLayout;
    Summary = new QLabel(body);
    Summary->setObjectName(QStringLiteral("Summary"));
    CheckAgain = new QPushButton(QStringLiteral("Check a&gain"), body);
    CheckAgain->setObjectName(QStringLiteral("CheckAgain"));
    top->addWidget(Summary, 1);
    top->addWidget(CheckAgain);
    layout->addLayout(top);

    FindingsList = new QTreeWidget(body);
    FindingsList->setObjectName(QStringLiteral("FindingsList"));
    FindingsList->setRootIsDecorated(false);
    FindingsList->setUniformRowHeights(true);
    FindingsList->setHeaderLabels(
        {u"Severity"_qs, u"Record"_qs, u"Problem"_qs, u"What to do"_qs, u"Rule"_qs, u"Place in the file"_qs});
    for (const auto& [column, width] : {std::pair{1, 340}, {2, 340}, {3, 300}})
        FindingsList->header()->resizeSection(column, width);
    layout->addWidget(FindingsList);
    setWidget(body);

    recheck_.setSingleShot(true);
    recheck_.setInterval(kRecheckDelayMs);
    connect(&recheck_, &QTimer::timeout, this, &FindingsPane::startCheck);
    connect(&running_, &QFutureWatcher<Result>::finished, this, &FindingsPane::checkEnded);
    connect(CheckAgain, &QPushButton::clicked, this, &FindingsPane::checkAgain);
    connect(FindingsList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { focus(item); });
    // Shown again after changes: the list catches up.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && !isCurrent() && !isChecking()) recheck_.start();
    });
    for (StagingTable* table : data_.dataTables()) {
        connect(table, &Dataset::dataChanged, this, &FindingsPane::tablesChanged);
        connect(table, &Dataset::rowsInserted, this, &FindingsPane::tablesChanged);
        connect(table, &Dataset::rowsRemoved, this, &FindingsPane::tablesChanged);
        connect(table, &Dataset::modelReset, this, &FindingsPane::tablesReplaced);
    }
    showSummary();
}

FindingsPane::~FindingsPane() {
    stop_ = true;
    running_.waitForFinished();
}

void FindingsPane::tablesChanged() {
    ++generation_;
    showSummary();
    if (isVisible()) recheck_.start();
}

// The rows the list points at may now be other records: the list goes at once.
void FindingsPane::tablesReplaced() {
    ++generation_;
    showList({});
    shownGeneration_ = -1;
    showSummary();
    if (isVisible()) recheck_.start();
}

void FindingsPane::checkAgain() {
    recheck_.stop();
    startCheck();
}

void FindingsPane::startCheck() {
    if (inFlight_) {
        wanted_ = true;
        return;
    }
    if (snapshotting_ && snapshotGeneration_ == generation_) return; // the copy of these tables goes on
    // Long work of the window reads or replaces the tables: its end brings a change, or a click.
    if (window_.work().isBusy()) return recheck_.start();
    wanted_ = false;
    snapshotting_ = std::make_unique<SnapshotBuilder>(data_);
    snapshotGeneration_ = generation_;
    showSummary();
    continueSnapshot();
}

// The copy goes on a slice at a time, so that the window answers between slices; a change of the tables
// abandons it (the change brings a check of its own).
void FindingsPane::continueSnapshot() {
    if (!snapshotting_) return;
    if (snapshotGeneration_ != generation_) {
        snapshotting_.reset();
        return;
    }
    if (!snapshotting_->step(snapshotSlice_)) {
        QTimer::singleShot(0, this, &FindingsPane::continueSnapshot);
        return;
    }
    snapshot_ = snapshotting_->result();
    snapshotting_.reset();
    const StagingData* tables = &snapshot_->data();
    const int generation = snapshotGeneration_;
    std::atomic<bool>* stop = &stop_;
    inFlight_ = true;
    running_.setFuture(QtConcurrent::run([tables, generation, stop] {
        Result result;
        result.generation = generation;
        try {
            result.listed =
                listed(check::checkStaging(*tables, [stop](int, int) { return !stop->load(); }), *tables);
        } catch (const Error& e) {
            result.failure = e.message();
        }
        return result;
    }));
}

void FindingsPane::checkEnded() {
    Result result = running_.result();
    inFlight_ = false;
    snapshot_.reset();
    if (result.generation != generation_) {
        emit resultDropped();
    } else if (!result.failure.isEmpty()) {
        Summary->setText(QStringLiteral("The check failed: ") + result.failure);
    } else {
        showList(std::move(result.listed));
        shownGeneration_ = result.generation;
        showSummary();
        emit resultShown();
    }
    if (wanted_) startCheck();
}

void FindingsPane::showFindings(std::vector<check::Finding> findings) {
    showList(listed(std::move(findings), data_));
    shownGeneration_ = generation_;
    showSummary();
}

void FindingsPane::showList(std::vector<Listed> list) {
    listed_ = std::move(list);
    errors_ = 0;
    FindingsList->clear();
    QList<QTreeWidgetItem*> items;
    for (size_t i = 0; i < listed_.size(); ++i) {
        const check::Finding& f = listed_[i].finding;
        if (f.severity == check::Severity::Error) ++errors_;
        auto* item = new QTreeWidgetItem({check::severityName(f.severity), f.record, check::problemText(f),
                                          check::todoText(f), f.rule, f.path});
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
    if (shownGeneration_ < 0) {
        Summary->setText(isChecking()
                             ? QStringLiteral("Checking the Arachne data...")
                             : QStringLiteral("Not checked yet: \"Check again\" checks the tables."));
        return;
    }
    QString text = listed_.empty() ? kCheckNothingFound
                                   : QStringLiteral("The check found %1 and %2.")
                                         .arg(plural(errors_, "error"), plural(warnings(), "warning"));
    if (!isCurrent())
        text += isChecking() || recheck_.isActive() ? QStringLiteral(" Checking the changes...")
                                                    : QStringLiteral(" The tables have changed since.");
    Summary->setText(text);
}

void FindingsPane::focus(QTreeWidgetItem* item) {
    const Listed& l = listed_[size_t(item->data(0, kListedRole).toInt())];
    if (l.finding.table.isEmpty()) return;
    const int row = rowOfRecord(data_, l.finding.table, l.key, l.finding.row);
    if (row < 0) {
        Summary->setText(QStringLiteral("The %1 is no longer in the tables.").arg(l.finding.record));
        return;
    }
    focusStagingRow(window_, data_, l.finding.table, row);
}

} // namespace vantrel::app
