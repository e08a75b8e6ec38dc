#pragma once
// The findings of the consistency check of the staging tables (check/Check.h), as the window shows them:
// one line per finding (severity, rule, the record's path, the message). A double click focuses the
// record's row in its grid on the "Arachne data preparation" page. Before an export the dialog offers
// "Export anyway" (accept) or "Go back" (reject, nothing is written); from the Program menu's "Check" it
// only lists and is closed with "Close".

#include "check/Check.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantrel {
class TVantrelData;
}

namespace vantrel::app {

class TMainForm;

class TCheckForm : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { BeforeExport, Review };

    TCheckForm(const std::vector<check::Finding>& findings, Purpose purpose, QWidget* parent = nullptr);

    // Called with a finding's staging table and row on a double click.
    std::function<void(const QString& table, int row)> focusRow;

    QLabel* Summary;
    QTreeWidget* FindingsList; // columns "Severity", "Rule", "Record", "Message"
    QPushButton* ExportAnyway; // BeforeExport only
    QPushButton* GoBack;       // BeforeExport only
    QPushButton* CloseButton;  // Review only

private:
    void FindingsListDblClick(QTreeWidgetItem* item);
};

// Makes the staging row `row` of `table` (AProject, AExpenses, ...) the current row of its table and
// shows it in its grid: the page, the tab, and for a detail row (partner, role) its master row first.
void focusStagingRow(TMainForm& window, TVantrelData& data, const QString& table, int row);

// Runs the check on the staging tables before an export, on the window's worker thread. Export: nothing
// prepared yet (the export reports that), no findings, or the reviewer said so; GoBack: the reviewer
// said so; Cancelled: the check was cancelled in its progress dialog. The standard reviewer is a modal
// TCheckForm ("Export anyway" or "Go back").
enum class ExportReview { Export, GoBack, Cancelled };
ExportReview reviewBeforeExport(TMainForm& window, TVantrelData& data);

// Replaces the reviewer of findings before an export (tests answer without a modal dialog); an empty
// function restores the dialog. Returns the previous one.
using FindingsReviewer = std::function<bool(TMainForm&, TVantrelData&, const std::vector<check::Finding>&)>;
FindingsReviewer setFindingsReviewer(FindingsReviewer reviewer);

// The Program menu's "Check": runs the check on the window's worker thread and shows the findings in a
// TCheckForm beside the window (or says there are none through `showInformation`).
void showCheck(TMainForm& window, TVantrelData& data,
               const std::function<void(const QString&)>& showInformation);

inline const QString kCheckNothingFound = QStringLiteral("The check found nothing to report.");

} // namespace vantrel::app
