// The "Risks" page of the main window on the demo programme, imported as an officer imports it: the tests
// run when the page is shown, list their counts, show a test's findings in the grid, focus a finding's
// record on a double click, draw the Benford chart, and save the report as a PDF (opened again with
// poppler's tools: its pages, a chart image, the findings) and the findings as CSV.

#include "app/ErrorGuard.h"
#include "app/MainF.h"
#include "app/StartUp.h"
#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/GridView.h"
#include "risk/RisksPage.h"
#include "support/TestDb.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::app;

namespace {

// Returns the tool's standard output, or "<failed: ...>" with its standard error when it exits
// non-zero or is still running after 30 seconds, so a failing QVERIFY2 prints why the tool failed
// instead of empty text.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return u"<failed: "_qs + p.readAllStandardError() + u'>';
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Every test works on the one import made in initTestCase, so the page's state, such as which test
// is selected, carries over from one test to the next.
class TestRisksPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Reset in cleanupTestCase before the error reporter is cleared, so errors raised while the
    // windows are torn down still land in `errors`.
    std::unique_ptr<StartUp> app;
    // Messages the error reporter received instead of showing them; tests require it to be empty
    // after actions that could fail.
    QStringList errors;

    TMainForm& w() { return *app->MainForm; }
    TVantrelData& data() { return *app->VantrelData; }
    risk::RisksPage& page() { return *w().risksPage; }
    // Looks the test up by the name in column 1 of the test list; -1 when no row carries that
    // name.
    int testRow(const char* name) {
        for (int r = 0; r < page().testList->rowCount(); ++r)
            if (page().testList->item(r, 1)->text() == QLatin1String(name)) return r;
        return -1;
    }
    // Rows in the findings grid's model, that is, the findings of the test currently selected in
    // the list.
    int shownFindings() { return page().findingsGrid->view()->model()->rowCount(); }

private Q_SLOTS:
    // QSettings is pointed at the temporary directory so the run neither reads nor writes the
    // user's own settings, and dialogs are replaced: information boxes do nothing and the file
    // chooser returns the demo XML, so clicking import loads it without waiting on the user.
    void initTestCase() {
        QVERIFY(dir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_risks_page"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        setErrorReporter([this](QWidget*, const QString& message) { errors << message; });
        app = std::make_unique<StartUp>();
        w().showInformation = [](const QString&) {};
        w().chooseOpenFile = [] { return test::dataPath(u"prepare/demo_expected.xml"_qs); };
        w().show();
        // Waiting until the window is exposed makes the import click reach a shown button.
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        QTest::mouseClick(w().importButton, Qt::LeftButton); // import
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }
    void cleanupTestCase() {
        app.reset();
        setErrorReporter({});
    }

    // The import only marks the page stale; showing the page starts the tests, and QTRY_VERIFY
    // keeps the event loop running until they have finished. Column 2 holds a test's count, or
    // "not run" for a test that did not run on this data.
    void theTestsRunWhenThePageIsShownAfterAnImport() {
        QVERIFY(page().isStale());
        w().pages->setCurrentWidget(&page());
        QTRY_VERIFY(!page().isStale());
        QCOMPARE(page().testList->rowCount(), 11); // ten tests and "All findings"
        QCOMPARE(w().StatusFile->text(), u"Imported: demo_expected.xml"_qs);
        QCOMPARE(page().testList->item(testRow("period.outside"), 2)->text(), u"50"_qs);
        QCOMPARE(page().testList->item(testRow("duplicate.invoice"), 2)->text(), u"not run"_qs);
        QCOMPARE(shownFindings(), 50);
        // Selecting a row filters the grid to that test: 0 findings for payment.before-invoice,
        // then back to 50 for period.outside.
        page().testList->setCurrentCell(testRow("payment.before-invoice"), 0);
        QCOMPARE(shownFindings(), 0);
        page().testList->setCurrentCell(testRow("period.outside"), 0);
        QCOMPARE(shownFindings(), 50);
    }

    void aDoubleClickFocusesTheExpense() {
        w().pages->setCurrentWidget(&page());
        page().testList->setCurrentCell(testRow("period.outside"), 0);
        // The test treats the first finding of the report's third outcome as the one in the grid's
        // first row; it must name exactly one expense so the focused row can be compared.
        const risk::Finding& first = page().report().outcomes[2].findings.front();
        QVERIFY(first.expenseRows.size() == 1);
        grid::GridView* view = page().findingsGrid->view();
        const QModelIndex cell = view->model()->index(0, 0);
        // The single click selects the cell first, then the double click at the same point asks
        // for the focus; both go to the viewport, where item views receive mouse events.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        // Focusing a finding switches the main window to the preparation page and its expenses
        // tab, and moves the expenses table's cursor onto the finding's expense row.
        QCOMPARE(w().pages->currentWidget(), w().preparationPage);
        QCOMPARE(w().tablePages->currentWidget(), w().expensesPage);
        QCOMPARE(data().AExpenses.currentRow(), first.expenseRows.front());
    }

    // The chart is found by its object name; its first series holds a single bar set with nine
    // values, one for each leading digit from 1 to 9.
    void theBenfordChartShowsTheProgramme() {
        QCOMPARE(page().benfordScope->itemText(0), u"the programme"_qs);
        auto* chart = page().findChild<QChartView*>(u"FirstDigitsChart"_qs)->chart();
        QVERIFY(chart->title().contains(u"nonconformity"_qs));
        auto* bars = qobject_cast<QBarSeries*>(chart->series().value(0));
        QVERIFY(bars && bars->count() == 1);
        QCOMPARE(bars->barSets().front()->count(), 9);
        QCOMPARE(chart->series().size(), 2); // the observed bars and Benford's line
    }

    // The same save button writes either a PDF or a CSV, depending on the path chooseReportFile
    // returns.
    void theReportIsSavedAsPdfAndTheFindingsAsCsv() {
        const QString pdf = dir.filePath(u"risks.pdf"_qs);
        page().chooseReportFile = [&] { return pdf; };
        QTest::mouseClick(page().saveButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        const QString info = run(u"pdfinfo"_qs, {pdf});
        const QRegularExpressionMatch pages = QRegularExpression(u"Pages:\\s+(\\d+)"_qs).match(info);
        // The report must have at least three pages; pdfinfo's whole output is printed when the
        // match fails.
        QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() >= 3, qPrintable(info));
        const QStringList images = run(u"pdfimages"_qs, {u"-list"_qs, pdf}).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(images.size() >= 2 + 5, qPrintable(images.join(u'\n'))); // two heading lines, five charts
        // The "-" argument sends the extracted text to standard output, which run() returns.
        const QString text = run(u"pdftotext"_qs, {pdf, u"-"_qs});
        QVERIFY2(text.contains(u"Invoice outside the project's period (period.outside): 50 "_qs),
                 qPrintable(text.left(2000)));
        QVERIFY(text.contains(u"Expense 298 is invoiced on 2017-02-27"_qs));

        const QString csv = dir.filePath(u"risks.csv"_qs);
        page().chooseReportFile = [&] { return csv; };
        QTest::mouseClick(page().saveButton, Qt::LeftButton);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(f.readAll());
        // The CSV must contain its header line and the same finding's message that the PDF shows.
        QVERIFY(written.contains(u"test,project,message,expenses"_qs));
        QVERIFY(written.contains(u"Expense 298 is invoiced on 2017-02-27"_qs));
        // After a save, the summary label names the file that was written.
        QVERIFY(page().summary->text().startsWith(u"Saved to "_qs));
    }
};

QTEST_MAIN(TestRisksPage)
#include "test_risks_page.moc"
