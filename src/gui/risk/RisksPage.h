#pragma once
// The main window's "Risks" page: the red-flag tests of the prepared (or imported) records with their
// counts, the findings of the chosen test in a data grid (every grid feature: sort, group, filter, find,
// export), and the charts that are pictures of the tests: Benford's law for the programme and a chosen
// project, the amounts per month, the expenses against the total cost per project, the shares of round
// amounts. The tests run on the window's worker thread (WorkRunner: progress and Cancel); a double click
// on a finding asks the window to focus its record. "Save report..." writes the page as a PDF (charts
// included), or the findings as CSV or an Excel workbook.
//
// Lives on the window's thread; the tests read the staging tables while the runner's modal progress keeps
// every editor away from them.

#include "risk/RiskTests.h"
#include "staging/StagingTable.h"

#include <QWidget>

#include <functional>

class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace vantrel {
class TVantrelData;
}
namespace vantrel::grid {
class DataGrid;
}
namespace vantrel::app {
class WorkRunner;
}

namespace vantrel::risk {

class RisksPage : public QWidget {
    Q_OBJECT
public:
    RisksPage(TVantrelData& tables, app::WorkRunner& work, QWidget* parent = nullptr);
    ~RisksPage() override;

    // Runs the tests on the worker thread and shows their report; false when the run was cancelled (the
    // page then keeps what it showed). Throws Error on a failure, for the window's guard.
    bool runTests(Source source);
    // The tables changed (a preparation or an import from `source`): the report shown is out of date, and
    // the window runs the tests again when the page is next shown.
    void markStale(Source source) {
        source_ = source;
        stale_ = true;
    }
    bool isStale() const { return stale_; }
    Source source() const { return source_; }

    // "Save report...": asks for the file and writes the PDF, or the findings as CSV or XLSX by the file's
    // suffix. Throws Error when the file cannot be written. (The window connects the buttons, inside its
    // error guard.)
    void saveReport();
    // What the page shows; empty before the first run.
    const Report& report() const { return report_; }

    // Writes the report as a PDF: the tests with their counts, each chart, then every finding. Throws
    // Error naming the file when it cannot be written; an existing file stays as it was then.
    void savePdf(const QString& path);

    // Asked with (table, row) of the record a double-clicked finding names: AExpenses or AProject.
    std::function<void(const QString& table, int row)> focusRecord;
    // Asked for the file to save the report to; empty: cancelled. Tests answer without a dialog.
    std::function<QString()> chooseReportFile;

    QPushButton* runButton;       // "RunRiskTests"
    QPushButton* saveButton;      // "SaveRiskReport"
    QTableWidget* testList;       // "RiskTestList": a row per test, then "All findings"
    grid::DataGrid* findingsGrid; // "RiskFindings"
    QTabWidget* charts;           // "RiskCharts"
    QComboBox* benfordScope;      // "BenfordScope": the programme or a project with enough amounts
    QLabel* summary;              // "RiskSummary"

private:
    void show(Report report);
    void showTest(int test); // -1: every test
    void showCharts();
    void showBenford();
    void focusFinding();

    TVantrelData& data_;
    app::WorkRunner& work_;
    Report report_;
    Source source_ = Source::Preparation;
    bool stale_ = false;
    std::vector<const Finding*> findings_; // by the "finding" field of the findings table
    StagingTable findingsTable_;
    QChartView *firstDigitsChart_, *firstTwoDigitsChart_, *monthsChart_, *spendingChart_, *roundChart_;
};

} // namespace vantrel::risk
