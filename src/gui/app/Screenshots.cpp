/*
 * Drives the fully started main window through a fixed script and saves a PNG of each state. The
 * states are the status and staging pages after connecting and preparing, the About box, grouped
 * and selected expense rows, the find panel and the export menu. Then come the maximised window,
 * the risk tests, the findings pane, and the changes pane after two edits. Error reports are
 * redirected to stderr, and a failed connect or preparation stops the run before any picture is
 * taken. Each step relies on the pages and data the previous ones left, and slow panes are waited
 * for by polling the event loop a bounded number of times.
 */
#include "app/Screenshots.h"

#include "app/ChangesPane.h"
#include "app/ErrorGuard.h"
#include "app/FindingsPane.h"
#include "app/StartUp.h"
#include "data/DataF.h"
#include "prepare/Export.h"

#include "grid/DataGrid.h"
#include "grid/FindPanel.h"
#include "grid/GridGroupModel.h"
#include "grid/GridView.h"
#include "risk/RisksPage.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>

#include <cstdio>

namespace vantrel::app {

namespace {

void print(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

// Processing events first lets pending layouts and repaints from the last page switch finish
// before grab() renders the widget.
bool save(QWidget* window, const QDir& folder, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path)) {
        print(QStringLiteral("cannot write ") + path);
        return false;
    }
    print(QStringLiteral("written: ") + path);
    return true;
}

// The part of the screen the window covers, with what is open over it (a menu).
bool saveScreen(QWidget& window, const QDir& folder, const QString& name) {
    // grab() would miss a popup menu, which is a separate top-level window, so the screen area is
    // captured instead; the 200 ms pause between two event passes gives the menu time to appear.
    QCoreApplication::processEvents();
    QThread::msleep(200);
    QCoreApplication::processEvents();
    const QRect r = window.frameGeometry();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    // grabWindow with id 0 captures the desktop, cropped here to the frame rectangle in screen
    // coordinates, so the title bar is included.
    if (!window.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(path)) {
        print(QStringLiteral("cannot write ") + path);
        return false;
    }
    print(QStringLiteral("written: ") + path);
    return true;
}

} // namespace

int saveScreenshots(StartUp& objects, const QString& folder) {
    const QDir dir(folder);
    // mkpath also succeeds when the folder already exists, so a new run overwrites earlier
    // pictures of the same names.
    if (!QDir().mkpath(folder)) {
        print(QStringLiteral("cannot create ") + folder);
        return 1;
    }
    bool failed = false;
    // From here on, error boxes become lines on stderr, and any reported error sets failed.
    setErrorReporter([&failed](QWidget*, const QString& message) {
        print(message);
        failed = true;
    });
    TMainForm& w = *objects.MainForm;
    w.showInformation = [](const QString& text) { print(text); };
    w.show();
    w.authorEdit->setText(QStringLiteral("ma@example.org"));
    w.countryEdit->setText(QStringLiteral("HU"));
    // Preparation is attempted only when connecting reported no error; either failure returns 1
    // before any file is written.
    w.connectEmsBox->click();
    if (!failed) w.prepareButton->click();
    if (failed) return 1;

    bool ok = true;
    w.pages->setCurrentWidget(w.statusPage);
    ok &= save(&w, dir, QStringLiteral("1-project-statuses"));
    w.pages->setCurrentWidget(w.preparationPage);
    for (int i = 0; i < w.tablePages->count(); ++i) {
        w.tablePages->setCurrentIndex(i);
        // Tab captions become file names; for example, index 1 captioned "Project partners" gives
        // 2.2-project-partners.png.
        const QString page = w.tablePages->tabText(i).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        ok &= save(&w, dir, QStringLiteral("2.%1-%2").arg(i + 1).arg(page));
    }
    objects.AboutForm->show();
    ok &= save(objects.AboutForm.get(), dir, QStringLiteral("3-about"));
    objects.AboutForm->hide();

    // The grids' own features, on the expenses and the projects.
    w.tablePages->setCurrentWidget(w.expensesPage);
    grid::DataGrid* expenses = w.grid(QStringLiteral("cxGrid7"));
    // Grouping by ExpType and then expanding every group shows each group's rows in the picture.
    expenses->groupByColumn(expenses->columnOf(QStringLiteral("ExpType")));
    expenses->expandAllGroups();
    ok &= save(expenses, dir, QStringLiteral("4-grouped-with-labelled-sums"));
    // A selection of rows: the footer says the sums are theirs.
    const QModelIndex group = expenses->groupModel()->index(0, 0);
    expenses->view()->selectionModel()->select(QItemSelection(expenses->groupModel()->index(1, 0, group),
                                                              expenses->groupModel()->index(3, 0, group)),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
    ok &= save(expenses, dir, QStringLiteral("5-selected-rows-sums"));

    w.tablePages->setCurrentWidget(w.partnersPage);
    grid::DataGrid* projects = w.grid(QStringLiteral("cxGrid3"));
    projects->openFind();
    // One forward search for the typed text is made so the picture shows the panel in use; the
    // panel is hidden afterwards so later pictures come without it.
    projects->findPanel()->edit()->setText(QStringLiteral("en"));
    projects->findNext(+1);
    ok &= save(projects, dir, QStringLiteral("6-find-panel"));
    projects->findPanel()->hide();

    // The export menu is a window of its own: the picture is taken from the screen.
    QMenu* menu = expenses->exportButton()->menu();
    w.tablePages->setCurrentWidget(w.expensesPage);
    QCoreApplication::processEvents();
    QToolButton* exportButton = expenses->exportButton();
    // The popup's top-left is placed one menu width left of the button's right edge and one menu
    // height above it, so the menu opens upward, flush with the button's right side.
    menu->popup(exportButton->mapToGlobal(
        QPoint(exportButton->width() - menu->sizeHint().width(), -menu->sizeHint().height())));
    ok &= saveScreen(w, dir, QStringLiteral("7-export-menu"));
    menu->hide();

    // Without a window manager (Xvfb) nothing maximises the window: it is given the screen first.
    const QRect screen = w.screen()->availableGeometry();
    // Setting the geometry to the available area makes the window full size even where
    // showMaximized does nothing; the loop then waits up to 40 × 50 ms = 2 s for the width to come
    // within 50 pixels of the screen's.
    w.setGeometry(screen);
    w.showMaximized();
    for (int i = 0; i < 40 && w.width() < screen.width() - 50; ++i) {
        QThread::msleep(50);
        QCoreApplication::processEvents();
    }
    ok &= save(&w, dir, QStringLiteral("8-maximised"));

    // The red-flag tests of the prepared programme, with the findings of the period test.
    w.pages->setCurrentWidget(w.risksPage);
    // Tests run only when the page's results are stale; the row whose second column reads
    // period.outside is then made current.
    if (w.risksPage->isStale()) w.risksPage->runTests(risk::Source::Preparation);
    for (int row = 0; row < w.risksPage->testList->rowCount(); ++row)
        if (w.risksPage->testList->item(row, 1)->text() == QLatin1String("period.outside"))
            w.risksPage->testList->setCurrentCell(row, 0);
    ok &= save(&w, dir, QStringLiteral("9-risks"));

    // The findings pane beside the project partners, after "Program -> Check".
    w.pages->setCurrentWidget(w.preparationPage);
    w.tablePages->setCurrentWidget(w.partnersPage);
    // The loop polls the pane for at most 600 × 50 ms = 30 s, and the picture is taken when the
    // loop ends, whether or not checking has stopped.
    w.Check1->trigger();
    for (int i = 0; i < 600 && w.findingsPane->isChecking(); ++i) {
        QThread::msleep(50);
        QCoreApplication::processEvents();
    }
    ok &= save(&w, dir, QStringLiteral("10-findings"));
    w.findingsPane->hide();

    // The changes since an export: two amounts edited (their cells tinted), compared with the file.
    const QString exported = dir.filePath(QStringLiteral("changes-base.xml"));
    {
        // The export goes to a fresh document with the window's namespace, scoped so the document
        // is gone before the comparison starts; the file is the comparison base and is removed at
        // the end.
        exchange::XMLDocument doc;
        doc.SetTargetNamespace(w.XMLDoc.TargetNamespace());
        exportArachneXml(*objects.VantrelData, doc, exported);
    }
    w.changesPane->show();
    w.changesPane->compareWith(exported, w.XMLDoc.TargetNamespace());
    StagingTable& expenseRows = objects.VantrelData->AExpenses;
    const int amount = expenseRows.requireField(QStringLiteral("amounteur"));
    // Rows 1 and 2 each get 100 added to amounteur through the edit and post cycle (for example,
    // 250 becomes 350), so two cells differ from the exported file.
    for (int row : {1, 2}) {
        expenseRows.setCurrentRow(row);
        expenseRows.edit();
        expenseRows.setValue(amount, expenseRows.valueAt(row, amount).toDouble() + 100);
        expenseRows.post();
    }
    w.tablePages->setCurrentWidget(w.expensesPage);
    w.changesPane->compareAgain();
    // The loop waits until no comparison is running and the pane reports being current, again for
    // at most 30 s.
    for (int i = 0; i < 600 && (w.changesPane->isComparing() || !w.changesPane->isCurrent()); ++i) {
        QThread::msleep(50);
        QCoreApplication::processEvents();
    }
    ok &= save(&w, dir, QStringLiteral("11-changes-and-edits"));
    QFile::remove(exported);
    // The result is 0 only when every save succeeded; errors reported after preparation are
    // printed but do not change it.
    return ok ? 0 : 1;
}

} // namespace vantrel::app
