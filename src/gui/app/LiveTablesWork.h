#pragma once
// Work over the staging tables that a pane keeps current while it is shown (the check's findings, the
// changes since a file): a change of a table runs the work again after a delay without further changes.
// The tables are copied on the window's thread, a slice of rows per turn of its event loop (a change
// meanwhile abandons the copy, the change bringing a run of its own); the work runs on a pool thread over
// that copy, so that editing goes on meanwhile. Each change counts a generation; a result for an older
// generation than the tables' is dropped, never shown. Neither the copy nor the work moves a cursor or
// switches a filter of a table. While the window's long work runs, which reads or replaces the tables, a
// run waits: that work's end brings a change.
//
// Thread safety: every function on the window's thread; the work, on a pool thread, reads only its own
// copy, which is freed on the window's thread.

#include "staging/StagingTable.h"

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDockWidget;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vantrel {
class StagedTables;
class StagingData;
} // namespace vantrel

namespace vantrel::app {

class WorkRunner;

inline constexpr int kSnapshotSliceRows = 20000;

// A copy of data's eight tables and prepared notes, made a slice of rows at a time on the window's thread,
// reading by position: cursors and filters stay as they are. The tables must not change while it is made.
class SnapshotBuilder {
public:
    explicit SnapshotBuilder(const StagingData& from);
    ~SnapshotBuilder();
    // Copies at most `rows` more rows; true when the copy is whole.
    bool step(int rows);
    // The copy, once step() returned true.
    std::shared_ptr<StagedTables> result() const { return to_; }

private:
    const StagingData& from_;
    std::shared_ptr<StagedTables> to_;
    size_t table_ = 0;
    int row_ = -1;
    std::optional<StagingTable::Appender> appender_;
    std::vector<bool> text_;
    std::string buffer_;
};

// The whole copy at once.
std::shared_ptr<StagedTables> snapshotOf(const StagingData& data);

class LiveTablesWork : public QObject {
    Q_OBJECT
public:
    // How the pane shows a result; called on the window's thread, only while the result is for the tables
    // as they are.
    using Show = std::function<void()>;
    // The work, on a pool thread: reads only `copy`, stops early once `stop` is true, catches its own
    // failures and returns how to show its result (or its failure).
    using Work = std::function<Show(const StagingData& copy, const std::atomic<bool>& stop)>;

    // Follows the changes of `tables` for `pane`, which runs again only while it is shown. `windowWork` is
    // the window's runner of long work.
    LiveTablesWork(QDockWidget& pane, StagingData& tables, const WorkRunner& windowWork, int delayMs);
    ~LiveTablesWork() override; // stops a running work and waits for it

    // The work of the runs from now on; a running one keeps its own, with what it captured. Nothing runs
    // while there is none.
    void setWork(Work work) { work_ = std::move(work); }
    // How long after the last change of a table the work runs again.
    void setDelay(int ms) { delay_.setInterval(ms); }
    // How many rows the copy takes between two turns of the window's event loop.
    void setSnapshotSlice(int rows) { snapshotSlice_ = rows; }

    // Runs on a copy of the tables as they are now, at once.
    void runNow();
    // Counts a change of what the work reads besides the tables (the file compared with): a result of a
    // run started before is dropped.
    void countChange() { ++generation_; }

    // Copying or working.
    bool isRunning() const { return snapshotting_ || inFlight_; }
    // Waiting for the delay after a change to pass.
    bool isWaiting() const { return delay_.isActive(); }
    // Whether a result is shown, and whether it is the result for the tables as they are now.
    bool hasResult() const { return shownGeneration_ >= 0; }
    bool isCurrent() const { return shownGeneration_ == generation_; }
    // The result the pane shows now is for the tables as they are (a run's result, or one the pane made).
    void markCurrent() { shownGeneration_ = generation_; }
    // The pane shows no result.
    void forgetResult() { shownGeneration_ = -1; }

Q_SIGNALS:
    void stateChanged();   // a change was counted, or a copy started: the pane's summary may read otherwise
    void tablesReplaced(); // new tables (a preparation, an import): rows the pane points at may be others
    void resultDropped();  // a run's result was for older tables and is not shown

private:
    void tablesChanged(bool replaced);
    void start();
    void continueSnapshot();
    void ended();

    QDockWidget& pane_;
    StagingData& data_;
    const WorkRunner& windowWork_;
    Work work_;
    QTimer delay_;
    int generation_ = 0;       // counts the changes of the tables (and of what else the work reads)
    int shownGeneration_ = -1; // the generation the pane's result is for; -1: none
    bool wanted_ = false;      // a run is wanted as soon as the running one ends
    // From the start of a run until its end is handled here: a future that has finished but whose end is
    // not handled yet must not be replaced, or its result would go unseen.
    bool inFlight_ = false;
    std::unique_ptr<SnapshotBuilder> snapshotting_; // the copy being made; null when none
    int snapshotGeneration_ = 0;                    // the generation the copy, and the run over it, is for
    int snapshotSlice_ = kSnapshotSliceRows;
    std::shared_ptr<StagedTables> snapshot_; // the running work's copy
    std::atomic<bool> stop_{false};
    QFutureWatcher<Show> running_;
};

// The body of a pane over such work: a summary and a button that runs it now above the list of its result,
// with the object names "Summary", `againName` and `listName` and the list's first column widths (column,
// width).
struct LivePaneBody {
    QLabel* summary;
    QPushButton* again;
    QTreeWidget* list;
};
LivePaneBody buildLivePaneBody(QDockWidget& pane, const QString& againCaption, const char* againName,
                               const char* listName, const QStringList& columns,
                               std::initializer_list<std::pair<int, int>> widths);

} // namespace vantrel::app
