/*
 * Runs the staging check before an export and from the Program menu, and brings a finding's row
 * into view. reviewBeforeExport runs the check on the window's worker through checkOnWorker and
 * lists the result in the findings pane. It then asks the current reviewer, a replaceable function
 * kept in a function-local static, or reviewInPane while that function is empty. focusStagingRow
 * switches page and tab, makes a detail row's master row current, then the row itself, and focuses
 * the grid's view. showCheck leaves the checking to the pane.
 */
#include "app/CheckF.h"

#include "app/FindingsPane.h"
#include "app/MainF.h"
#include "app/WorkRunner.h"
#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/GridDeclaration.h"
#include "grid/GridView.h"

#include <QMessageBox>
#include <QTabWidget>

#include <optional>
#include <utility>

namespace vantrel::app {

namespace {

// Only an "s" is added: plural(1, "error") gives "1 error", plural(3, "error") gives "3 errors".
QString plural(int n, const char* word) {
    return QString::number(n) + u' ' + QLatin1String(word) + (n == 1 ? QString() : u"s"_qs);
}

} // namespace

void focusStagingRow(TMainForm& window, StagingData& data, const QString& table, int row) {
    StagingTable* t = data.table(table);
    // An unknown table or a row outside 0..recordCount()-1 does nothing.
    if (!t || row < 0 || row >= t->recordCount()) return;
    const TMainForm::GridPlace place = window.placeOf(*t);
    if (!place.grid) return;
    window.pages->setCurrentWidget(window.preparationPage);
    // Walks up from the grid through its parents and makes current each ancestor that is a page of
    // tablePages.
    for (QWidget* w = place.grid; w; w = w->parentWidget())
        if (window.tablePages->indexOf(w) >= 0) window.tablePages->setCurrentWidget(w);
    grid::DataGrid* shown = place.grid;
    if (place.detail) { // its master row first
        Dataset& master = *place.grid->dataset();
        // Master and detail keys are compared as text, so 5 and "5" match; the first master row
        // that matches becomes current, and with no match the master's current row stays as it
        // was.
        const QVariant key = t->valueAt(row, t->requireField(place.detail->detailField));
        const int keyField = master.requireField(place.detail->masterField);
        for (int m = 0; m < master.recordCount(); ++m)
            if (master.valueAt(m, keyField).toString() == key.toString()) {
                master.setCurrentRow(m);
                break;
            }
        shown = place.grid->detailGrid();
    }
    // The table's own row is set only after its master row.
    t->setCurrentRow(row);
    shown->view()->setFocus();
}

namespace {

// Shows the pane, which lists the findings; with errors, asks once whether to export anyway.
bool reviewInPane(TMainForm& window) {
    FindingsPane& pane = *window.findingsPane;
    pane.show();
    pane.raise();
    if (pane.errors() == 0) return true;
    return window.ask(
               QStringLiteral("The check found %1 and %2, listed under \"Findings\".\nExport anyway? No "
                              "goes back to mend them.")
                   .arg(plural(pane.errors(), "error"), plural(pane.warnings(), "warning")),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Empty until setFindingsReviewer gives it a function; while it is empty, reviewInPane answers.
FindingsReviewer& reviewer() {
    static FindingsReviewer current;
    return current;
}

} // namespace

FindingsReviewer setFindingsReviewer(FindingsReviewer next) {
    // The old reviewer comes back to the caller; passing an empty function empties the static,
    // which brings reviewInPane back.
    return std::exchange(reviewer(), std::move(next));
}

// The check of the staging tables on the window's worker thread; nothing when it was cancelled.
std::optional<std::vector<check::Finding>> checkOnWorker(TMainForm& window, const TVantrelData& data) {
    return window.work().run(QStringLiteral("Checking the Arachne data..."),
                             [&](WorkRunner::Job& job) { return check::checkStaging(data, job.progress()); });
}

ExportReview reviewBeforeExport(TMainForm& window, TVantrelData& data) {
    // With AHead closed, no check runs and the export goes on.
    if (!data.AHead.isOpen()) return ExportReview::Export; // nothing prepared or imported: the export says so
    const auto findings = checkOnWorker(window, data);
    if (!findings) return ExportReview::Cancelled;
    // The pane is updated even when nothing was found, so an older list never stays shown beside
    // an export.
    window.findingsPane->showFindings(*findings);
    if (findings->empty()) return ExportReview::Export;
    // Reached only with at least one finding; with warnings alone, reviewInPane returns true
    // without asking.
    const bool go = reviewer() ? reviewer()(window, data, *findings) : reviewInPane(window);
    return go ? ExportReview::Export : ExportReview::GoBack;
}

void showCheck(TMainForm& window) {
    FindingsPane& pane = *window.findingsPane;
    pane.show();
    pane.raise();
    pane.checkAgain();
}

} // namespace vantrel::app
