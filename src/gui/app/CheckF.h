#pragma once
// The check of the staging tables (check/Check.h) in the window: before an export, and from the Program
// menu's "Check". The findings are listed in the window's findings pane (app/FindingsPane.h), docked beside
// the grids; a double click on one focuses its record's row in its grid.

#include "check/Check.h"

#include <QString>

#include <functional>
#include <vector>

namespace vantrel {
class StagingData;
class TVantrelData;
} // namespace vantrel

namespace vantrel::app {

class TMainForm;

// Makes the staging row `row` of `table` (AProject, AExpenses, ...) the current row of its table and
// shows it in its grid: the page, the tab, and for a detail row (partner, role) its master row first.
void focusStagingRow(TMainForm& window, StagingData& data, const QString& table, int row);

// Runs the check on the staging tables before an export, on the window's worker thread. Export: nothing
// prepared yet (the export reports that), no findings, or the reviewer said so; GoBack: the reviewer
// said so; Cancelled: the check was cancelled in its progress dialog. The standard reviewer lists the
// findings in the findings pane and, when there are errors, asks once "Export anyway?" naming the counts.
enum class ExportReview { Export, GoBack, Cancelled };
ExportReview reviewBeforeExport(TMainForm& window, TVantrelData& data);

// Replaces the reviewer of findings before an export (tests answer without the question); an empty
// function restores the standard one. Returns the previous one.
using FindingsReviewer = std::function<bool(TMainForm&, TVantrelData&, const std::vector<check::Finding>&)>;
FindingsReviewer setFindingsReviewer(FindingsReviewer reviewer);

// The Program menu's "Check": shows the findings pane and checks the tables again.
void showCheck(TMainForm& window);

inline const QString kCheckNothingFound = QStringLiteral("The check found nothing to report.");

} // namespace vantrel::app
