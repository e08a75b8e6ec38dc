#pragma once
// What changed in the staging tables since a file was written: the records added, removed and changed in
// each section, with the changed fields, as the command line's diff finds them, comparing the document the
// tables make now with the file. Docked beside the grids as "Changes since the last export"; the window
// gives it the file last exported from the tables of its eMS database, or one the user chose. A double
// click on a record still in the tables focuses it on the "Arachne data preparation" page.
//
// The pane keeps itself current while it is shown (app/LiveTablesWork.h): a change of a staging table
// compares again after kRecompareDelayMs without further changes, on a copy of the tables; building the
// document, reading the file and comparing run on a pool thread. A result for older tables, or for another
// file, is dropped, never shown as current. A record is found by its key values in the tables as they are
// when it is focused, never by a row number.
//
// Thread safety: every function on the window's thread; the pool thread reads only its own copy.

#include "app/LiveTablesWork.h"
#include "diff/Diff.h"

#include <QDockWidget>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantrel {
class StagingData;
}

namespace vantrel::app {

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
    void setRecompareDelay(int ms) { live_.setDelay(ms); }
    // How many rows the copy of the tables takes between two turns of the window's event loop.
    void setSnapshotSlice(int rows) { live_.setSnapshotSlice(rows); }

    bool isComparing() const { return live_.isRunning(); }
    // Whether the list is the result for the tables as they are now.
    bool isCurrent() const { return live_.isCurrent(); }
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
    // The comparison of `copy` with `file`, on a pool thread; reads no member.
    LiveTablesWork::Show compare(const StagingData& copy, const std::atomic<bool>& stop, const QString& file,
                                 const QString& namespaceUri);
    void showList();
    void showSummary();
    void focus(QTreeWidgetItem* item);

    TMainForm& window_;
    StagingData& data_;
    QString file_, namespace_;
    diff::DocumentDiff shown_;
    QString failure_; // why the last comparison failed; empty when it did not
    LiveTablesWork live_;
};

} // namespace vantrel::app
