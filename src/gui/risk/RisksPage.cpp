/*
 * Shows the results of the red-flag tests: a list of tests with their finding counts, a read-only
 * grid of findings and Benford, monthly, spending and round-amount charts, with a report saved as
 * PDF, CSV or Excel. runTests runs runRiskTests on the WorkRunner and passes the Report to show,
 * which fills the list and calls showTest and showCharts. showTest copies findings into the
 * in-memory findingsTable_ that the grid displays, storing each finding's position in findings_.
 * focusFinding uses that position to map a grid row back to its Finding. findings_ holds pointers
 * into report_, so it has to be rebuilt whenever report_ is replaced, as show does.
 */
#include "risk/RisksPage.h"

#include "Error.h"
#include "app/WorkRunner.h"
#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/GridDeclaration.h"
#include "grid/GridExport.h"
#include "grid/GridSnapshot.h"
#include "grid/GridView.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace vantrel::risk {

namespace {

constexpr int kMostProjectsCharted = 30; // the projects with the largest spending, when there are more

// The columns of the in-memory findings table. The integer "finding" holds the position in
// findings_ and is not declared as a grid column, so it stays hidden.
std::vector<FieldDef> findingFields() {
    return {{u"test"_qs, FieldType::Text, 40},
            {u"project"_qs, FieldType::Text, 20},
            {u"expenses"_qs, FieldType::UnicodeText, 1000},
            {u"record"_qs, FieldType::UnicodeText, 1000},
            {u"message"_qs, FieldType::UnicodeText, 100000}, // wider than any message a test writes
            {u"finding"_qs, FieldType::Integer, 0}};
}

// A cell or a report line names this many expense ids at most, then how many more.
constexpr size_t kIdsShown = 50;

// Each view starts with an empty chart. drawBars later replaces its content, and savePdf resizes
// and renders the views.
QChartView* chartView(const char* name, QWidget* parent) {
    auto* view = new QChartView(new QChart, parent);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(160, 100);
    return view;
}

// A chart of categories with bar sets and optional line series over them (a line's points sit on the
// categories, in order); the previous content of the chart goes.
void drawBars(QChartView* view, const QString& title, const QStringList& categories,
              const std::vector<std::pair<QString, QList<qreal>>>& bars,
              const std::vector<std::pair<QString, QList<qreal>>>& lines = {}) {
    // Old series and axes are removed first, so a redraw never stacks a second pair of axes on the
    // chart.
    QChart* chart = view->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    chart->setTitle(title);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    qreal top = 0;
    auto* series = new QBarSeries;
    for (const auto& [name, values] : bars) {
        auto* set = new QBarSet(name);
        set->append(values);
        for (const qreal v : values)
            top = std::max(top, v);
        series->append(set);
    }
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    for (const auto& [name, values] : lines) {
        auto* line = new QLineSeries;
        line->setName(name);
        // A point's x is its index, and on a category axis that puts values[0] on categories[0],
        // values[1] on categories[1], and so on.
        for (qsizetype i = 0; i < values.size(); ++i) {
            line->append(qreal(i), values[i]);
            top = std::max(top, values[i]);
        }
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    // top is the largest value across the bars and lines, and the axis reaches 10% above it. A
    // highest value of 250 gives a range of 0 to 275, and no data or all zeros gives 0 to 1.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
}

void drawConformity(QChartView* view, const QString& scope, const Conformity* c) {
    // A null conformity, which showBenford passes for a scope index out of range, leaves the chart
    // blank.
    if (!c) {
        drawBars(view, QString(), {}, {});
        return;
    }
    QStringList digits;
    QList<qreal> observed, expected;
    for (size_t i = 0; i < c->digits.size(); ++i) {
        digits << QString::number(c->digits[i]);
        // Shares are scaled to percent, so 0.301 becomes 30.1.
        observed << c->observed[i] * 100;
        expected << c->expected[i] * 100;
    }
    const QString what = c->test == DigitTest::First ? u"First digits"_qs : u"First two digits"_qs;
    // The title names the test, the scope, the amount count, the band and the MAD to four
    // decimals.
    drawBars(view,
             QStringLiteral("%1 of %2 (%3 amounts): %4, MAD %5")
                 .arg(what, scope)
                 .arg(c->amounts)
                 .arg(c->band)
                 .arg(c->mad, 0, 'f', 4),
             digits, {{u"Observed (%)"_qs, observed}}, {{u"Benford's law (%)"_qs, expected}});
}

} // namespace

RisksPage::RisksPage(TVantrelData& tables, app::WorkRunner& work, QWidget* parent)
    : QWidget(parent), data_(tables), work_(work), findingsTable_(u"RiskFindings"_qs, findingFields(), this) {
    setObjectName(u"RisksPage"_qs);
    // The findings table is opened before the grid that shows it is built.
    findingsTable_.open();

    runButton = new QPushButton(u"&Run the tests"_qs, this);
    runButton->setObjectName(u"RunRiskTests"_qs);
    runButton->setToolTip(u"Run the red-flag tests on the records of \"Arachne data preparation\""_qs);
    saveButton = new QPushButton(u"&Save report..."_qs, this);
    saveButton->setObjectName(u"SaveRiskReport"_qs);
    // Save stays disabled until show has a report to write.
    saveButton->setEnabled(false);
    summary =
        new QLabel(u"The tests run after each preparation or import, or with \"Run the tests\"."_qs, this);
    summary->setObjectName(u"RiskSummary"_qs);
    auto* bar = new QHBoxLayout;
    bar->addWidget(runButton);
    bar->addWidget(saveButton);
    bar->addWidget(summary, 1);

    testList = new QTableWidget(0, 3, this);
    testList->setObjectName(u"RiskTestList"_qs);
    testList->setHorizontalHeaderLabels({u"Test"_qs, u"Name"_qs, u"Findings"_qs});
    testList->setSelectionBehavior(QAbstractItemView::SelectRows);
    testList->setSelectionMode(QAbstractItemView::SingleSelection);
    testList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    testList->verticalHeader()->hide();
    testList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    testList->setMinimumHeight(60);

    grid::GridDeclaration declaration;
    declaration.dataset = &findingsTable_;
    // Findings are only shown and never edited through the grid.
    declaration.readOnly = true;
    declaration.columns = {grid::GridColumn(u"test"_qs, 150), grid::GridColumn(u"project"_qs, 90),
                           grid::GridColumn(u"message"_qs, 520), grid::GridColumn(u"expenses"_qs, 160),
                           grid::GridColumn(u"record"_qs, 320)};
    // Only the last column, record, gets an explicit caption; the others keep whatever GridColumn
    // gives them.
    declaration.columns.back().caption = u"Record"_qs;
    findingsGrid = new grid::DataGrid(declaration, this);
    findingsGrid->setObjectName(u"RiskFindings"_qs);

    charts = new QTabWidget(this);
    charts->setObjectName(u"RiskCharts"_qs);
    auto* benfordPage = new QWidget(charts);
    benfordScope = new QComboBox(benfordPage);
    benfordScope->setObjectName(u"BenfordScope"_qs);
    firstDigitsChart_ = chartView("FirstDigitsChart", benfordPage);
    firstTwoDigitsChart_ = chartView("FirstTwoDigitsChart", benfordPage);
    auto* benfordLayout = new QVBoxLayout(benfordPage);
    benfordLayout->addWidget(benfordScope);
    benfordLayout->addWidget(firstDigitsChart_, 1);
    benfordLayout->addWidget(firstTwoDigitsChart_, 1);
    charts->addTab(benfordPage, u"Benford's law"_qs);
    monthsChart_ = chartView("AmountsPerMonthChart", charts);
    charts->addTab(monthsChart_, u"Amounts per month"_qs);
    spendingChart_ = chartView("SpendingChart", charts);
    charts->addTab(spendingChart_, u"Expenses and total cost"_qs);
    roundChart_ = chartView("RoundAmountsChart", charts);
    charts->addTab(roundChart_, u"Round amounts"_qs);

    auto* left = new QSplitter(Qt::Vertical, this);
    left->addWidget(testList);
    left->addWidget(findingsGrid);
    left->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(charts);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    // The extra "All findings" row lies past the outcomes, so its index maps to -1, which showTest
    // takes as every test.
    connect(testList, &QTableWidget::currentCellChanged, this,
            [this](int row) { showTest(row < static_cast<int>(report_.outcomes.size()) ? row : -1); });
    // A change of scope redraws both Benford charts for the newly chosen scope.
    connect(benfordScope, &QComboBox::currentIndexChanged, this, &RisksPage::showBenford);
    // A double-click acts on the current row of the findings table, which the grid shows.
    connect(findingsGrid->view(), &QAbstractItemView::doubleClicked, this, &RisksPage::focusFinding);
}

// The grid goes before the findings table it shows, which as a member would go first.
RisksPage::~RisksPage() {
    // Deleting the grid in the destructor body runs before any member is destroyed, and a deleted
    // QObject leaves its parent's children, so Qt's later cleanup does not reach it again.
    delete findingsGrid;
}

// source_ is recorded before the run, whatever its outcome. stale_ is cleared and the report
// replaced only when run returns a result; an empty result returns false and leaves the previous
// report on screen.
bool RisksPage::runTests(Source source) {
    source_ = source;
    auto done = work_.run(u"Running the red-flag tests..."_qs, [&](app::WorkRunner::Job& job) {
        return runRiskTests(data_, source, {}, job.progress());
    });
    if (!done) return false;
    stale_ = false;
    show(std::move(*done));
    return true;
}

void RisksPage::show(Report report) {
    report_ = std::move(report);
    // The list is rebuilt from scratch. Each test gets its title, with what it finds and why in a
    // tooltip, its name, and its finding count or "not run" with the reason as the tooltip.
    testList->setRowCount(0);
    for (const Outcome& o : report_.outcomes) {
        const int row = testList->rowCount();
        testList->insertRow(row);
        auto* title = new QTableWidgetItem(QLatin1String(o.test->title));
        title->setToolTip(QLatin1String(o.test->finds) + u"\n\n"_qs + QLatin1String(o.test->why));
        testList->setItem(row, 0, title);
        testList->setItem(row, 1, new QTableWidgetItem(QLatin1String(o.test->name)));
        auto* count =
            new QTableWidgetItem(o.notRun.isEmpty() ? QString::number(o.findings.size()) : u"not run"_qs);
        if (!o.notRun.isEmpty()) count->setToolTip(o.notRun);
        testList->setItem(row, 2, count);
    }
    const int all = testList->rowCount();
    // A last row totals report_.flagged() and is made current, so the grid starts with every
    // finding.
    testList->insertRow(all);
    testList->setItem(all, 0, new QTableWidgetItem(u"All findings"_qs));
    testList->setItem(all, 1, new QTableWidgetItem(QString()));
    testList->setItem(all, 2, new QTableWidgetItem(QString::number(report_.flagged())));
    summary->setText(
        report_.flagged() == 0
            ? u"No test flagged anything."_qs
            : QStringLiteral("%1 findings; choose a test to see its findings, double-click one to see "
                             "its record.")
                  .arg(report_.flagged()));
    saveButton->setEnabled(true);
    testList->setCurrentCell(all, 0);
    // The explicit call fills the grid even when making the cell current emits no change.
    showTest(-1);
    showCharts();
}

// test is an index into report_.outcomes, or negative for all tests.
void RisksPage::showTest(int test) {
    // The table and findings_ are both cleared first, so the positions stored in the table match
    // the findings_ built in this call.
    findingsTable_.empty();
    findings_.clear();
    for (size_t t = 0; t < report_.outcomes.size(); ++t)
        if (test < 0 || static_cast<int>(t) == test)
            for (const Finding& f : report_.outcomes[t].findings)
                findings_.push_back(&f);
    // A row goes in front of the current one, which it then becomes: the last finding first keeps the
    // report's order.
    for (size_t i = findings_.size(); i-- > 0;) {
        // The countdown i-- > 0 goes from size-1 to 0 without the unsigned index wrapping, and
        // with no findings the body never runs.
        const Finding& f = *findings_[i];
        findingsTable_.insert();
        findingsTable_.setValue(u"test"_qs, f.test);
        findingsTable_.setValue(u"project"_qs, f.project);
        findingsTable_.setValue(u"expenses"_qs, expenseIdText(f, kIdsShown));
        findingsTable_.setValue(u"record"_qs, recordText(data_, f));
        findingsTable_.setValue(u"message"_qs, f.message);
        // With three findings the rows go in as 2, 1 and 0, each in front of the last, so the top
        // row holds 0 and maps to findings_[0].
        findingsTable_.setValue(u"finding"_qs, static_cast<int>(i));
        findingsTable_.post();
    }
    // The first row, which is the first finding, becomes current when there is any.
    if (findingsTable_.recordCount() > 0) findingsTable_.setCurrentRow(0);
}

void RisksPage::focusFinding() {
    const int row = findingsTable_.currentRow();
    // Nothing happens without a focusRecord callback or a current row. The stored position is
    // checked against findings_ before use.
    if (row < 0 || !focusRecord) return;
    const int index = findingsTable_.integerAt(row, findingsTable_.requireField(u"finding"_qs));
    if (index < 0 || index >= static_cast<int>(findings_.size())) return;
    const Finding& f = *findings_[static_cast<size_t>(index)];
    // A finding with expense rows goes to the first of them in AExpenses; otherwise it goes to its
    // project row in AProject when projectRow is not negative.
    if (!f.expenseRows.empty())
        focusRecord(u"AExpenses"_qs, f.expenseRows.front());
    else if (f.projectRow >= 0)
        focusRecord(u"AProject"_qs, f.projectRow);
}

void RisksPage::showCharts() {
    {
        // The blocker stops clear and addItem from calling showBenford on each change. showBenford
        // is called once, after the block ends.
        const QSignalBlocker quiet(benfordScope);
        benfordScope->clear();
        for (const auto& [scope, conformity] : report_.firstDigits)
            benfordScope->addItem(scope);
    }
    showBenford();

    QStringList months;
    QList<qreal> amounts;
    for (const auto& [month, amount] : report_.amountsPerMonth) {
        months << month;
        amounts << amount;
    }
    drawBars(monthsChart_, u"Invoiced amounts per month (EUR)"_qs, months, {{u"Amounts"_qs, amounts}});

    std::vector<const ProjectFigures*> projects;
    for (const ProjectFigures& p : report_.projects)
        projects.push_back(&p);
    // Projects are sorted by spending, largest first, and stable_sort keeps the report's order
    // among equal amounts. Only the first kMostProjectsCharted are kept.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const ProjectFigures* a, const ProjectFigures* b) { return a->spent > b->spent; });
    if (projects.size() > size_t(kMostProjectsCharted)) projects.resize(kMostProjectsCharted);
    QStringList names;
    QList<qreal> spent, total, round100, round1000, programme100;
    for (const ProjectFigures* p : projects) {
        names << p->project;
        spent << p->spent;
        // A NaN total cost is drawn as a bar of 0.
        total << (std::isnan(p->totalCost) ? 0.0 : p->totalCost);
        round100 << p->roundShare100 * 100;
        round1000 << p->roundShare1000 * 100;
        // The programme-wide share is repeated for every project, so its line runs flat across the
        // categories.
        programme100 << report_.roundShare100 * 100;
    }
    // The title says which projects are shown only when some were dropped; 45 projects give " (the
    // 30 largest)".
    const QString which = report_.projects.size() > size_t(kMostProjectsCharted)
                              ? QStringLiteral(" (the %1 largest)").arg(kMostProjectsCharted)
                              : QString();
    drawBars(spendingChart_, u"Expenses against total cost per project"_qs + which + u" (EUR)"_qs, names,
             {{u"Expenses"_qs, spent}, {u"Total cost"_qs, total}});
    drawBars(roundChart_, u"Round amounts per project"_qs + which + u" (%)"_qs, names,
             {{u"Multiples of 100"_qs, round100}, {u"Multiples of 1,000"_qs, round1000}},
             {{u"Programme, multiples of 100"_qs, programme100}});
}

void RisksPage::showBenford() {
    // The combo box lists the scopes of firstDigits, and the same index is used for
    // firstTwoDigits. An index out of range, or -1 when the box is empty, blanks that chart.
    const int i = benfordScope->currentIndex();
    const auto at = [&](const auto& results) -> const Conformity* {
        return i >= 0 && i < static_cast<int>(results.size()) ? &results[static_cast<size_t>(i)].second
                                                              : nullptr;
    };
    const QString scope = benfordScope->currentText();
    drawConformity(firstDigitsChart_, scope, at(report_.firstDigits));
    drawConformity(firstTwoDigitsChart_, scope, at(report_.firstTwoDigits));
}

void RisksPage::saveReport() {
    // chooseReportFile, when set, is used in place of the file dialog. An empty path saves
    // nothing.
    QString path =
        chooseReportFile
            ? chooseReportFile()
            : QFileDialog::getSaveFileName(
                  this, u"Save the risk report"_qs,
                  u"Vantrel_risks_"_qs + QDate::currentDate().toString(Qt::ISODate) + u".pdf"_qs,
                  u"PDF report (*.pdf);;Findings as CSV (*.csv);;Findings as Excel workbook (*.xlsx)"_qs);
    if (path.isEmpty()) return;
    // The suffix picks the format regardless of case. .csv and .xlsx write the findings the grid
    // currently shows, and any other suffix writes the PDF.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv")
        grid::writeCsv(grid::snapshotOf(*findingsGrid), path);
    else if (suffix == u"xlsx")
        grid::writeXlsx(grid::snapshotOf(*findingsGrid), path);
    else
        savePdf(path);
    summary->setText(QStringLiteral("Saved to %1").arg(QFileInfo(path).absoluteFilePath()));
}

void RisksPage::savePdf(const QString& path) {
    // Everything is painted into the QSaveFile that saveWhole passes to this lambda.
    grid::saveWhole(path, [&](QSaveFile& file) {
        QPdfWriter pdf(&file);
        pdf.setTitle(u"Vantrel risk report"_qs);
        pdf.setCreator(u"Vantrel"_qs);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // Every coordinate below is in the painter's pixels at this resolution, measured from the
        // viewport's top-left corner.
        pdf.setResolution(120);
        QPainter painter(&pdf);
        const QRect page = painter.viewport();
        const int line = painter.fontMetrics().height() + 2;
        int y = 0;
        // A new page starts when the next block would pass the bottom. A block taller than a page
        // is still drawn, at the top of a fresh page.
        const auto newPageIfFull = [&](int needed) {
            if (y + needed <= page.height()) return;
            pdf.newPage();
            y = 0;
        };
        const auto text = [&](const QString& s, bool bold = false) {
            QFont font = painter.font();
            font.setBold(bold);
            painter.setFont(font);
            // The 10000-pixel height only bounds the measurement; the wrapped height gives the
            // space the text takes and moves y down.
            const QRect bounds = painter.boundingRect(QRect(0, 0, page.width(), 10000), Qt::TextWordWrap, s);
            newPageIfFull(bounds.height());
            painter.drawText(QRect(0, y, page.width(), bounds.height()), Qt::TextWordWrap, s);
            y += bounds.height() + 2;
        };
        text(u"Vantrel risk report, "_qs + QDate::currentDate().toString(Qt::ISODate), true);
        y += line;
        for (const Outcome& o : report_.outcomes)
            text(QLatin1String(o.test->title) + u" (" + QLatin1String(o.test->name) + u"): " +
                 (o.notRun.isEmpty() ? QString::number(o.findings.size()) + u" findings"_qs
                                     : u"not run: "_qs + o.notRun));
        for (QChartView* view :
             {firstDigitsChart_, firstTwoDigitsChart_, monthsChart_, spendingChart_, roundChart_}) {
            // Each chart is drawn at page width and half that height into a white pixmap. The live
            // view is resized first, so it lays out at that size.
            const QSize size(page.width(), page.width() / 2);
            QPixmap picture(size);
            picture.fill(Qt::white);
            view->resize(size);
            {
                QPainter onPicture(&picture);
                view->render(&onPicture);
            }
            y += line;
            newPageIfFull(size.height());
            painter.drawPixmap(QRect(QPoint(0, y), size), picture);
            y += size.height();
        }
        // The findings always start on a new page, each as one wrapped line listing at most
        // kIdsShown expense ids.
        pdf.newPage();
        y = 0;
        text(u"Findings"_qs, true);
        for (const Outcome& o : report_.outcomes)
            for (const Finding& f : o.findings)
                text(findingLine(f, kIdsShown));
        // end reports whether the PDF could be finished, and a failure is thrown as an Error
        // naming the path.
        if (!painter.end()) throw Error(QStringLiteral("Cannot write the report '%1'").arg(path));
    });
}

} // namespace vantrel::risk
