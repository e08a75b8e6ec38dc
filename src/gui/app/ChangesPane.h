#pragma once
// What changed in the staging tables since a file was written: the records added, removed and changed in
// each section, with the changed fields, as the command line's diff finds them, comparing the document the
// tables make now with the file. Docked beside the grids as "Changes since the last export"; the window
// gives it the file last exported from the tables of its eMS database, or one the user chose. A double
// click on a record still in the tables focuses it on the "Arachne data preparation" page.
//
// The pane keeps itself current while it is shown: a change of a staging table compares again after
// kRecompareDelayMs without further changes. The tables are copied on the window's thread (a slice of rows
// per turn of its event loop, abandoned when they change meanwhile); building the document, reading the
// file and comparing run on a pool thread, so that editing goes on meanwhile. Each change counts a
// generation; a result for an older generation than the tables' is dropped, never shown as current. A
// record is found by its key values in the tables as they are when it is focused, never by a row number.
//
// Thread safety: every function on the window's thread; the pool thread reads only its own copy.

#include "diff/Diff.h"

#include <QDockWidget>
#include <QFutureWatcher>
#include <QTimer>

#include <atomic>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantrel {
class StagedTables;
class StagingData;
} // namespace vantrel

namespace vantrel::app {

class SnapshotBuilder;
class TMainForm;

inline constexpr int kRecompareDelayMs = 500;

class ChangesPane : public QDockWidget {
    Q_OBJECT
public:
    ChangesPane(TMainForm& window, StagingData& tables);
    ~ChangesPane() override; // stops a running comparison and waits for it

    // Compares the tables with `fileName` (an exchange document in `namespaceUri`) now and after each change
    // of the tables from now on.
    void compareWith(const QString& fileName, const QString& namespaceUri);
    // Compares again with the same file, at once.
    void compareAgain();
    QString file() const { return file_; }
    // How long after the last change of a table the pane compares again (kRecompareDelayMs at first).
    void setRecompareDelay(int ms) { recompare_.setInterval(ms); }
    // How many rows the copy of the tables takes between two turns of the window's event loop.
    void setSnapshotSlice(int rows) { snapshotSlice_ = rows; }

    bool isComparing() const;
    // Whether the list is the result for the tables as they are now.
    bool isCurrent() const { return shownGeneration_ == generation_; }
    // The result listed (empty before the first).
    const diff::DocumentDiff& shownDiff() const { return shown_; }

    QLabel* Summary;
    QPushButton* CompareAgain;
    // A line per record ("Section", "Record", "Change", "Fields"), with a line per changed field under it
    // ("Field", "Before", "After" in the columns "Fields", "Before", "After").
    QTreeWidget* ChangesList;

Q_SIGNALS:
    void resultShown();   // a comparison's result is listed
    void resultDropped(); // a comparison's result was for older tables and is not listed

private:
    struct Result {
        int generation = 0;
        diff::DocumentDiff diff;
        QString failure;
    };

    void tablesChanged();
    void startComparing();
    void continueSnapshot();
    void comparisonEnded();
    void showList();
    void showSummary();
    void focus(QTreeWidgetItem* item);

    TMainForm& window_;
    StagingData& data_;
    QString file_, namespace_;
    QTimer recompare_;
    int generation_ = 0;       // counts the changes of the tables and of the file compared with
    int shownGeneration_ = -1; // the generation the list is for; -1: none
    bool wanted_ = false;      // a comparison is wanted as soon as the running one ends
    // From the start of a comparison until its end is handled here: a future that has finished but whose
    // end is not handled yet must not be replaced, or its result would go unseen.
    bool inFlight_ = false;
    diff::DocumentDiff shown_;
    QString failure_; // why the last comparison failed; empty when it did not
    std::unique_ptr<SnapshotBuilder> snapshotting_;
    int snapshotGeneration_ = 0;
    int snapshotSlice_;
    std::shared_ptr<StagedTables> snapshot_; // the running comparison's tables, freed on this thread
    std::atomic<bool> stop_{false};
    QFutureWatcher<Result> running_;
};

} // namespace vantrel::app
