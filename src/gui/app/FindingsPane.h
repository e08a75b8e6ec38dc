#pragma once
// The findings of the check of the staging tables, in a pane docked beside the grids: one line per finding
// (severity, the record in words, the problem, what to do, the rule and the place in the file), a summary,
// and "Check again". A double click focuses the finding's record on the "Arachne data preparation" page.
//
// The pane keeps itself current while it is shown: a change of a staging table re-checks after
// kRecheckDelayMs without further changes, on a snapshot of the tables copied on the window's thread (a
// slice of rows per turn of its event loop, abandoned when the tables change meanwhile) and checked on a
// pool thread, so that editing goes on meanwhile. Each change counts a generation; a result
// for an older generation than the tables' is dropped. New tables (a preparation, an import) clear the
// list at once. A record is found again by its key values (recordKeyFields), never by a row number alone,
// so a finding never focuses another record. Neither the snapshot nor the check moves a cursor or switches
// a filter of a table.
//
// Thread safety: every function on the window's thread; the pool thread reads only its own snapshot.

#include "check/Check.h"
#include "staging/StagingTable.h"

#include <QDockWidget>
#include <QFutureWatcher>
#include <QTimer>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantrel {
class StagedTables;
class StagingData;
} // namespace vantrel

namespace vantrel::app {

class TMainForm;

inline constexpr int kRecheckDelayMs = 500;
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

class FindingsPane : public QDockWidget {
    Q_OBJECT
public:
    FindingsPane(TMainForm& window, StagingData& tables);
    ~FindingsPane() override; // stops a running check and waits for it

    // A finding as listed, with the key values of its record in the tables it was found in.
    struct Listed {
        check::Finding finding;
        QVariantList key;
    };

    // Checks a snapshot of the tables as they are now, at once.
    void checkAgain();
    // How long after the last change of a table the pane checks again (kRecheckDelayMs at first).
    void setRecheckDelay(int ms) { recheck_.setInterval(ms); }
    // How many rows the snapshot copies between two turns of the window's event loop.
    void setSnapshotSlice(int rows) { snapshotSlice_ = rows; }
    // Lists `findings` of a check of the live tables run by the caller (before an export), as a result for
    // the tables as they are now. Names their records.
    void showFindings(std::vector<check::Finding> findings);

    int errors() const { return errors_; }
    int warnings() const { return int(listed_.size()) - errors_; }
    bool isChecking() const { return snapshotting_ || inFlight_; }
    // Whether the list is the result for the tables as they are now.
    bool isCurrent() const { return shownGeneration_ == generation_; }

    QLabel* Summary;
    QPushButton* CheckAgain;
    QTreeWidget* FindingsList; // "Severity", "Record", "Problem", "What to do", "Rule", "Place in the file"

Q_SIGNALS:
    void resultShown();   // a check's result is listed
    void resultDropped(); // a check's result was for older tables and is not listed

private:
    struct Result {
        int generation = 0;
        std::vector<Listed> listed;
        QString failure;
    };

    void tablesChanged();
    void tablesReplaced();
    void startCheck();
    void continueSnapshot();
    void checkEnded();
    void showList(std::vector<Listed> listed);
    void showSummary();
    void focus(QTreeWidgetItem* item);

    TMainForm& window_;
    StagingData& data_;
    QTimer recheck_;
    int generation_ = 0;       // counts the changes of the tables
    int shownGeneration_ = -1; // the generation the list is for; -1: none
    bool wanted_ = false;      // a check is wanted as soon as the running one ends
    // From the start of a check until its end is handled here: a future that has finished but whose end is
    // not handled yet must not be replaced, or its result would go unseen.
    bool inFlight_ = false;
    int errors_ = 0;
    std::vector<Listed> listed_;
    std::unique_ptr<SnapshotBuilder> snapshotting_; // the copy being made; null when none
    int snapshotGeneration_ = 0;                    // the generation it copies
    int snapshotSlice_ = kSnapshotSliceRows;
    std::shared_ptr<StagedTables> snapshot_; // the running check's tables, freed on this thread
    std::atomic<bool> stop_{false};
    QFutureWatcher<Result> running_;
};

// The whole copy at once.
std::shared_ptr<StagedTables> snapshotOf(const StagingData& data);

} // namespace vantrel::app
