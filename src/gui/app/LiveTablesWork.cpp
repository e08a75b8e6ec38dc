/*
 * Copies the staging tables in slices and reruns a pane's work over the copy. A table signal
 * raises the generation and restarts the single-shot delay, whose timeout calls start(). start()
 * begins a SnapshotBuilder unless a run is in flight, a copy for this generation is already under
 * way, or the window's runner is busy. continueSnapshot re-posts itself with a zero timer until
 * the copy is whole, then runs the work on a pool thread. ended() shows or drops the result by
 * comparing generations, and starts again if asked meanwhile.
 */
#include "app/LiveTablesWork.h"

#include "app/WorkRunner.h"
#include "data/DataF.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace vantrel::app {

SnapshotBuilder::SnapshotBuilder(const StagingData& from)
    : from_(from), to_(std::make_shared<StagedTables>()) {}

SnapshotBuilder::~SnapshotBuilder() = default;

bool SnapshotBuilder::step(int rows) {
    // Reached through a const_cast because dataTables() is non-const; the builder only reads these
    // tables.
    const std::vector<StagingTable*> from = const_cast<StagingData&>(from_).dataTables();
    const std::vector<StagingTable*> to = to_->data().dataTables();
    while (table_ < from.size()) {
        const StagingTable& source = *from[table_];
        if (!appender_) {
            appender_.emplace(*to[table_]);
            text_.clear();
            for (int f = 0; f < source.fieldCount(); ++f)
                text_.push_back(cellTypeOf(source.fieldDef(f).type) == CellType::Text);
            // Copying starts at the last stored row and moves upward.
            row_ = source.storedRowCount() - 1;
        }
        // Each row goes in front of the one stored before it: from the last row up, the order stays. Texts
        // are copied as their own bytes, which stay valid while the row is built; no value stays none.
        for (; row_ >= 0; --row_) {
            // A finished slice returns with table_, row_ and appender_ intact, so the next step
            // resumes at the same row; for example, 50000 rows with a slice of 20000 take three
            // steps.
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
    // The notes and C are copied only once every table is whole.
    to_->data().preparedNotes = from_.preparedNotes;
    to_->data().C = from_.C;
    return true;
}

std::shared_ptr<StagedTables> snapshotOf(const StagingData& data) {
    SnapshotBuilder builder(data);
    // A slice of INT_MAX rows lets one step finish the copy.
    builder.step(std::numeric_limits<int>::max());
    return builder.result();
}

LiveTablesWork::LiveTablesWork(QDockWidget& pane, StagingData& tables, const WorkRunner& windowWork,
                               int delayMs)
    : pane_(pane), data_(tables), windowWork_(windowWork) {
    delay_.setSingleShot(true);
    delay_.setInterval(delayMs);
    connect(&delay_, &QTimer::timeout, this, &LiveTablesWork::start);
    connect(&running_, &QFutureWatcher<Show>::finished, this, &LiveTablesWork::ended);
    // Shown again after changes: the result catches up.
    connect(&pane_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // A pane shown again with an outdated result and nothing running waits the delay, then
        // runs.
        if (visible && !isCurrent() && !isRunning() && work_) delay_.start();
    });
    for (StagingTable* table : data_.dataTables()) {
        connect(table, &Dataset::dataChanged, this, [this] { tablesChanged(false); });
        connect(table, &Dataset::rowsInserted, this, [this] { tablesChanged(false); });
        connect(table, &Dataset::rowsRemoved, this, [this] { tablesChanged(false); });
        // A model reset counts as replaced tables; the other signals count as edits.
        connect(table, &Dataset::modelReset, this, [this] { tablesChanged(true); });
    }
}

LiveTablesWork::~LiveTablesWork() {
    stop_ = true;
    // Waiting keeps the pointers to snapshot_ and stop_ that the running work captured valid until
    // it returns.
    running_.waitForFinished();
}

void LiveTablesWork::runNow() {
    // Stopping the pending delay keeps it from starting a second run after this one.
    delay_.stop();
    start();
}

void LiveTablesWork::tablesChanged(bool replaced) {
    ++generation_;
    if (replaced) emit tablesReplaced();
    emit stateChanged();
    // Each change restarts the timer, so a burst of changes brings one run, the delay after the
    // last change.
    if (pane_.isVisible() && work_) delay_.start();
}

void LiveTablesWork::start() {
    if (!work_) return;
    // While a run is in flight, the request is only recorded; ended() starts it.
    if (inFlight_) {
        wanted_ = true;
        return;
    }
    if (snapshotting_ && snapshotGeneration_ == generation_) return; // the copy of these tables goes on
    // Retries after the delay while the window's runner is busy.
    if (windowWork_.isBusy()) return delay_.start();
    wanted_ = false;
    snapshotting_ = std::make_unique<SnapshotBuilder>(data_);
    snapshotGeneration_ = generation_;
    emit stateChanged();
    continueSnapshot();
}

void LiveTablesWork::continueSnapshot() {
    if (!snapshotting_) return;
    // A change during the copy abandons it; that change has already restarted the delay if the
    // pane is shown.
    if (snapshotGeneration_ != generation_) {
        snapshotting_.reset();
        return;
    }
    if (!snapshotting_->step(snapshotSlice_)) {
        // The zero timer lets the event loop run between slices.
        QTimer::singleShot(0, this, &LiveTablesWork::continueSnapshot);
        return;
    }
    snapshot_ = snapshotting_->result();
    snapshotting_.reset();
    inFlight_ = true;
    // work_ is captured by value, so a later setWork does not affect this run; the copy and the
    // stop flag are captured by pointer.
    running_.setFuture(QtConcurrent::run(
        [work = work_, copy = &snapshot_->data(), stop = &stop_] { return work(*copy, *stop); }));
}

void LiveTablesWork::ended() {
    const Show show = running_.result();
    inFlight_ = false;
    // The copy is freed here, on the window's thread, after the work is done with it.
    snapshot_.reset();
    if (snapshotGeneration_ != generation_)
        emit resultDropped();
    else
        show();
    // A request that came in while the run was in flight starts a new run now.
    if (wanted_) start();
}

LivePaneBody buildLivePaneBody(QDockWidget& pane, const QString& againCaption, const char* againName,
                               const char* listName, const QStringList& columns,
                               std::initializer_list<std::pair<int, int>> widths) {
    auto* body = new QWidget(&pane);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 4);
    auto* top = new QHBoxLayout;
    LivePaneBody parts{new QLabel(body), new QPushButton(againCaption, body), new QTreeWidget(body)};
    parts.summary->setObjectName(QStringLiteral("Summary"));
    parts.again->setObjectName(QLatin1String(againName));
    top->addWidget(parts.summary, 1);
    top->addWidget(parts.again);
    layout->addLayout(top);
    parts.list->setObjectName(QLatin1String(listName));
    parts.list->setUniformRowHeights(true);
    parts.list->setHeaderLabels(columns);
    for (const auto& [column, width] : widths)
        parts.list->header()->resizeSection(column, width);
    layout->addWidget(parts.list);
    pane.setWidget(body);
    return parts;
}

} // namespace vantrel::app
