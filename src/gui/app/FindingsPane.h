#pragma once
// The findings of the check of the staging tables, in a pane docked beside the grids: one line per finding
// (severity, the record in words, the problem, what to do, the rule and the place in the file), a summary,
// and "Check again". A double click focuses the finding's record on the "Arachne data preparation" page.
//
// The pane keeps itself current while it is shown (app/LiveTablesWork.h): a change of a staging table
// re-checks after kRecheckDelayMs without further changes, on a copy of the tables, on a pool thread; a
// result for older tables is dropped. New tables (a preparation, an import) clear the list at once. A
// record is found again by its key values (recordKeyFields), never by a row number alone, so a finding
// never focuses another record.
//
// Thread safety: every function on the window's thread; the pool thread reads only its own snapshot.

#include "app/LiveTablesWork.h"
#include "check/Check.h"

#include <QDockWidget>
#include <QVariantList>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantrel {
class StagingData;
}

namespace vantrel::app {

class TMainForm;

inline constexpr int kRecheckDelayMs = 500;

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
    void setRecheckDelay(int ms) { live_.setDelay(ms); }
    // How many rows the snapshot copies between two turns of the window's event loop.
    void setSnapshotSlice(int rows) { live_.setSnapshotSlice(rows); }
    // Lists `findings` of a check of the live tables run by the caller (before an export), as a result for
    // the tables as they are now. Names their records.
    void showFindings(std::vector<check::Finding> findings);

    int errors() const { return errors_; }
    int warnings() const { return int(listed_.size()) - errors_; }
    bool isChecking() const { return live_.isRunning(); }
    // Whether the list is the result for the tables as they are now.
    bool isCurrent() const { return live_.isCurrent(); }

    QLabel* Summary;
    QPushButton* CheckAgain;
    QTreeWidget* FindingsList; // "Severity", "Record", "Problem", "What to do", "Rule", "Place in the file"

Q_SIGNALS:
    void resultShown();   // a check's result is listed
    void resultDropped(); // a check's result was for older tables and is not listed

private:
    // The check of `copy`, on a pool thread; reads no member.
    LiveTablesWork::Show check(const StagingData& copy, const std::atomic<bool>& stop);
    void showList(std::vector<Listed> listed);
    void showSummary();
    void focus(QTreeWidgetItem* item);

    TMainForm& window_;
    StagingData& data_;
    int errors_ = 0;
    std::vector<Listed> listed_;
    LiveTablesWork live_;
};

} // namespace vantrel::app
