// The data grid driven as a user drives it (clicks, keys, the navigator, the header, the group panel, the
// filter row) over the real staging tables of the data module, with assertions on the datasets afterwards.

#include "Error.h"
#include "UserForms.h"
#include "ValueForms.h"
#include "data/DataF.h"
#include "grid/ColumnChooser.h"
#include "grid/DataGrid.h"
#include "grid/FilterRow.h"
#include "grid/FindPanel.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridDelegate.h"
#include "grid/GridExport.h"
#include "grid/GridFilterModel.h"
#include "grid/GridFooter.h"
#include "grid/GridGroupModel.h"
#include "grid/GridPaste.h"
#include "grid/GridValues.h"
#include "grid/GridView.h"
#include "grid/GroupPanel.h"
#include "grid/RecordNavigator.h"
#include "support/GridTables.h"
#include "support/ValueCases.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <tuple>

using namespace vantrel;
using namespace vantrel::grid;
using vantrel::test::fill;
using vantrel::test::stored;

namespace {

// A field's values in the order the grid shows the data rows (groups expanded or not).
QStringList shown(const DataGrid& g, const QString& field) {
    QStringList values;
    const QAbstractItemModel* m = g.groupModel();
    const int f = g.dataset()->fieldIndex(field);
    // Walks the group model rather than the view, so rows under collapsed groups are included;
    // group nodes are recursed into and each leaf is mapped back through datasetRow, giving the
    // values in the grid's sorted, filtered and grouped order, not the dataset's.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            if (g.groupModel()->isGroup(i))
                walk(i);
            else
                values.append(displayText(g.dataset()->valueAt(g.datasetRow(i), f)));
        }
    };
    walk({});
    return values;
}

// Takes a dataset row, not a view row: viewIndex maps it through sorting, filtering and grouping,
// and visualRect answers in viewport coordinates, the same ones the click helpers send their
// events to.
QPoint cellCenter(const DataGrid& g, int datasetRow, const QString& field) {
    const QModelIndex i = g.viewIndex(datasetRow, g.columnOf(field));
    return g.view()->visualRect(i).center();
}

// Clicks the centre of a cell picked by dataset row; Ctrl or Shift in modifiers extend the
// selection as a user's click would, which the selection, delete and footer tests rely on.
void clickCell(DataGrid& g, int datasetRow, const QString& field, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, modifiers, cellCenter(g, datasetRow, field));
}

// Fails with the button's object name when it is disabled, so a test never clicks a greyed
// navigator button and then reports a misleading dataset state.
void press(DataGrid& g, RecordNavigator::Button b) {
    QToolButton* button = g.navigator()->button(b);
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The open line editor of the grid (after F2 or a typed key).
QLineEdit* lineEditor(DataGrid& g) {
    // Null when no editor is open or when the open one is no line edit, such as the combo of a
    // lookup column or a date editor; readOnlyGridChangesNothing uses the null to show that no
    // editor opened.
    return qobject_cast<QLineEdit*>(g.view()->openEditor());
}

// The text of the open line editor.
QString lineEditText(DataGrid& g) {
    // Opens the focused cell with F2, takes the editor's text and leaves with Escape, so reading
    // never starts an edit that would need posting; an empty string comes back when the editor is
    // no line edit.
    QTest::keyClick(g.view(), Qt::Key_F2);
    QLineEdit* editor = qobject_cast<QLineEdit*>(g.view()->openEditor());
    const QString text = editor ? editor->text() : QString();
    QTest::keyClick(g.view()->openEditor(), Qt::Key_Escape);
    return text;
}

// F2 on the focused cell, the text typed over what is there, Enter.
void typeIntoFocusedCell(DataGrid& g, const QString& text) {
    QTest::keyClick(g.view(), Qt::Key_F2);
    QLineEdit* editor = lineEditor(g);
    QVERIFY(editor);
    // Selecting everything first makes the typed keys replace the cell's text instead of being
    // added to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!g.view()->isEditing()); // the delegate writes the text from the event loop
}

// Clicks the middle of the header section; sectionViewportPosition follows moved sections and
// horizontal scrolling, so the click hits the column even after the layout changed.
void clickHeader(DataGrid& g, const QString& field) {
    QHeaderView* h = g.view()->header();
    const int section = g.columnOf(field);
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, {},
        QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2));
}

void dropColumnOnGroupPanel(DataGrid& g, const QString& field) {
    QMimeData mime;
    // The payload is the grid's address and the logical column, both as decimal text joined by a
    // colon, under GridView's column mime type.
    mime.setData(GridView::columnMimeType(), QByteArray::number(reinterpret_cast<quintptr>(&g)) + ':' +
                                                 QByteArray::number(g.columnOf(field)));
    const QPointF at = g.groupPanel()->rect().center();
    // Enter and drop are sent straight to the panel instead of running a drag loop; the drop
    // follows only once the panel accepted the enter, as a real drag needs.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(g.groupPanel(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(g.groupPanel(), &drop);
}

void triggerHeaderAction(DataGrid& g, const QString& field, const QString& actionName) {
    // The menu is built for the column and held in a unique_ptr, so it is deleted after the action
    // ran; the action is found by object name and must be enabled, or the test fails naming it.
    std::unique_ptr<QMenu> menu(g.createHeaderMenu(g.columnOf(field), &g));
    QAction* action = menu->findChild<QAction*>(actionName);
    QVERIFY2(action && action->isEnabled(), qPrintable(actionName));
    action->trigger();
}

// Flags a column as an amount; in these tests amount columns show two decimals, read typed and
// pasted numbers in the user's locale and are summed in the footer.
GridColumn amountColumn(const QString& field) {
    GridColumn c(field);
    c.amount = true;
    return c;
}

// A member of a zip file (an Excel workbook), as text.
QString unzipped(const QString& zip, const QString& member) {
    // Runs the external unzip tool, whose -p option writes the member to standard output; a
    // failure to start, a wait of more than 30 seconds or a non-zero exit all give an empty
    // string, which callers treat as a missing member.
    QProcess unzip;
    unzip.start(u"unzip"_qs, {u"-p"_qs, zip, member});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Runs `act` and, once the modal dialog it opens is up, `answer` on that dialog.
template <typename Dialog>
void answerDialog(const std::function<void(Dialog&)>& answer, const std::function<void()>& act) {
    // The zero-time timer is queued before act runs; when act opens a modal dialog, the dialog's
    // own event loop fires the timer, which finds it as the active modal widget and answers it.
    // answer must accept or reject, or act never returns; answered stays false when act opened no
    // dialog, which fails the test.
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(*dialog);
        answered = true;
    });
    act();
    QVERIFY(answered);
}

// The field order of the value rows that fillExpenses and several tests pass to fill.
const QStringList expenseFields{u"id"_qs, u"projectid"_qs, u"amounteur"_qs, u"ExpType"_qs, u"description"_qs};

} // namespace

// Each test gets a fresh data module holding five expenses from init and shows one grid over it;
// grid and data are owned here so cleanup can tear them down in order.
class TestGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<TVantrelData> data;
    // Replaced by every call to show, which destroys the previous grid first; the layout tests
    // reset it early so the next grid reads the saved layout back.
    std::unique_ptr<DataGrid> grid;
    // Holds the INI settings the grids write, so layouts stored during the run never reach the
    // user's own settings.
    QTemporaryDir settingsDir;

    // The usual expenses grid: ExpType looks its code up by id in AExpenseT and shows the entry's
    // name, amounteur is an amount column, and the footer sums it with the format 0.00.
    GridDeclaration expensesGrid() {
        GridDeclaration d;
        d.dataset = &data->AExpenses;
        d.columns = {{u"id"_qs},
                     {u"projectid"_qs},
                     amountColumn(u"amounteur"_qs),
                     {u"ExpType"_qs, GridLookup{&data->AExpenseT, u"id"_qs, {u"name"_qs}}},
                     {u"description"_qs}};
        d.sums = {{u"amounteur"_qs, u"0.00"_qs}};
        return d;
    }

    // Five expenses: amounts 10.5, 9, 100.25, none and 0.1, summing to 119.85; types 4, 1, 9, 4, 1
    // and projects P1, P2, P1, P3, P2, from which the tests below derive their expected orders,
    // groups and sums.
    void fillExpenses() {
        fill(data->AExpenses, expenseFields,
             {{1, u"P1"_qs, 10.5, 4, u"desk"_qs},
              {2, u"P2"_qs, 9, 1, u"phone"_qs},
              {3, u"P1"_qs, 100.25, 9, u"train"_qs},
              {4, u"P3"_qs, QVariant(), 4, u"lamp"_qs},
              {5, u"P2"_qs, 0.1, 1, u"pen"_qs}});
    }

    // Any errorOccurred fails the test at once; tests that expect errors disconnect this handler
    // and collect the messages instead. The fixed size keeps all five columns in view so cell
    // centres can be clicked.
    DataGrid& show(const GridDeclaration& d) {
        grid = std::make_unique<DataGrid>(d);
        grid->setObjectName(u"testGrid"_qs);
        connect(grid.get(), &DataGrid::errorOccurred, this,
                [](const QString& message) { QFAIL(qPrintable(u"grid error: "_qs + message)); });
        grid->resize(900, 500);
        grid->show();
        grid->activateWindow();
        if (!QTest::qWaitForWindowExposed(grid.get())) qWarning("grid window not exposed");
        return *grid;
    }

private Q_SLOTS:
    void initTestCase() {
        QLocale::setDefault(QLocale::c()); // plain numbers unless a test chooses a locale
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // Settings go to INI files under the temporary directory, so every QSettings() in the grid
        // and in the tests reads and writes there.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void init() {
        // Cleared before each test, so a width, order or hidden column written by an earlier test
        // never changes the next grid's layout.
        QSettings().clear();
        data = std::make_unique<TVantrelData>();
        fillExpenses();
    }

    void cleanup() {
        // The grid goes first: it refers to the data module's tables, which are destroyed with
        // data.
        grid.reset();
        data.reset();
    }

    // Worked cases of DecimalFormat: text 1.005 rounds half up to 1.01; the double 1.005 lies just
    // below that in binary yet must also give 1.01, so rounding follows the decimal as written;
    // -2.125 rounds away from zero to -2.13; format 0 turns 2.5 into 3; a blank, a null and 12a
    // give no value.
    void decimalSums_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text half up") << u"0.00"_qs << QVariant(u"1.005"_qs) << u"1.01"_qs;
        QTest::newRow("double as typed") << u"0.00"_qs << QVariant(1.005) << u"1.01"_qs;
        QTest::newRow("negative half away") << u"0.00"_qs << QVariant(u"-2.125"_qs) << u"-2.13"_qs;
        QTest::newRow("thousands") << u"#,##0.00"_qs << QVariant(u"1234567.891"_qs) << u"1,234,567.89"_qs;
        QTest::newRow("optional decimals") << u"0.##"_qs << QVariant(u"3.10"_qs) << u"3.1"_qs;
        QTest::newRow("whole") << u"0.##"_qs << QVariant(3) << u"3"_qs;
        QTest::newRow("no decimals") << u"0"_qs << QVariant(2.5) << u"3"_qs;
        QTest::newRow("small negative") << u"0.00"_qs << QVariant(-0.05) << u"-0.05"_qs;
        QTest::newRow("empty text") << u"0.00"_qs << QVariant(u" "_qs) << QString();
        QTest::newRow("no value") << u"0.00"_qs << QVariant() << QString();
        QTest::newRow("not a number") << u"0.00"_qs << QVariant(u"12a"_qs) << QString();
    }

    void decimalSums() {
        QFETCH(QString, format);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        const DecimalFormat f(format);
        const auto scaled = f.scaled(value);
        // A null expected string stands for no value, so scaled must return an empty optional
        // exactly then; only a scaled value is formatted and compared.
        QCOMPARE(scaled.has_value(), !shown.isNull());
        if (scaled) QCOMPARE(f.format(*scaled), shown);
    }

    // Qt's checker watches every model of a grid with a lookup, sums and a detail while the user and the
    // program change the rows underneath, sort, filter and group.
    void modelsPassTheItemModelChecker() {
        fill(data->AProject, {u"ID"_qs, u"Status"_qs, u"TotalCost"_qs},
             {{u"P1"_qs, 1, u"10"_qs}, {u"P2"_qs, 2, u"20"_qs}});
        GridDeclaration d = expensesGrid();
        // A master grid of projects with the expenses grid as its detail, linked from the
        // project's ID to the expense's projectid, so the detail rows follow the focused project.
        auto detail = std::make_shared<GridDetail>();
        detail->grid = expensesGrid();
        detail->masterField = u"ID"_qs;
        detail->detailField = u"projectid"_qs;
        GridDeclaration master;
        master.dataset = &data->AProject;
        master.columns = {{u"ID"_qs}, {u"Status"_qs, GridLookup{&data->AStatus, u"ID"_qs, {u"Status"_qs}}}};
        master.detail = detail;
        DataGrid& g = show(master);
        DataGrid& e = *g.detailGrid();
        // Three testers per grid, on the columns, filter and group models, so the whole chain from
        // the dataset to the view is checked after each change below.
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (DataGrid* x : {&g, &e})
            for (QAbstractItemModel* m : std::initializer_list<QAbstractItemModel*>{
                     x->columnsModel(), x->filterModel(), x->groupModel()})
                testers.push_back(std::make_unique<QAbstractItemModelTester>(
                    m, QAbstractItemModelTester::FailureReportingMode::QtTest));

        StagingTable& t = data->AExpenses;
        // The same steps run ungrouped and then grouped by ExpType, where row changes also move
        // rows between groups; each run sorts by amount descending at its start and clears the
        // sort near its end.
        for (bool grouped : {false, true}) {
            if (grouped) e.groupByColumn(e.columnOf(u"ExpType"_qs));
            e.sortByColumn(e.columnOf(u"amounteur"_qs), Qt::DescendingOrder);
            g.view()->setFocus();
            g.moveNext(); // master P2
            e.view()->setFocus();
            // Insert under master P2, post, then edit ExpType from 9 to 1, which moves the row to
            // another group in the grouped run; the second insert is cancelled, which must take
            // the unposted row out cleanly.
            e.insertRecord();
            t.setValue(u"amounteur"_qs, 5);
            t.setValue(u"ExpType"_qs, 9);
            t.post();
            t.edit();
            t.setValue(u"ExpType"_qs, 1);
            t.post();
            e.insertRecord();
            t.cancel();
            // Setting and clearing a filter, renaming the first lookup entry and removing the
            // table's first row each send model signals the testers check.
            e.setFilterText(e.columnOf(u"description"_qs), u"p"_qs);
            e.setFilterText(e.columnOf(u"description"_qs), QString());
            data->AExpenseT.setCurrentRow(0);
            data->AExpenseT.edit();
            data->AExpenseT.setValue(u"name"_qs, u"Admin"_qs);
            data->AExpenseT.post();
            t.setCurrentRow(0);
            t.remove();
            // A column of -1 clears the sort, so the next run starts from the dataset order.
            e.sortByColumn(-1, Qt::AscendingOrder);
            g.moveFirst();
        }
        // Emptying, refilling, closing and opening the table go through the reset paths. The
        // grouping by ExpType stays, and with the master back on P1 its expenses 1 and 3 have
        // types 4 and 9: two groups.
        t.empty();
        fillExpenses();
        t.close();
        t.open();
        QCOMPARE(e.groupModel()->rowCount(), 2); // P1's expenses, of two types
    }

    // Run once in dataset order and once sorted descending by amount, where expense 3 is shown
    // first but is still dataset row 2.
    void insertGoesAboveTheFocusedRow_data() {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("dataset order") << false;
        QTest::newRow("sorted by amount, descending") << true;
    }

    void insertGoesAboveTheFocusedRow() {
        QFETCH(bool, sorted);
        DataGrid& g = show(expensesGrid());
        if (sorted) {
            // Two header clicks: the first sorts ascending, the second descending, giving 3, 1, 2,
            // 5, 4 (100.25, 10.5, 9, 0.1, then the row without an amount).
            clickHeader(g, u"amounteur"_qs);
            clickHeader(g, u"amounteur"_qs);
            QCOMPARE(shown(g, u"id"_qs), (QStringList{u"3"_qs, u"1"_qs, u"2"_qs, u"5"_qs, u"4"_qs}));
        }
        clickCell(g, 2, u"id"_qs); // expense 3
        QCOMPARE(g.dataset()->currentRow(), 2);
        // Insert puts the new row above the focused one in the dataset, whatever the view's sort:
        // the new row takes dataset row 2 and expense 3 moves to row 3.
        QTest::keyClick(g.view(), Qt::Key_Insert);
        QCOMPARE(g.dataset()->state(), Dataset::State::Insert);
        QCOMPARE(g.datasetRow(g.view()->currentIndex()), 2); // the focus is on the new row
        // The focused column is still id, so 6 is typed there; the stored ids 1, 2, 6, 3, 4, 5
        // show the dataset position, not the sorted one.
        typeIntoFocusedCell(g, u"6"_qs);
        press(g, RecordNavigator::Post);
        QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(stored(*g.dataset(), u"id"_qs),
                 (QStringList{u"1"_qs, u"2"_qs, u"6"_qs, u"3"_qs, u"4"_qs, u"5"_qs}));
    }

    // The filter row is out of the Tab chain: Ctrl+Shift+F reaches the focused column's filter, Enter
    // goes back to the rows.
    void theFilterRowIsReachedByItsShortcut() {
        DataGrid& g = show(expensesGrid());
        g.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(g.window()));
        // The shortcut opens the filter of the current column, so projectid is made current first.
        const int column = g.columnOf(u"projectid"_qs);
        g.view()->setFocus();
        g.view()->setCurrentIndex(g.viewIndex(0, column));
        QLineEdit* filter = g.filterRow()->editor(column);
        // ClickFocus keeps the filter editors out of the Tab chain; the placeholder names the
        // shortcut instead.
        QCOMPARE(filter->focusPolicy(), Qt::ClickFocus);
        QVERIFY(filter->placeholderText().contains(u"Ctrl+Shift+F"_qs));
        QTest::keyClick(g.view(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(filter->hasFocus());
        QTest::keyClicks(filter, u"P2"_qs);
        QTest::keyClick(filter, Qt::Key_Return);
        QTRY_VERIFY(g.view()->hasFocus());
        // Fewer rows pass than the dataset holds, so Enter applied the filter before giving the
        // focus back.
        QVERIFY(g.filterModel()->rowCount() < g.dataset()->recordCount());
    }

    // Tab goes from cell to cell along the row while editing; Enter stores the row, Escape drops it.
    void tabMovesAlongTheRowAndEnterStoresIt() {
        DataGrid& g = show(expensesGrid());
        const QStringList before = stored(*g.dataset(), u"description"_qs);
        g.view()->setFocus();
        g.view()->setCurrentIndex(g.viewIndex(3, g.columnOf(u"id"_qs)));
        QTest::keyClick(g.view(), Qt::Key_F2);
        QVERIFY(lineEditor(g));
        // Tab while editing moves to the next column in visual order, which is why the expected
        // column goes through visualIndex and logicalIndex; the row stays the same.
        const int from = g.view()->currentIndex().column();
        QTest::keyClick(lineEditor(g), Qt::Key_Tab);
        QTRY_COMPARE(g.view()->currentIndex().column(),
                     g.view()->header()->logicalIndex(g.view()->header()->visualIndex(from) + 1));
        QCOMPARE(g.view()->currentIndex().row(), g.viewIndex(3, 0).row());
        QTest::keyClick(lineEditor(g), Qt::Key_Backtab, Qt::ShiftModifier); // what Shift+Tab sends
        QTRY_COMPARE(g.view()->currentIndex().column(), from);
        // Escape leaves the editor; nothing was typed, so nothing is stored from this first part.
        QTest::keyClick(lineEditor(g), Qt::Key_Escape);

        // Typing into row 3 (expense 4) puts the dataset in Edit; only Return on the view posts
        // it, and the row count stays as before.
        clickCell(g, 3, u"description"_qs);
        typeIntoFocusedCell(g, u"desk"_qs);
        QCOMPARE(g.dataset()->state(), Dataset::State::Edit);
        QTest::keyClick(g.view(), Qt::Key_Return);
        QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(g.dataset()->valueAt(3, g.dataset()->fieldIndex(u"description"_qs)).toString(), u"desk"_qs);
        QCOMPARE(stored(*g.dataset(), u"description"_qs).size(), before.size());
    }

    void cancelLeavesNothing() {
        DataGrid& g = show(expensesGrid());
        const QStringList before = stored(*g.dataset(), u"description"_qs);
        clickCell(g, 1, u"description"_qs);
        QTest::keyClick(g.view(), Qt::Key_Insert);
        QTest::keyClick(g.view(), Qt::Key_F2);
        QTest::keyClicks(lineEditor(g), u"chair"_qs);
        QTest::keyClick(lineEditor(g), Qt::Key_Escape); // drops the cell's text
        QCOMPARE(g.dataset()->state(), Dataset::State::Insert);
        QTest::keyClick(g.view(), Qt::Key_Escape); // drops the row
        QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
        // Together the two Escapes leave the stored descriptions exactly as before, so the
        // cancelled insert left no empty row behind.
        QCOMPARE(stored(*g.dataset(), u"description"_qs), before);

        // The navigator's cancel drops an edit of a stored row.
        clickCell(g, 3, u"description"_qs);
        typeIntoFocusedCell(g, u"sofa"_qs);
        QCOMPARE(g.dataset()->state(), Dataset::State::Edit);
        // Cancel on an edited stored row brings its former text back.
        press(g, RecordNavigator::Cancel);
        QCOMPARE(stored(*g.dataset(), u"description"_qs), before);
    }

    void navigatorAndKeysActOnTheDataset() {
        DataGrid& g = show(expensesGrid());
        Dataset& d = *g.dataset();
        // With confirmation off, Delete removes rows without a modal question that would block the
        // test.
        g.setConfirmDelete(false);
        press(g, RecordNavigator::Last);
        QCOMPARE(d.currentRow(), 4);
        // At the last row Next is disabled, so press would fail if it were used there.
        QVERIFY(!g.navigator()->button(RecordNavigator::Next)->isEnabled());
        press(g, RecordNavigator::Prior);
        QCOMPARE(d.currentRow(), 3);
        press(g, RecordNavigator::First);
        QCOMPARE(d.currentRow(), 0);
        press(g, RecordNavigator::Next);
        QCOMPARE(d.currentRow(), 1);

        // The dataset's current row moves the focus too.
        d.setCurrentRow(3);
        QCOMPARE(g.datasetRow(g.view()->currentIndex()), 3);

        // Edit with F2, leave the row: the change is posted.
        clickCell(g, 0, u"description"_qs);
        typeIntoFocusedCell(g, u"big desk"_qs);
        // Clicking another row leaves the edited one, which posts it: the dataset is back in
        // Browse and the first description has changed.
        clickCell(g, 1, u"description"_qs);
        QCOMPARE(d.state(), Dataset::State::Browse);
        QCOMPARE(stored(d, u"description"_qs).first(), u"big desk"_qs);

        // The navigator's edit and post.
        press(g, RecordNavigator::Edit);
        QCOMPARE(d.state(), Dataset::State::Edit);
        QLineEdit* editor = lineEditor(g);
        QVERIFY(editor);
        editor->setText(u"mobile"_qs);
        press(g, RecordNavigator::Post);
        QCOMPARE(stored(d, u"description"_qs)[1], u"mobile"_qs);

        // A wrong value is reported and the row stays in editing.
        QStringList errors;
        // Drops every connection from the grid to this test, the QFAIL handler included, so the
        // refused values below can be collected instead of failing the test.
        grid->disconnect(this);
        connect(grid.get(), &DataGrid::errorOccurred, this, [&](const QString& m) { errors.append(m); });
        clickCell(g, 1, u"amounteur"_qs);
        // A text that is no amount is reported once, and the stored 9 stays.
        typeIntoFocusedCell(g, u"ten"_qs);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(u"ten"_qs));
        QCOMPARE(stored(d, u"amounteur"_qs)[1], u"9"_qs);

        // Nothing is cut and no number that is no amount is taken: each is refused, naming table and field.
        const std::tuple<QString, QString, QString> refused[] = {
            {u"amounteur"_qs, u"nan"_qs,
             u"AExpenses.amounteur: 'nan' is no amount (finite, at most 10^15 either way)"_qs},
            {u"amounteur"_qs, u"-inf"_qs,
             u"AExpenses.amounteur: '-inf' is no amount (finite, at most 10^15 either way)"_qs},
            {u"amounteur"_qs, u"1e16"_qs,
             u"AExpenses.amounteur: '1e16' is no amount (finite, at most 10^15 either way)"_qs},
            {u"projectid"_qs, u"P2-0123456789-0123456"_qs,
             u"AExpenses.projectid: a text of 21 characters does not fit the field's 20"_qs},
        };
        // Each refusal is checked on its own: a non-finite or over-limit amount, and a
        // 21-character project id in a 20-character field; afterwards row 1 still holds 9 and P2.
        for (const auto& [field, typed, message] : refused) {
            errors.clear();
            clickCell(g, 1, field);
            typeIntoFocusedCell(g, typed);
            QCOMPARE(errors, QStringList{message});
        }
        QCOMPARE(stored(d, u"amounteur"_qs)[1], u"9"_qs);
        QCOMPARE(stored(d, u"projectid"_qs)[1], u"P2"_qs);

        // Delete removes the focused row, or all selected ones.
        clickCell(g, 1, u"id"_qs);
        // Delete on the focused cell removes expense 2, so the dataset rows become expenses 1, 3,
        // 4 and 5.
        QTest::keyClick(g.view(), Qt::Key_Delete);
        QCOMPARE(stored(d, u"id"_qs), (QStringList{u"1"_qs, u"3"_qs, u"4"_qs, u"5"_qs}));
        clickCell(g, 0, u"id"_qs);
        // A Ctrl-click on dataset row 2, now expense 4, adds it to row 0's selection; the
        // navigator's Delete removes both, leaving expenses 3 and 5.
        clickCell(g, 2, u"id"_qs, Qt::ControlModifier);
        press(g, RecordNavigator::Delete);
        QCOMPARE(stored(d, u"id"_qs), (QStringList{u"3"_qs, u"5"_qs}));
    }

    void readOnlyGridChangesNothing() {
        GridDeclaration d = expensesGrid();
        d.readOnly = true;
        DataGrid& g = show(d);
        g.setConfirmDelete(false);
        const QStringList before = stored(*g.dataset(), u"description"_qs);
        // Every button that changes data is disabled, while moving stays possible.
        for (auto b :
             {RecordNavigator::Insert, RecordNavigator::Delete, RecordNavigator::Edit, RecordNavigator::Post})
            QVERIFY(!g.navigator()->button(b)->isEnabled());
        QVERIFY(g.navigator()->button(RecordNavigator::Next)->isEnabled());
        clickCell(g, 1, u"description"_qs);
        // Insert, Delete, F2 and a typed letter each do nothing: no editor opens, the dataset
        // stays in Browse and the values are unchanged.
        for (auto key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2, Qt::Key_X})
            QTest::keyClick(g.view(), key);
        QVERIFY(!lineEditor(g));
        QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(stored(*g.dataset(), u"description"_qs), before);
    }

    void lookupShowsTheNameAndStoresTheCode() {
        DataGrid& g = show(expensesGrid());
        const int column = g.columnOf(u"ExpType"_qs);
        // Code 4 shows its name from AExpenseT and code 9 likewise, while the stored value stays
        // the code.
        QCOMPARE(g.viewIndex(0, column).data().toString(), u"Personnel costs"_qs);
        QCOMPARE(g.viewIndex(2, column).data().toString(), u"Other"_qs);

        clickCell(g, 1, u"ExpType"_qs); // code 1, "Administrative costs"
        QTest::keyClick(g.view(), Qt::Key_F2);
        auto* combo = qobject_cast<QComboBox*>(g.view()->openEditor());
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), u"Administrative costs"_qs);
        QTest::keyClick(combo, Qt::Key_Down); // the next entry, "Exceptional costs"
        QTest::keyClick(combo, Qt::Key_Return);
        press(g, RecordNavigator::Post);
        // The combo stores the code of the chosen entry, 2, and the cell shows that entry's name
        // at once.
        QCOMPARE(stored(*g.dataset(), u"ExpType"_qs)[1], u"2"_qs);
        QCOMPARE(g.viewIndex(1, column).data().toString(), u"Exceptional costs"_qs);

        // Renaming a list entry shows at once.
        data->AExpenseT.locate(u"id"_qs, {2});
        data->AExpenseT.edit();
        data->AExpenseT.setValue(u"name"_qs, u"Extraordinary costs"_qs);
        data->AExpenseT.post();
        // The renamed entry shows in the grid without any edit of the expense row.
        QCOMPARE(g.viewIndex(1, column).data().toString(), u"Extraordinary costs"_qs);
    }

    // The partner name is its own key: choosing an entity writes the entity's name.
    void lookupOfANameStoresTheName() {
        // Entities 7 and 8 and one partner row naming Alpha Ltd; the Name lookup uses the name
        // both as key and as shown text.
        fill(data->AEntities, {u"ID"_qs, u"Name"_qs}, {{7, u"Alpha Ltd"_qs}, {8, u"Beta GmbH"_qs}});
        fill(data->AProjectPartner, {u"PID"_qs, u"ID"_qs, u"Name"_qs}, {{u"P1"_qs, 7, u"Alpha Ltd"_qs}});
        GridDeclaration d;
        d.dataset = &data->AProjectPartner;
        d.columns = {{u"PID"_qs},
                     {u"ID"_qs, GridLookup{&data->AEntities, u"ID"_qs, {u"ID"_qs}}},
                     {u"Name"_qs, GridLookup{&data->AEntities, u"Name"_qs, {u"Name"_qs}}}};
        DataGrid& g = show(d);
        clickCell(g, 0, u"Name"_qs);
        QTest::keyClick(g.view(), Qt::Key_F2);
        auto* combo = qobject_cast<QComboBox*>(g.view()->openEditor());
        QVERIFY(combo);
        // Down selects the next entity, Beta GmbH; once posted, the name itself is stored.
        QTest::keyClick(combo, Qt::Key_Down);
        press(g, RecordNavigator::Post);
        QCOMPARE(stored(*g.dataset(), u"Name"_qs), QStringList{u"Beta GmbH"_qs});
        QCOMPARE(g.viewIndex(0, g.columnOf(u"Name"_qs)).data().toString(), u"Beta GmbH"_qs);
    }

    void detailShowsTheRowsOfTheFocusedMaster() {
        fill(data->AProject, {u"ID"_qs, u"Name"_qs},
             {{u"P1"_qs, u"One"_qs}, {u"P2"_qs, u"Two"_qs}, {u"P3"_qs, u"Three"_qs}});
        fill(data->AProjectPartner, {u"PID"_qs, u"ID"_qs, u"Name"_qs},
             {{u"P2"_qs, 1, u"a"_qs},
              {u"P1"_qs, 2, u"b"_qs},
              {u"P2"_qs, 3, u"c"_qs},
              {u"P22"_qs, 4, u"d"_qs}});
        // The detail shows the AProjectPartner rows whose PID equals the focused project's ID; P22
        // never shows under P2, so the whole value must match.
        auto detail = std::make_shared<GridDetail>();
        detail->grid.dataset = &data->AProjectPartner;
        detail->masterField = u"ID"_qs;
        detail->detailField = u"PID"_qs;
        GridDeclaration d;
        d.dataset = &data->AProject;
        d.columns = {{u"ID"_qs}, {u"Name"_qs}};
        d.detail = detail;
        DataGrid& g = show(d);
        DataGrid& partners = *g.detailGrid();
        // The first project, P1, is focused when the grid opens, so only partner b is shown.
        QCOMPARE(shown(partners, u"Name"_qs), QStringList{u"b"_qs});
        clickCell(g, 1, u"Name"_qs);
        QCOMPARE(shown(partners, u"Name"_qs), (QStringList{u"a"_qs, u"c"_qs}));
        clickCell(g, 2, u"Name"_qs);
        QCOMPARE(shown(partners, u"Name"_qs), QStringList());

        // A partner inserted under P2 is linked to P2.
        clickCell(g, 1, u"Name"_qs);
        // Row 2 is a dataset row, partner c; Insert puts the new partner above it, so it shows
        // between a and c and takes dataset row 2.
        clickCell(partners, 2, u"Name"_qs);
        QTest::keyClick(partners.view(), Qt::Key_Insert);
        typeIntoFocusedCell(partners, u"e"_qs);
        press(partners, RecordNavigator::Post);
        QCOMPARE(shown(partners, u"Name"_qs), (QStringList{u"a"_qs, u"e"_qs, u"c"_qs}));
        // The new row got PID P2 from the focused master; the master table itself is unchanged.
        QCOMPARE(stored(data->AProjectPartner, u"PID"_qs),
                 (QStringList{u"P2"_qs, u"P1"_qs, u"P2"_qs, u"P2"_qs, u"P22"_qs}));
        QCOMPARE(stored(data->AProject, u"ID"_qs), (QStringList{u"P1"_qs, u"P2"_qs, u"P3"_qs}));
    }

    // A role inserted under a person takes the person's number from the table's after-insert rule.
    void detailInsertKeepsTheTablesOwnLink() {
        fill(data->APersons, {u"id"_qs, u"FirstName"_qs}, {{11, u"Ann"_qs}, {12, u"Bob"_qs}});
        fill(data->ARoles, {u"pid"_qs, u"function"_qs}, {{11, u"lead"_qs}});
        auto detail = std::make_shared<GridDetail>();
        detail->grid.dataset = &data->ARoles;
        detail->masterField = u"id"_qs;
        detail->detailField = u"pid"_qs;
        GridDeclaration d;
        d.dataset = &data->APersons;
        d.detail = detail;
        DataGrid& g = show(d);
        // Bob, id 12, has no roles, so the detail is empty when Insert is pressed; the stored
        // order 12, 11 shows the new role landed before Ann's.
        clickCell(g, 1, u"FirstName"_qs);
        g.detailGrid()->view()->setFocus();
        QTest::keyClick(g.detailGrid()->view(), Qt::Key_Insert);
        // pid is already 12 right after Insert, before any typing or posting.
        QCOMPARE(displayText(data->ARoles.value(u"pid"_qs)), u"12"_qs);
        data->ARoles.setValue(u"function"_qs, u"finance"_qs);
        press(*g.detailGrid(), RecordNavigator::Post);
        QCOMPARE(stored(data->ARoles, u"pid"_qs), (QStringList{u"12"_qs, u"11"_qs}));
        QCOMPARE(shown(*g.detailGrid(), u"function"_qs), QStringList{u"finance"_qs});
    }

    void footerSumsAllRowsOrTheSelectedOnes() {
        GridDeclaration d = expensesGrid();
        // A second footer sum, on id with the format 0.
        d.sums.push_back({u"id"_qs, u"0"_qs, false});
        DataGrid& g = show(d);
        // 10.5 + 9 + 100.25 + 0.1 = 119.85; the ids 1 to 5 add up to 15.
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.85"_qs); // the empty amount is skipped
        QCOMPARE(g.footerText(u"id"_qs), u"15"_qs);
        clickCell(g, 0, u"id"_qs);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.85"_qs); // one focused row: still all rows
        clickCell(g, 2, u"id"_qs, Qt::ControlModifier);
        // Rows 0 and 2 are selected, expenses 1 and 3: 10.5 + 100.25 = 110.75 and 1 + 3 = 4.
        QCOMPARE(g.footerText(u"amounteur"_qs), u"110.75"_qs);
        QCOMPARE(g.footerText(u"id"_qs), u"4"_qs);
        clickCell(g, 3, u"id"_qs, Qt::ControlModifier); // no amount
        QCOMPARE(g.footerText(u"amounteur"_qs), u"110.75"_qs);

        // Filtering and editing change the sums; the filtered-out rows do not count.
        clickCell(g, 4, u"amounteur"_qs);
        // Expense 5 goes from 0.1 to 0.15, so the total rises by 0.05 to 119.90; the plain click
        // on row 4 also ended the selection.
        typeIntoFocusedCell(g, u"0.15"_qs);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.90"_qs);
        g.setFilterText(g.columnOf(u"projectid"_qs), u"P1"_qs);
        // Only P1's expenses 1 and 3 pass the filter: 110.75, and ids adding to 4.
        QCOMPARE(g.footerText(u"amounteur"_qs), u"110.75"_qs);
        QCOMPARE(g.footerText(u"id"_qs), u"4"_qs);
        g.setFilterText(g.columnOf(u"projectid"_qs), QString());
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.90"_qs);

        // Sorting keeps the sums; a filter over sorted rows takes out exactly the rows it hides.
        g.sortByColumn(g.columnOf(u"amounteur"_qs), Qt::DescendingOrder);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.90"_qs);
        g.setFilterText(g.columnOf(u"projectid"_qs), u"P1"_qs);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"110.75"_qs);
        g.setFilterText(g.columnOf(u"projectid"_qs), QString());
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.90"_qs);
    }

    // A sum of money shows two decimals as its cells do, in the footer and the group rows, whatever
    // decimals its declaration asks for; a sum of other numbers keeps its format.
    void sumsOfMoneyShowCents() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        // Two P1 rows: 302718000.5 + 886.4 = 302718886.9, and ids 1 + 2 = 3.
        fill(data->AExpenses, expenseFields,
             {{1, u"P1"_qs, 302718000.5, 4, u"desk"_qs}, {2, u"P1"_qs, 886.4, 1, u"phone"_qs}});
        GridDeclaration d = expensesGrid();
        d.sums = {{u"amounteur"_qs, u"0.##"_qs}, {u"id"_qs, u"0.##"_qs}};
        DataGrid& g = show(d);
        // The amount sum shows two decimals and the US grouping despite its format 0.##; the id
        // sum keeps 0.## and shows 3.
        QCOMPARE(g.footerText(u"amounteur"_qs), u"302,718,886.90"_qs);
        QCOMPARE(g.footerText(u"id"_qs), u"3"_qs);
        g.groupByColumn(g.columnOf(u"projectid"_qs));
        // The group row's sums come in the plain form, with no group separators but with the two
        // decimals.
        QCOMPARE(g.groupModel()->index(0, 0).data(GridGroupModel::GroupSumsRole).toStringList(),
                 (QStringList{u"302718886.90"_qs, u"3"_qs}));
    }

    // A grid on a page not shown works out its figures and scrolls to its row only once shown; what changed
    // meanwhile (the rows replaced, then rows added, edited and deleted) is all in the figures it shows.
    void aHiddenGridCatchesUpWhenShown() {
        DataGrid& g = show(expensesGrid());
        // Hidden before the rows change, so every change below happens while the grid is not
        // shown.
        g.hide();
        QList<QVariantList> rows;
        // 2000 rows of 0.25 give 500.00; the insert adds 10, the edit raises id 7 by 1 and the
        // removal takes 0.25 away with id 8, for 510.75.
        for (int i = 1; i <= 2000; ++i)
            rows.push_back({i, u"P1"_qs, 0.25, 1, u"row"_qs});
        fill(data->AExpenses, expenseFields, rows); // 500.00
        StagingTable& t = data->AExpenses;
        t.last();
        t.insert();
        t.setValue(u"id"_qs, 9001);
        t.setValue(u"amounteur"_qs, 10);
        t.post(); // 510.00
        QVERIFY(t.locate(u"id"_qs, {7}));
        t.edit();
        t.setValue(u"amounteur"_qs, 1.25);
        t.post(); // 511.00
        QVERIFY(t.locate(u"id"_qs, {8}));
        t.remove(); // 510.75
        // Expense 1900 becomes current while the grid is hidden; once shown, the grid must focus
        // it and scroll it into view.
        QVERIFY(t.locate(u"id"_qs, {1900}));

        g.show();
        QVERIFY(g.footerText(u"amounteur"_qs).isEmpty()); // never the figures of the rows that went
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // QTRY polls until the figures catch up after the window is exposed.
        QTRY_COMPARE(g.footerText(u"amounteur"_qs), u"510.75"_qs);
        const QModelIndex current = g.view()->currentIndex();
        // Column 0 of the columns model is id, so the focused row must be expense 1900, and its
        // rectangle must lie inside the viewport.
        QCOMPARE(g.columnsModel()->data(g.columnsModel()->index(g.datasetRow(current), 0)).toInt(), 1900);
        QVERIFY(g.view()->viewport()->rect().intersects(g.view()->visualRect(current)));

        // Many rows replaced while shown (the view then catches up in the next turns of the event loop): the
        // view focuses the new current row and the footer sums the new rows.
        TVantrelData other;
        QList<QVariantList> many;
        for (int i = 1; i <= 20000; ++i)
            many.push_back({i, u"P9"_qs, 0.5, 1, u"row"_qs});
        fill(other.AExpenses, expenseFields, many); // 10000.00
        // takeRowsFrom moves 20000 rows of 0.5 from another module's table into this one in one
        // step, 10000.00 in all; the QTRY checks wait for the view and the footer to catch up.
        t.takeRowsFrom(other.AExpenses);
        QTRY_COMPARE(g.datasetRow(g.view()->currentIndex()), t.currentRow());
        QTRY_COMPARE(g.footerText(u"amounteur"_qs), u"10000.00"_qs);
    }

    // A lookup list replaced at once: the column it feeds is signalled once, after control returns to the
    // event loop, and not at all when the grid's own rows are replaced in the same step.
    void aReplacedListSignalsItsColumnOnceLater() {
        DataGrid& g = show(expensesGrid());
        const int expType = g.columnOf(u"ExpType"_qs);
        QSignalSpy changes(g.columnsModel(), &QAbstractItemModel::dataChanged);
        TVantrelData other;
        fill(other.AExpenseT, {u"id"_qs, u"name"_qs},
             {{1, u"Staff"_qs}, {4, u"Office"_qs}, {9, u"Travel"_qs}});
        // Replacing the list's rows sends no dataChanged on the grid at once, yet reading a cell
        // already gives the new name: code 4 is now Office.
        data->AExpenseT.takeRowsFrom(other.AExpenseT);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(g.columnsModel()->data(g.columnsModel()->index(0, expType)).toString(), u"Office"_qs);
        // One dataChanged follows from the event loop, covering rows 0 to 4 of the ExpType column
        // only.
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes[0][0].toModelIndex(), g.columnsModel()->index(0, expType));
        QCOMPARE(changes[0][1].toModelIndex(), g.columnsModel()->index(4, expType));

        changes.clear();
        fill(other.AExpenseT, {u"id"_qs, u"name"_qs}, {{1, u"Staff"_qs}});
        fill(other.AExpenses, expenseFields, {{7, u"P7"_qs, 1, 1, u"pen"_qs}});
        // The lookup list and the expense rows are replaced in the same step; after 20 ms of event
        // loop no dataChanged has come, and the one row shows type 1 as Staff.
        data->AExpenseT.takeRowsFrom(other.AExpenseT);
        data->AExpenses.takeRowsFrom(other.AExpenses);
        QTest::qWait(20);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(g.columnsModel()->data(g.columnsModel()->index(0, expType)).toString(), u"Staff"_qs);
    }

    // Amounts held as text add exactly: as doubles these three would make ...666.59.
    void footerSumsAreExactToTheCent() {
        fill(data->AProject, {u"ID"_qs, u"TotalCost"_qs},
             {{u"P1"_qs, u"36897607701713.15"_qs},
              {u"P2"_qs, u"67462254487715.83"_qs},
              {u"P3"_qs, u"14207926184237.62"_qs},
              {u"P4"_qs, u""_qs}});
        GridDeclaration d;
        d.dataset = &data->AProject;
        d.columns = {{u"ID"_qs}, {u"TotalCost"_qs}};
        d.sums = {{u"TotalCost"_qs, u"0.00"_qs}};
        DataGrid& g = show(d);
        QCOMPARE(g.footerText(u"TotalCost"_qs), u"118567788373666.60"_qs);
    }

    void groupingByTheGroupPanel() {
        DataGrid& g = show(expensesGrid());
        const QStringList order = stored(*g.dataset(), u"id"_qs);
        // Dropping projectid on the panel groups by it, as dragging its header there does.
        dropColumnOnGroupPanel(g, u"projectid"_qs);
        QCOMPARE(g.groupColumns(), QList<int>{g.columnOf(u"projectid"_qs)});
        GridGroupModel* m = g.groupModel();
        QCOMPARE(m->rowCount(), 3);
        struct Expected {
            QString value;
            int count;
            QString sum;
        };
        // Sums by project: P1 has 10.5 + 100.25, P2 has 9 + 0.1, and P3 only the expense without
        // an amount, which sums to 0.00.
        const QList<Expected> groups{
            {u"P1"_qs, 2, u"110.75"_qs}, {u"P2"_qs, 2, u"9.10"_qs}, {u"P3"_qs, 1, u"0.00"_qs}};
        for (int r = 0; r < groups.size(); ++r) {
            const QModelIndex i = m->index(r, 0);
            QCOMPARE(i.data(GridGroupModel::GroupValueRole).toString(), groups[r].value);
            QCOMPARE(i.data(GridGroupModel::GroupCountRole).toInt(), groups[r].count);
            QCOMPARE(i.data(GridGroupModel::GroupSumsRole).toStringList(), QStringList{groups[r].sum});
            QVERIFY(i.data().toString().contains(groups[r].sum));
        }
        // Groups follow the values P1, P2, P3; inside a group the rows keep the dataset order.
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"1"_qs, u"3"_qs, u"2"_qs, u"5"_qs, u"4"_qs}));

        // Collapsing and expanding with the keyboard.
        const QModelIndex p2 = m->index(1, 0);
        g.view()->setCurrentIndex(p2);
        QTest::keyClick(g.view(), Qt::Key_Right);
        QVERIFY(g.view()->isExpanded(p2));
        QTest::keyClick(g.view(), Qt::Key_Left);
        QVERIFY(!g.view()->isExpanded(p2));
        // The point 9 px in from the group row's left edge is where the expand arrow is expected;
        // clicking it expands the collapsed group again.
        const QPoint arrow(g.view()->visualRect(p2).left() + 9, g.view()->visualRect(p2).center().y());
        QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, arrow);
        QVERIFY(g.view()->isExpanded(p2));

        // A second level from the header's menu: expense types under each project.
        triggerHeaderAction(g, u"ExpType"_qs, u"actionGroupBy"_qs);
        const QModelIndex p1 = m->index(0, 0);
        QCOMPARE(m->rowCount(p1), 2);
        QCOMPARE(m->index(0, 0, p1).data(GridGroupModel::GroupValueRole).toString(), u"Other"_qs);
        QCOMPARE(m->index(1, 0, p1).data(GridGroupModel::GroupValueRole).toString(), u"Personnel costs"_qs);
        QCOMPARE(m->index(1, 0, p1).data(GridGroupModel::GroupSumsRole).toStringList(),
                 QStringList{u"10.50"_qs});

        // An edit in a group updates its sums; an edit of a grouped column moves the row.
        data->AExpenses.setCurrentRow(0);
        data->AExpenses.edit();
        data->AExpenses.setValue(u"amounteur"_qs, 11);
        data->AExpenses.post();
        QCOMPARE(m->index(0, 0).data(GridGroupModel::GroupSumsRole).toStringList(),
                 QStringList{u"111.25"_qs});
        // Moving expense 1 to P3 gives the third group, P3, two rows, and the view's focus follows
        // the row to its new place.
        data->AExpenses.edit();
        data->AExpenses.setValue(u"projectid"_qs, u"P3"_qs);
        data->AExpenses.post();
        QCOMPARE(m->index(2, 0).data(GridGroupModel::GroupCountRole).toInt(), 2);
        QCOMPARE(g.datasetRow(g.view()->currentIndex()), 0); // the focus stays on the moved row

        // Removing the columns from the panel ungroups.
        QTest::mouseClick(g.groupPanel()->findChild<QToolButton*>(u"ungroup_projectid"_qs), Qt::LeftButton);
        QCOMPARE(g.groupColumns(), QList<int>{g.columnOf(u"ExpType"_qs)});
        QTest::mouseClick(g.groupPanel()->findChild<QToolButton*>(u"ungroup_ExpType"_qs), Qt::LeftButton);
        QCOMPARE(m->rowCount(), 5);
        QCOMPARE(stored(*g.dataset(), u"id"_qs), order);
        QCOMPARE(shown(g, u"id"_qs), order);
    }

    void sortingCyclesAndLeavesTheDatasetOrder() {
        DataGrid& g = show(expensesGrid());
        const QStringList order = stored(*g.dataset(), u"id"_qs);
        clickHeader(g, u"amounteur"_qs); // numbers by value, the empty amount first
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"4"_qs, u"5"_qs, u"2"_qs, u"1"_qs, u"3"_qs}));
        // The second click sorts descending (100.25, 10.5, 9, 0.1, then the empty amount), and the
        // third removes the sort.
        clickHeader(g, u"amounteur"_qs);
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"3"_qs, u"1"_qs, u"2"_qs, u"5"_qs, u"4"_qs}));
        clickHeader(g, u"amounteur"_qs);
        QCOMPARE(shown(g, u"id"_qs), order);
        clickHeader(g, u"ExpType"_qs); // a lookup sorts by the name it shows
        // By shown name: Administrative costs (2, 5), Other (3), Personnel costs (1, 4), with ties
        // in dataset order.
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"2"_qs, u"5"_qs, u"3"_qs, u"1"_qs, u"4"_qs}));
        QCOMPARE(stored(*g.dataset(), u"id"_qs), order);
    }

    void filterRow_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("ids");
        // Worked cases over the five expenses: plain text is a contains without regard to case, so
        // P matches phone, lamp and pen; = and <> compare whole values; an empty = matches the row
        // without an amount.
        QTest::newRow("contains, any case")
            << u"description"_qs << u"P"_qs << QStringList{u"2"_qs, u"4"_qs, u"5"_qs};
        QTest::newRow("equal") << u"projectid"_qs << u"=p2"_qs << QStringList{u"2"_qs, u"5"_qs};
        QTest::newRow("equal, empty") << u"amounteur"_qs << u"="_qs << QStringList{u"4"_qs};
        QTest::newRow("not equal") << u"projectid"_qs << u"<>P1"_qs << QStringList{u"2"_qs, u"4"_qs, u"5"_qs};
        // Comparisons on an amount column are numeric and skip the empty amount: below 10 are 9
        // and 0.1, above 9.5 are 10.5 and 100.25, and =9.0 matches 9.
        QTest::newRow("less, as numbers") << u"amounteur"_qs << u"<10"_qs << QStringList{u"2"_qs, u"5"_qs};
        QTest::newRow("greater, as numbers")
            << u"amounteur"_qs << u"> 9.5"_qs << QStringList{u"1"_qs, u"3"_qs};
        QTest::newRow("equal number") << u"amounteur"_qs << u"=9.0"_qs << QStringList{u"2"_qs};
        // A lookup filters by its shown name; on text, > compares by text order, so phone and
        // train pass, but desk, lamp and pen itself do not.
        QTest::newRow("lookup by name") << u"ExpType"_qs << u"person"_qs << QStringList{u"1"_qs, u"4"_qs};
        QTest::newRow("greater, as text") << u"description"_qs << u">pen"_qs << QStringList{u"2"_qs, u"3"_qs};
    }

    void filterRow() {
        QFETCH(QString, field);
        QFETCH(QString, condition);
        QFETCH(QStringList, ids);
        DataGrid& g = show(expensesGrid());
        const QStringList order = stored(*g.dataset(), u"id"_qs);
        // The filter editors are named filter_ plus the field; typing alone applies the condition,
        // with no Enter, and clearing the editor shows every row again.
        QLineEdit* editor = g.filterRow()->findChild<QLineEdit*>(u"filter_"_qs + field);
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QTest::keyClicks(editor, condition);
        QCOMPARE(shown(g, u"id"_qs), ids);
        // Filtering never reorders or changes the dataset.
        QCOMPARE(stored(*g.dataset(), u"id"_qs), order);
        editor->clear();
        QCOMPARE(shown(g, u"id"_qs), order);
    }

    void copyPastesIntoASpreadsheet() {
        DataGrid& g = show(expensesGrid());
        // Moves description to the first visual place, so copies follow the visual order:
        // description, id, projectid and so on.
        g.view()->header()->moveSection(g.view()->header()->visualIndex(g.columnOf(u"description"_qs)), 0);
        clickCell(g, 1, u"description"_qs);
        clickCell(g, 2, u"projectid"_qs, Qt::ShiftModifier); // a rectangle: rows 2-3, description..projectid
        QTest::keyClick(g.view(), Qt::Key_C, Qt::ControlModifier);
        // A line of captions first, then one tab-separated line per row, each ending in a newline.
        QCOMPARE(QApplication::clipboard()->text(),
                 u"description\tid\tprojectid\nphone\t2\tP2\ntrain\t3\tP1\n"_qs);

        // Whole rows, with the lookup's shown name and a quoted text.
        data->AExpenses.setCurrentRow(4);
        data->AExpenses.edit();
        data->AExpenses.setValue(u"description"_qs, u"pen\t\"blue\""_qs);
        data->AExpenses.post();
        clickCell(g, 4, u"id"_qs);
        // Shift+Space selects the whole focused row.
        QTest::keyClick(g.view(), Qt::Key_Space, Qt::ShiftModifier);
        QTest::keyClick(g.view(), Qt::Key_C, Qt::ControlModifier);
        // The text holding a tab and quotes is quoted with its inner quotes doubled, the amount
        // keeps two decimals and the lookup gives its name.
        QCOMPARE(
            QApplication::clipboard()->text(),
            u"description\tid\tprojectid\tamounteur\tExpType\n\"pen\t\"\"blue\"\"\"\t5\tP2\t0.10\tAdministrative costs\n"_qs);
    }

    // An edit of a lookup list signals only the grid rows showing the edited key.
    void aLookupEditSignalsOnlyTheRowsShowingItsKey() {
        DataGrid& g = show(expensesGrid());
        const int expType = g.columnOf(u"ExpType"_qs);
        QSignalSpy changes(g.columnsModel(), &QAbstractItemModel::dataChanged);
        StagingTable& types = data->AExpenseT;
        QVERIFY(types.locate(u"id"_qs, {1}));
        types.edit();
        types.setValue(u"name"_qs, u"Staff"_qs);
        types.post();
        QSet<int> rows;
        // Collects every row of every dataChanged range; each range must lie in the ExpType column
        // alone.
        for (const QList<QVariant>& args : std::as_const(changes)) {
            const auto from = args[0].toModelIndex();
            const auto to = args[1].toModelIndex();
            QCOMPARE(from.column(), expType);
            QCOMPARE(to.column(), expType);
            for (int r = from.row(); r <= to.row(); ++r)
                rows << r;
        }
        QCOMPARE(rows, (QSet<int>{1, 4})); // the two expenses of type 1
        QCOMPARE(g.columnsModel()->data(g.columnsModel()->index(4, expType)).toString(), u"Staff"_qs);
    }

    // Deleting a selection: one removal per run of adjacent rows.
    void deletingASelectionRemovesEachRunAtOnce() {
        DataGrid& g = show(expensesGrid());
        g.setConfirmDelete(false);
        clickCell(g, 0, u"id"_qs);
        clickCell(g, 2, u"id"_qs, Qt::ShiftModifier);
        clickCell(g, 4, u"id"_qs, Qt::ControlModifier);
        // Rows 0 to 2 by Shift-click and row 4 by Ctrl-click: two runs of adjacent rows, 0 to 2
        // and 4.
        QCOMPARE(g.selectedRows(), (QList<int>{0, 1, 2, 4}));
        QSignalSpy removals(&data->AExpenses, &QAbstractItemModel::rowsAboutToBeRemoved);
        g.deleteRecords();
        // One rowsAboutToBeRemoved per run; expense 4, at row 3, remains.
        QCOMPARE(removals.count(), 2);
        QCOMPARE(stored(data->AExpenses, u"id"_qs), QStringList{u"4"_qs});
        QCOMPARE(shown(g, u"id"_qs), QStringList{u"4"_qs});
    }

    // Dragging a column's edge resizes it many times; the layout is written once the resizing stops.
    void aResizeIsSavedOnceItEnds() {
        DataGrid& g = show(expensesGrid());
        QHeaderView* h = g.view()->header();
        const QString key = u"DataGrid/testGrid/widths"_qs;
        // Eleven widths from 100 to 200 in steps of 10, as a drag sends them.
        for (int width = 100; width <= 200; width += 10)
            h->resizeSection(g.columnOf(u"description"_qs), width);
        // Nothing is written while the resizing goes on; QTRY then polls until the delayed write
        // arrives with the final width.
        QVERIFY(!QSettings().contains(key));
        QTRY_VERIFY(QSettings().contains(key));
        const QVariantList widths = QSettings().value(key).toList();
        // The widths are stored by visual position.
        QCOMPARE(widths.value(h->visualIndex(g.columnOf(u"description"_qs))).toInt(), 200);
    }

    void columnLayoutIsRemembered() {
        {
            DataGrid& g = show(expensesGrid());
            QHeaderView* h = g.view()->header();
            h->resizeSection(g.columnOf(u"description"_qs), 321);
            h->moveSection(h->visualIndex(g.columnOf(u"amounteur"_qs)), 0);
            // Destroying the grid ends it; the next grid built from the same declaration must come
            // up with the stored width and order.
            grid.reset();
        }
        DataGrid& g = show(expensesGrid());
        QHeaderView* h = g.view()->header();
        QCOMPARE(h->sectionSize(g.columnOf(u"description"_qs)), 321);
        QCOMPARE(h->logicalIndex(0), g.columnOf(u"amounteur"_qs));
        // Moving amounteur to visual place 0 pushed id to place 1.
        QCOMPARE(h->logicalIndex(1), g.columnOf(u"id"_qs));
    }

    // Amounts read as the user's locale writes them on screen; copies and the filter keep the plain form.
    void amountsShowInTheUsersLocale() {
        data->AExpenses.setCurrentRow(2);
        data->AExpenses.edit();
        data->AExpenses.setValue(u"amounteur"_qs, 1234567.5);
        data->AExpenses.post();
        // The value is set before the locale changes, so only its display is localised.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        DataGrid& g = show(expensesGrid());
        const int amount = g.columnOf(u"amounteur"_qs);
        QCOMPARE(g.viewIndex(2, amount).data().toString(), u"1.234.567,50"_qs);
        QCOMPARE(g.viewIndex(1, amount).data().toString(), u"9,00"_qs);
        QCOMPARE(g.viewIndex(3, amount).data().toString(), QString());
        QVERIFY(g.viewIndex(1, amount).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        // 10.5 + 9 + 1234567.5 + 0.1 = 1234587.1, shown in the German form.
        QCOMPARE(g.footerText(u"amounteur"_qs), u"1.234.587,10"_qs);
        // The condition is written in the plain form and matches only expense 3.
        g.setFilterText(amount, u">1000"_qs);
        QCOMPARE(shown(g, u"id"_qs), QStringList{u"3"_qs});
        clickCell(g, 2, u"amounteur"_qs);
        QTest::keyClick(g.view(), Qt::Key_C, Qt::ControlModifier);
        // The clipboard gets the plain form with two decimals, not the German one.
        QCOMPARE(QApplication::clipboard()->text(), u"amounteur\n1234567.50\n"_qs);
    }

    // The footer says whether it shows all rows or the selected ones, and offers other figures.
    void footerSaysWhatItShows() {
        DataGrid& g = show(expensesGrid());
        QCOMPARE(g.footerLabel(), u"Total"_qs);
        clickCell(g, 0, u"id"_qs);
        QCOMPARE(g.footerLabel(), u"Total"_qs); // one focused row is no selection
        clickCell(g, 2, u"id"_qs, Qt::ControlModifier);
        // Rows 0 and 2 are selected: the label counts two rows, and the sum is 10.5 + 100.25.
        QCOMPARE(g.footerLabel(), u"Selected (2 rows)"_qs);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"110.75"_qs);
        clickCell(g, 1, u"id"_qs);
        QCOMPARE(g.footerLabel(), u"Total"_qs);

        // Picks a figure from a column's footer menu by the action's object name.
        auto choose = [&](const QString& field, const QString& action) {
            std::unique_ptr<QMenu> menu(g.createFooterMenu(g.columnOf(field), &g));
            QAction* a = menu->findChild<QAction*>(action);
            QVERIFY2(a, qPrintable(action));
            a->trigger();
        };
        // All rows: four amounts, since the empty one is not counted, with average 119.85 / 4 =
        // 29.9625 shown as 29.96. Selected expenses 1 and 4: only 10.50 counts.
        const struct {
            QString action;
            QString all;
            QString selected; // expenses 1 and 4 (no amount)
        } figures[] = {{u"summaryCount"_qs, u"Count: 4"_qs, u"Count: 1"_qs},
                       {u"summaryAverage"_qs, u"Avg: 29.96"_qs, u"Avg: 10.50"_qs},
                       {u"summaryMinimum"_qs, u"Min: 0.10"_qs, u"Min: 10.50"_qs},
                       {u"summaryMaximum"_qs, u"Max: 100.25"_qs, u"Max: 10.50"_qs},
                       {u"summarySum"_qs, u"119.85"_qs, u"10.50"_qs}};
        for (const auto& f : figures) {
            choose(u"amounteur"_qs, f.action);
            // A plain click on row 1 ends any selection before the all-rows check; row 0 and a
            // Ctrl-click on row 3 then select expenses 1 and 4.
            clickCell(g, 1, u"id"_qs);
            QCOMPARE(g.footerText(u"amounteur"_qs), f.all);
            clickCell(g, 0, u"id"_qs);
            clickCell(g, 3, u"id"_qs, Qt::ControlModifier);
            QCOMPARE(g.footerText(u"amounteur"_qs), f.selected);
        }
        // A column without a declared sum gets a figure, and loses it again.
        choose(u"description"_qs, u"summaryMaximum"_qs);
        clickCell(g, 1, u"id"_qs);
        // Max on a text column follows text order: train over all rows, phone among P2's phone and
        // pen, lamp among expenses 1 and 4.
        QCOMPARE(g.footerText(u"description"_qs), u"Max: train"_qs);
        g.setFilterText(g.columnOf(u"projectid"_qs), u"P2"_qs); // the figure follows the filter
        QCOMPARE(g.footerText(u"description"_qs), u"Max: phone"_qs);
        g.setFilterText(g.columnOf(u"projectid"_qs), QString());
        clickCell(g, 0, u"id"_qs);
        clickCell(g, 3, u"id"_qs, Qt::ControlModifier);
        QCOMPARE(g.footerText(u"description"_qs), u"Max: lamp"_qs);
        choose(u"description"_qs, u"summaryNone"_qs);
        QCOMPARE(g.footerText(u"description"_qs), QString());
    }

    // Shift+click adds sort columns; a plain click sorts by one column again.
    void sortingBySeveralColumns() {
        DataGrid& g = show(expensesGrid());
        auto shiftClickHeader = [&](const QString& field) {
            QHeaderView* h = g.view()->header();
            const int section = g.columnOf(field);
            QTest::mouseClick(
                h->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2));
        };
        const QStringList order = stored(*g.dataset(), u"id"_qs);
        // Shift-clicking two headers sorts by projectid, then by amounteur, both ascending: P1 (1,
        // 3), P2 (5, 2), P3 (4).
        shiftClickHeader(u"projectid"_qs);
        shiftClickHeader(u"amounteur"_qs);
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"1"_qs, u"3"_qs, u"5"_qs, u"2"_qs, u"4"_qs}));
        // A second Shift-click on amounteur turns only that key descending: P1 (3, 1), P2 (2, 5),
        // P3 (4).
        shiftClickHeader(u"amounteur"_qs);
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"3"_qs, u"1"_qs, u"2"_qs, u"5"_qs, u"4"_qs}));
        const QAbstractItemModel* m = g.view()->model();
        // With several keys each caption carries an up or down triangle and its key's rank.
        QCOMPARE(m->headerData(g.columnOf(u"projectid"_qs), Qt::Horizontal).toString(),
                 u"projectid \u25B21"_qs);
        QCOMPARE(m->headerData(g.columnOf(u"amounteur"_qs), Qt::Horizontal).toString(),
                 u"amounteur \u25BC2"_qs);
        QVERIFY(!g.view()->header()->isSortIndicatorShown()); // the captions' arrows alone: one per header
        shiftClickHeader(u"projectid"_qs); // descending first key, the second still descending
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"4"_qs, u"2"_qs, u"5"_qs, u"3"_qs, u"1"_qs}));
        shiftClickHeader(u"projectid"_qs); // left out
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"3"_qs, u"1"_qs, u"2"_qs, u"5"_qs, u"4"_qs}));
        // A plain click replaces all keys with id ascending and brings back Qt's indicator.
        clickHeader(g, u"id"_qs);
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs}));
        QVERIFY(g.view()->header()->isSortIndicatorShown()); // one key: Qt's arrow, the caption plain
        QCOMPARE(m->headerData(g.columnOf(u"amounteur"_qs), Qt::Horizontal).toString(), u"amounteur"_qs);
        QCOMPARE(stored(*g.dataset(), u"id"_qs), order);
    }

    void columnChooserHidesAndRemembers() {
        {
            DataGrid& g = show(expensesGrid());
            ColumnChooser* chooser = g.showColumnChooser();
            QListWidget* list = chooser->list();
            // The chooser lists the five columns in declaration order; unticking description hides
            // it.
            QCOMPARE(list->count(), 5);
            QCOMPARE(list->item(4)->text(), u"description"_qs);
            list->item(4)->setCheckState(Qt::Unchecked);
            QVERIFY(g.isColumnHidden(g.columnOf(u"description"_qs)));
            QCOMPARE(g.shownColumns().size(), 4);
            // Hiding all but one: the last shown column cannot be unticked.
            for (int i = 0; i < 3; ++i)
                chooser->list()->item(i)->setCheckState(Qt::Unchecked);
            QCOMPARE(g.shownColumns(), QList<int>{g.columnOf(u"ExpType"_qs)});
            // The one remaining column, ExpType, can no longer be unticked, and setColumnHidden on
            // it is ignored too.
            QVERIFY(!(chooser->list()->item(3)->flags() & Qt::ItemIsUserCheckable));
            g.setColumnHidden(g.columnOf(u"ExpType"_qs), true);
            QCOMPARE(g.shownColumns().size(), 1);
            // id is ticked again before the grid is destroyed; the next grid shows id and ExpType,
            // the state last stored.
            chooser->list()->item(0)->setCheckState(Qt::Checked); // id back
            grid.reset();
        }
        DataGrid& g = show(expensesGrid());
        QCOMPARE(g.shownColumns(), (QList<int>{g.columnOf(u"id"_qs), g.columnOf(u"ExpType"_qs)}));
        g.setColumnHidden(g.columnOf(u"description"_qs), false);
        // A column that was hidden gets a nonzero width when shown again.
        QVERIFY(g.view()->header()->sectionSize(g.columnOf(u"description"_qs)) > 0);
    }

    void bestFitShowsEveryValue() {
        data->AExpenses.setCurrentRow(0);
        data->AExpenses.edit();
        data->AExpenses.setValue(u"description"_qs, u"a rather long description of a desk"_qs);
        data->AExpenses.post();
        DataGrid& g = show(expensesGrid());
        QHeaderView* h = g.view()->header();
        const int description = g.columnOf(u"description"_qs), id = g.columnOf(u"id"_qs);
        h->resizeSection(description, 20);
        h->resizeSection(id, 300);
        // Best fit from description's menu fits every column: description widens to its longest
        // text, and id, set to 300, shrinks below 150 but not under its caption's width.
        triggerHeaderAction(g, u"description"_qs, u"actionBestFitAll"_qs);
        const QFontMetrics fm = g.view()->fontMetrics();
        QVERIFY(h->sectionSize(description) >=
                fm.horizontalAdvance(u"a rather long description of a desk"_qs));
        QVERIFY(h->sectionSize(id) < 150);
        QVERIFY(h->sectionSize(id) >= fm.horizontalAdvance(u"id"_qs));
    }

    void tooltipShowsACutOffText() {
        DataGrid& g = show(expensesGrid());
        QHeaderView* h = g.view()->header();
        const int description = g.columnOf(u"description"_qs);
        // Sends a tooltip help event straight to the viewport at a cell's centre and returns the
        // tooltip text, or an empty string when none is shown.
        auto hover = [&](int row) -> QString {
            const QPoint at = cellCenter(g, row, u"description"_qs);
            QHelpEvent help(QEvent::ToolTip, at, g.view()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g.view()->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        h->resizeSection(description, 22);
        // At 22 px the text phone is cut off, so the tooltip shows it whole; at 300 px nothing is
        // cut and no tooltip appears.
        QCOMPARE(hover(1), u"phone"_qs);
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        h->resizeSection(description, 300);
        QCOMPARE(hover(1), QString());
    }

    void findPanelHighlightsAndMoves() {
        DataGrid& g = show(expensesGrid());
        clickCell(g, 0, u"id"_qs);
        QTest::keyClick(g.view(), Qt::Key_F, Qt::ControlModifier);
        FindPanel* panel = g.findPanel();
        QVERIFY(panel->isVisible());
        QVERIFY(panel->edit()->hasFocus());
        QTest::keyClicks(panel->edit(), u"pe"_qs);
        QCOMPARE(g.findMatchCount(), 3); // "Personnel costs" twice, "pen"
        QCOMPARE(panel->findChild<QLabel*>(u"findCount"_qs)->text(), u"3 matches"_qs);
        const int type = g.columnOf(u"ExpType"_qs), description = g.columnOf(u"description"_qs);
        // Row 3's type is Personnel costs, a match; row 1's description, phone, holds no pe.
        QVERIFY(g.isFindMatch(g.viewIndex(3, type)));
        QVERIFY(!g.isFindMatch(g.viewIndex(1, description)));

        // Enter walks the matches in the order shown, and wraps; Shift+Enter goes back.
        auto focused = [&] {
            return std::pair(g.datasetRow(g.view()->currentIndex()), g.view()->currentIndex().column());
        };
        // Enter walks the matches row by row and left to right: row 0's type, row 3's type, row
        // 4's description, then back to row 0.
        QTest::keyClick(panel->edit(), Qt::Key_Return);
        QCOMPARE(focused(), std::pair(0, type));
        QTest::keyClick(panel->edit(), Qt::Key_Return);
        QCOMPARE(focused(), std::pair(3, type));
        QTest::keyClick(panel->edit(), Qt::Key_Return);
        QCOMPARE(focused(), std::pair(4, description));
        QTest::keyClick(panel->edit(), Qt::Key_Return);
        QCOMPARE(focused(), std::pair(0, type));
        QTest::keyClick(panel->edit(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(focused(), std::pair(4, description));
        // The dataset's current row follows the focused match.
        QCOMPARE(g.dataset()->currentRow(), 4);

        // A match that is not focused is painted on the marked background; after Escape it is not.
        const QRect cell = g.view()->visualRect(g.viewIndex(3, type));
        auto pixel = [&] {
            return g.view()->viewport()->grab().toImage().pixelColor(cell.topLeft() + QPoint(3, 3));
        };
        QCOMPARE(pixel(), QColor(255, 226, 110));
        // In a dark palette the mark is a deep amber, under which the light text stays readable.
        QPalette dark = g.view()->palette();
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        g.view()->setPalette(dark);
        QCOMPARE(pixel(), GridDelegate::findMark(dark));
        QVERIFY(GridDelegate::findMark(dark).lightness() < 100);
        g.view()->setPalette(QPalette());
        // Escape closes the panel and clears every match, so the cell is painted without the mark.
        QTest::keyClick(panel->edit(), Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        QCOMPARE(g.findMatchCount(), 0);
        QVERIFY(pixel() != QColor(255, 226, 110));
    }

    void expandAndCollapseAllGroups() {
        DataGrid& g = show(expensesGrid());
        g.groupByColumn(g.columnOf(u"projectid"_qs));
        g.groupByColumn(g.columnOf(u"ExpType"_qs));
        GridGroupModel* m = g.groupModel();
        auto groups = [&](bool expanded) {
            int n = 0;
            std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                for (int r = 0; r < m->rowCount(parent); ++r) {
                    const QModelIndex i = m->index(r, 0, parent);
                    if (!m->isGroup(i)) continue;
                    if (g.view()->isExpanded(i) == expanded) ++n;
                    walk(i);
                }
            };
            walk({});
            return n;
        };
        // Both actions come from a header menu and act on every group of both levels.
        triggerHeaderAction(g, u"id"_qs, u"actionCollapseAll"_qs);
        QCOMPARE(groups(true), 0);
        triggerHeaderAction(g, u"id"_qs, u"actionExpandAll"_qs);
        QCOMPARE(groups(false), 0);
        // Second level: P1 has types 4 and 9, P2 only type 1, P3 only type 4, so three project
        // groups and four type groups.
        QCOMPARE(groups(true), 3 + 4); // three projects; P1 and P2 have two types each, P3 one
    }

    // Rows copied from a spreadsheet go in front of the focused row, after a preview; all or none.
    void pasteRowsFromASpreadsheet() {
        DataGrid& g = show(expensesGrid());
        clickCell(g, 2, u"id"_qs); // expense 3
        // Captions in another order than the grid's columns are matched by name; lines end in
        // CRLF, and the quoted cell holds a comma and doubled quotes.
        QApplication::clipboard()->setText(u"id\tExpType\tamounteur\tprojectid\tdescription\r\n"
                                           "7\tOther\t1234.5\tP9\t\"chair, \"\"red\"\"\"\r\n"
                                           "8\tAdministrative costs\t2\tP9\tink\r\n"_qs);
        // The preview lists two rows in the clipboard's column order, the quoted cell unwrapped;
        // accepting pastes them.
        answerDialog<PasteDialog>(
            [&](PasteDialog& d) {
                QTableWidget* t = d.preview();
                QCOMPARE(t->rowCount(), 2);
                QCOMPARE(t->horizontalHeaderItem(1)->text(), u"ExpType"_qs);
                QCOMPARE(t->item(0, 4)->text(), u"chair, \"red\""_qs);
                d.accept();
            },
            [&] { QTest::keyClick(g.view(), Qt::Key_V, Qt::ControlModifier); });
        // Both rows went in front of expense 3 at dataset row 2, and the lookup names were stored
        // as their codes, 9 and 1.
        QCOMPARE(stored(data->AExpenses, u"id"_qs),
                 (QStringList{u"1"_qs, u"2"_qs, u"7"_qs, u"8"_qs, u"3"_qs, u"4"_qs, u"5"_qs}));
        QCOMPARE(stored(data->AExpenses, u"ExpType"_qs).mid(2, 2), (QStringList{u"9"_qs, u"1"_qs}));
        QCOMPARE(stored(data->AExpenses, u"amounteur"_qs).mid(2, 2), (QStringList{u"1234.5"_qs, u"2"_qs}));
        QCOMPARE(stored(data->AExpenses, u"description"_qs)[2], u"chair, \"red\""_qs);

        // Without captions the cells go into the shown columns from the focused one on.
        clickCell(g, 0, u"projectid"_qs);
        // Without captions, P7 and 5 fill projectid and the next shown column, amounteur; the new
        // row goes in front of row 0 and so becomes row 0.
        answerDialog<PasteDialog>([](PasteDialog& d) { d.accept(); },
                                  [&] { QVERIFY(g.pasteText(u"P7\t5\n"_qs)); });
        QCOMPARE(stored(data->AExpenses, u"projectid"_qs)[0], u"P7"_qs);
        QCOMPARE(stored(data->AExpenses, u"amounteur"_qs)[0], u"5"_qs);

        // Cancelled, or one row that cannot be stored: nothing changes.
        const QStringList before = stored(data->AExpenses, u"id"_qs);
        const QString rows = u"9\tP1\t1\tNo such type\n10\tP1\t2\tOther\n"_qs;
        clickCell(g, 1, u"id"_qs);
        // A rejected preview pastes nothing, and pasteText returns false.
        answerDialog<PasteDialog>([](PasteDialog& d) { d.reject(); }, [&] { QVERIFY(!g.pasteText(rows)); });
        QCOMPARE(stored(data->AExpenses, u"id"_qs), before);
        // Replaces the QFAIL handler with one that keeps the last message, since the failing paste
        // must report.
        disconnect(grid.get(), &DataGrid::errorOccurred, this, nullptr);
        QString error;
        connect(grid.get(), &DataGrid::errorOccurred, this, [&](const QString& m) { error = m; });
        answerDialog<PasteDialog>([](PasteDialog& d) { d.accept(); }, [&] { QVERIFY(!g.pasteText(rows)); });
        QCOMPARE(stored(data->AExpenses, u"id"_qs), before);
        // Row 1 holds a type name that is not in the list, so neither row is pasted and the
        // dataset stays in Browse.
        QCOMPARE(
            error,
            u"No row was pasted: pasted row 1 cannot be stored.\n\"No such type\" is not in the list of ExpType."_qs);
        QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
    }

    // Numbers typed, pasted and filtered as the user's locale writes them or in the plain form; each held as
    // the import holds its plain form, and one that neither form reads refused at once, saying why.
    void numbersAsTheUserWritesThem_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("plain"); // what the import would have been given; null: refused
        QTest::addColumn<QString>("error");
        const QLocale de(QLocale::German, QLocale::Germany), en(QLocale::English, QLocale::UnitedStates);
        // The reason names the locale's form and the plain form, or only the plain one in the C
        // locale.
        const QString noNumberDe = u"is no number: write it as 1.234,56 or 1234.56."_qs;
        const QString noNumberEn = u"is no number: write it as 1,234.56 or 1234.56."_qs;
        const QString noAmount = u"is no amount (finite, at most 10^15 either way)"_qs;
        QTest::newRow("de grouped") << de << u"amounteur"_qs << u"1.234,56"_qs << u"1234.56"_qs << QString();
        QTest::newRow("de comma") << de << u"amounteur"_qs << u"-1234,5"_qs << u"-1234.5"_qs << QString();
        // In German the point in 1.234 groups thousands and reads as 1234; in English it is a
        // decimal point and stays 1.234.
        QTest::newRow("de thousands") << de << u"amounteur"_qs << u"1.234"_qs << u"1234"_qs << QString();
        QTest::newRow("de plain") << de << u"amounteur"_qs << u"1234.5"_qs << u"1234.5"_qs << QString();
        QTest::newRow("de plain fraction")
            << de << u"amounteur"_qs << u"0.125"_qs << u"0.125"_qs << QString();
        QTest::newRow("de misgrouped") << de << u"amounteur"_qs << u"1.23,4"_qs << QString() << noNumberDe;
        QTest::newRow("de two commas") << de << u"amounteur"_qs << u"1,2,3"_qs << QString() << noNumberDe;
        // 2.000.000.000.000.000 is 2 × 10^15, over the limit of 10^15, so it is refused as no
        // amount.
        QTest::newRow("de past the limit")
            << de << u"amounteur"_qs << u"2.000.000.000.000.000"_qs << QString() << noAmount;
        // TotalCost holds its amount as text, yet reads typed numbers in the same forms.
        QTest::newRow("de amount as text")
            << de << u"TotalCost"_qs << u"1.234,5"_qs << u"1234.5"_qs << QString();
        QTest::newRow("de text past the limit")
            << de << u"TotalCost"_qs << u"1e16"_qs << QString() << noAmount;
        QTest::newRow("de text no number")
            << de << u"TotalCost"_qs << u"12 EUR"_qs << QString() << noNumberDe;
        QTest::newRow("de integer") << de << u"id"_qs << u"1.234"_qs << u"1234"_qs << QString();
        QTest::newRow("en grouped") << en << u"amounteur"_qs << u"1,234.56"_qs << u"1234.56"_qs << QString();
        QTest::newRow("en point") << en << u"amounteur"_qs << u"1.234"_qs << u"1.234"_qs << QString();
        QTest::newRow("en comma") << en << u"amounteur"_qs << u"1234,56"_qs << QString() << noNumberEn;
        QTest::newRow("en amount as text")
            << en << u"TotalCost"_qs << u"12,500"_qs << u"12500"_qs << QString();
        QTest::newRow("en integer") << en << u"id"_qs << u"1,234"_qs << u"1234"_qs << QString();
        QTest::newRow("plain only") << QLocale::c() << u"amounteur"_qs << u"1,234.56"_qs << QString()
                                    << u"is no number: write it as 1234.56."_qs;
    }

    void numbersAsTheUserWritesThem() {
        QFETCH(QLocale, locale);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, plain);
        QFETCH(QString, error);
        QLocale::setDefault(locale);
        auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        StagingTable& table = field == u"TotalCost"_qs ? data->AProject : data->AExpenses;
        // One row without a value, so the column starts empty.
        fill(table, {field}, {{QVariant()}});
        // What the import holds for the plain form.
        QString held;
        // held is what setValue stores for the plain text, read back as key text; the edit is
        // cancelled so the row stays empty.
        if (!plain.isNull()) {
            table.edit();
            table.setValue(field, plain);
            held = keyText(table.value(field));
            table.cancel();
        }
        GridDeclaration d;
        d.dataset = &table;
        d.columns = {amountColumn(field)};
        // id is a plain column, not an amount, so it gets a default column.
        if (field == u"id"_qs) d.columns = {{field}};
        DataGrid& g = show(d);
        grid->disconnect(this);
        QStringList errors;
        connect(grid.get(), &DataGrid::errorOccurred, this, [&](const QString& m) { errors.append(m); });

        // The cell editor: refused at once, with the reason.
        clickCell(g, 0, field);
        typeIntoFocusedCell(g, typed);
        // A refused text reports one error naming the typed text and the reason; the pending edit
        // is then cancelled.
        QCOMPARE(errors.size(), plain.isNull() ? 1 : 0);
        if (plain.isNull()) {
            QVERIFY2(errors[0].endsWith(error), qPrintable(errors[0]));
            QVERIFY2(errors[0].contains(typed), qPrintable(errors[0]));
            g.dataset()->cancel();
        } else {
            g.dataset()->post();
        }
        QCOMPARE(stored(table, field).constFirst(), held);
        if (!plain.isNull()) {
            // What the editor shows again reads back as the same value: an unchanged cell stays unchanged.
            typeIntoFocusedCell(g, lineEditText(g));
            QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
        }

        // The filter row reads the user's form too (matching the amount as shown, to the cent).
        if (held.section(u'.', 1).size() <= 2) {
            g.setFilterText(g.columnOf(field), u"="_qs + typed);
            QCOMPARE(g.view()->model()->rowCount(), plain.isNull() ? 0 : 1);
            g.setFilterText(g.columnOf(field), QString());
        }

        // Paste: the preview shows how the value was read; a refused value offers no Paste.
        errors.clear();
        bool pasted = false;
        answerDialog<PasteDialog>(
            [&](PasteDialog& p) {
                QTableWidgetItem* cell = p.preview()->item(0, 0);
                auto* ok = p.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                // A refused text disables Paste; the preview cell's tooltip carries the reason,
                // and the label names row 1 and the field.
                QCOMPARE(ok->isEnabled(), !plain.isNull());
                if (plain.isNull()) {
                    QVERIFY(cell->toolTip().endsWith(error));
                    QVERIFY(p.findChild<QLabel*>()->text().contains(u"Row 1, "_qs + field + u": "_qs));
                    p.reject();
                } else {
                    QCOMPARE(cell->text(), g.columnsModel()->shownText(0, held));
                    p.accept();
                }
            },
            [&] { pasted = g.pasteText(typed + u'\n'); });
        QCOMPARE(pasted, !plain.isNull());
        QVERIFY(errors.isEmpty());
        // An accepted paste adds a row in front, so the first stored value is held again; a
        // refused one adds nothing.
        QCOMPARE(table.storedRowCount(), plain.isNull() ? 1 : 2);
        QCOMPARE(stored(table, field).constFirst(), held);
    }

    // The locale's form is strict, so that what it does not read is left to the plain form as it stands.
    void localeFormsOfAmounts_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain"); // null: refused
        const QLocale de(QLocale::German, QLocale::Germany), fr(QLocale::French, QLocale::France);
        const QLocale sv(QLocale::Swedish, QLocale::Sweden), hu(QLocale::Hungarian, QLocale::Hungary);
        // 0.123 (a first group of 0), 1.23 and 1.2345 (groups not of three digits) fail the German
        // form and are read in the plain form instead.
        QTest::newRow("de leading zero group") << de << u"0.123"_qs << u"0.123"_qs;
        QTest::newRow("de short group") << de << u"1.23"_qs << u"1.23"_qs;
        QTest::newRow("de long group") << de << u"1.2345"_qs << u"1.2345"_qs;
        // A first group of four digits fails the German form, and the comma stops the plain form,
        // so the text is refused.
        QTest::newRow("de first group too long") << de << u"1234.567,8"_qs << QString();
        // The blanks around the text are dropped.
        QTest::newRow("de groups") << de << u" -12.345.678,9 "_qs << u"-12345678.9"_qs;
        QTest::newRow("de exponent") << de << u"1e3"_qs << u"1e3"_qs;
        // French grouping is read from a typed space or a narrow no-break space; Swedish takes
        // U+2212 as minus; Hungarian takes a no-break space.
        QTest::newRow("fr space typed") << fr << u"1 234,5"_qs << u"1234.5"_qs;
        QTest::newRow("fr narrow space") << fr << u"1\u202F234,5"_qs << u"1234.5"_qs;
        QTest::newRow("fr plain") << fr << u"1234.5"_qs << u"1234.5"_qs;
        QTest::newRow("sv minus sign") << sv << u"\u22121234,5"_qs << u"-1234.5"_qs;
        QTest::newRow("hu no-break space") << hu << u"1\u00A0234,56"_qs << u"1234.56"_qs;
        // Two digits split by a space make no number in any form.
        QTest::newRow("hu two groups in a space") << hu << u"5 5"_qs << QString();
    }

    void localeFormsOfAmounts() {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(QString, plain);
        try {
            // readInput gives the plain text of the value read, or throws Error when neither form
            // reads it.
            const QVariant read = readInput(ColumnInput::Amount, text, locale);
            QVERIFY2(!plain.isNull(), qPrintable(read.toString()));
            QCOMPARE(read.toString(), plain);
        } catch (const Error& e) {
            QVERIFY2(plain.isNull(), qPrintable(e.message()));
        }
    }

    // A text that both forms read, differently ("1.234" in German), is the locale's when typed or pasted
    // alone, and the plain form's in a pasted column written as files write numbers. A plain text as the
    // export and the grid's copies write amounts never reads otherwise in a locale's form.
    void aPastedColumnIsReadInOneForm() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        for (const QLocale& locale :
             {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedKingdom),
              QLocale(QLocale::French, QLocale::France)})
            for (double value :
                 {0.0, 0.1, 1.5, 12.34, 999.99, 1234.5, 1000.0, 1234567.89, -7.1, 999999999999999.0})
                for (const QString& written : {forms::writeAmount(value), plainAmount(value)}) {
                    const QVariant read = readInput(ColumnInput::Amount, written, locale);
                    QCOMPARE(forms::readAmount(read.toString()).value, forms::readAmount(written).value);
                }

        DataGrid& g = show(expensesGrid());
        clickCell(g, 0, u"amounteur"_qs);
        const auto paste = [&](const QString& column) {
            // Each paste goes in front of row 0, so the first two stored amounts are the column
            // just pasted.
            answerDialog<PasteDialog>([](PasteDialog& p) { p.accept(); },
                                      [&] { QVERIFY(g.pasteText(column)); });
            return stored(data->AExpenses, u"amounteur"_qs).mid(0, 2);
        };
        // 2,5 reads only in the German form, so the whole column is read in it and 1.234 becomes
        // 1234.
        QCOMPARE(paste(u"1.234\n2,5\n"_qs), (QStringList{u"1234"_qs, u"2.5"_qs}));
        // Both lines read in the plain form, so the column is read in it and 1.234 stays 1.234.
        QCOMPARE(paste(u"1.234\n2.5\n"_qs), (QStringList{u"1.234"_qs, u"2.5"_qs}));
    }

    // A date column has a date editor with a calendar; a day that does not exist is refused at once, typed
    // or pasted; the locale's short form is read besides yyyy-mm-dd.
    void datesAreRealDays_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // null: refused
        const QLocale de(QLocale::German, QLocale::Germany), en(QLocale::English, QLocale::UnitedStates);
        // German reads yyyy-mm-dd and its short form day.month.year; the two-digit year 19 is read
        // as 2019.
        QTest::newRow("de plain") << de << u"2019-02-28"_qs << u"2019-02-28"_qs;
        QTest::newRow("de short form") << de << u"01.03.2019"_qs << u"2019-03-01"_qs;
        QTest::newRow("de short year") << de << u"1.3.19"_qs << u"2019-03-01"_qs;
        QTest::newRow("de no such day") << de << u"2019-02-30"_qs << QString();
        QTest::newRow("de no such day, short") << de << u"30.02.2019"_qs << QString();
        // US English reads month/day/year; 2023 has no 29 February, 2024 has one.
        QTest::newRow("en short form") << en << u"3/1/2019"_qs << u"2019-03-01"_qs;
        QTest::newRow("en no such day") << en << u"2/29/2023"_qs << QString();
        QTest::newRow("en leap day") << en << u"2024-02-29"_qs << u"2024-02-29"_qs;
    }

    void datesAreRealDays() {
        QFETCH(QLocale, locale);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QLocale::setDefault(locale);
        auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        fill(data->AExpenses, {u"id"_qs, u"invoicedate"_qs}, {{1, u"2020-01-15"_qs}});
        GridDeclaration d;
        d.dataset = &data->AExpenses;
        d.columns = {{u"id"_qs}, {u"invoicedate"_qs}};
        DataGrid& g = show(d);
        grid->disconnect(this);
        QStringList errors;
        connect(grid.get(), &DataGrid::errorOccurred, this, [&](const QString& m) { errors.append(m); });
        // The helper is called through :: because the QString named stored, fetched above, hides
        // it.
        const auto held = [&] { return ::stored(data->AExpenses, u"invoicedate"_qs); };

        clickCell(g, 0, u"invoicedate"_qs);
        QTest::keyClick(g.view(), Qt::Key_F2);
        // Date columns get a QDateEdit with a calendar popup, opened on the cell's current date.
        auto* editor = qobject_cast<QDateEdit*>(g.view()->openEditor());
        QVERIFY(editor);
        QVERIFY(editor->calendarPopup());
        QCOMPARE(editor->date(), QDate(2020, 1, 15));
        QLineEdit* text = editor->findChild<QLineEdit*>();
        text->selectAll();
        QTest::keyClicks(editor, typed);
        QCOMPARE(text->text(), typed); // as typed, never made another day
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!g.view()->isEditing());
        // A refused day reports one error naming the typed text; cancelling leaves the former
        // date.
        if (stored.isNull()) {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].startsWith(u"AExpenses.invoicedate: '"_qs + typed +
                                          u"' is no real day: write a date as 2019-02-01 or "_qs),
                     qPrintable(errors[0]));
            g.dataset()->cancel();
            QCOMPARE(held(), QStringList{u"2020-01-15"_qs});
        } else {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
            g.dataset()->post();
            QCOMPARE(held(), QStringList{stored});
            // The filter row reads the date as typed, too.
            g.setFilterText(g.columnOf(u"invoicedate"_qs), u"="_qs + typed);
            QCOMPARE(g.view()->model()->rowCount(), 1);
            g.setFilterText(g.columnOf(u"invoicedate"_qs), u"="_qs + u"2020-01-15"_qs);
            QCOMPARE(g.view()->model()->rowCount(), 0);
            g.setFilterText(g.columnOf(u"invoicedate"_qs), QString());
        }

        // An empty date opened and closed unchanged stays empty; a day chosen in the calendar is stored.
        data->AExpenses.setCurrentRow(0);
        data->AExpenses.edit();
        // Clears the date so the empty-editor case below starts from no value.
        data->AExpenses.setValue(u"invoicedate"_qs, QVariant());
        data->AExpenses.post();
        clickCell(g, 0, u"invoicedate"_qs);
        QTest::keyClick(g.view(), Qt::Key_F2);
        QCOMPARE(g.view()->openEditor()->findChild<QLineEdit*>()->text(), QString());
        // Return on an empty editor changes nothing: no Edit state, and the date stays empty.
        QTest::keyClick(g.view()->openEditor(), Qt::Key_Return);
        QTRY_VERIFY(!g.view()->isEditing());
        QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(held(), QStringList{QString()});
        QTest::keyClick(g.view(), Qt::Key_F2);
        // A date set on the editor, as the calendar sets it, is stored as yyyy-mm-dd.
        qobject_cast<QDateEdit*>(g.view()->openEditor())->setDate(QDate(2021, 5, 6));
        QTest::keyClick(g.view()->openEditor(), Qt::Key_Return);
        QTRY_VERIFY(!g.view()->isEditing());
        g.dataset()->post();
        QCOMPARE(held(), QStringList{u"2021-05-06"_qs});

        errors.clear();
        clickCell(g, 0, u"id"_qs);
        bool pasted = false;
        // Pastes id 2 and the typed date from the id column on; a refused day pastes no row and
        // reports why.
        answerDialog<PasteDialog>([](PasteDialog& p) { p.accept(); },
                                  [&] { pasted = g.pasteText(u"2\t"_qs + typed + u'\n'); });
        QCOMPARE(pasted, !stored.isNull());
        QCOMPARE(held().size(), stored.isNull() ? 1 : 2);
        if (pasted) QCOMPARE(held().constFirst(), stored);
        if (!pasted) QVERIFY(errors.constFirst().contains(u"is no real day"_qs));
    }

    // A cell typed or pasted takes exactly what the import takes from the element the field is read from,
    // except dates and amounts the check calls invalid, which the grid refuses at once, and, in a locale
    // with a form of its own, what that form reads (the locale's form first).
    void editorAndPasteReadValuesAsTheImport_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("plain") << QLocale::c();
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    }

    void editorAndPasteReadValuesAsTheImport() {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        // Where the user's form reads a case otherwise than the import: the value the grid holds.
        const struct {
            QLocale::Language language;
            QString field;
            QString text;
            QString held;
        } ownForm[] = {{QLocale::English, u"amounteur"_qs, u"1,000.00"_qs, u"1000"_qs},
                       {QLocale::English, u"TotalCost"_qs, u"1,000.00"_qs, u"1000.00"_qs},
                       {QLocale::German, u"amounteur"_qs, u"12.345"_qs, u"12345"_qs}};
        for (const test::ValueCase& c : test::valueCases()) {
            const QString field = QLatin1String(c.field);
            const QString what = QLatin1String(c.element) + u" = '" + c.text + u'\'';
            StagingTable* table = data->table(QLatin1String(c.table));
            QVERIFY(table);
            // What the import holds: the text read by the field as it reads an element's text.
            fill(*table, {field}, {{QVariant()}});
            QString imported;
            // The text is stored through setValue as the import stores it and read back as key
            // text, then cancelled so the row stays empty.
            if (c.imported) {
                table->edit();
                table->setValue(field, c.text);
                imported = keyText(table->value(field));
                table->cancel();
            }
            // Expected is what the import holds, unless the import does not take the text or its
            // rule is an .invalid one; then null, meaning the grid must refuse it. A matching
            // ownForm entry overrides both.
            QString expected =
                c.imported && !QString::fromLatin1(c.rule).contains(u".invalid"_qs) ? imported : QString();
            for (const auto& o : ownForm)
                if (o.language == locale.language() && o.field == field && o.text == c.text)
                    expected = o.held;
            GridDeclaration d;
            d.dataset = table;
            d.columns = {{field}};
            DataGrid& g = show(d);
            grid->disconnect(this);
            QStringList errors;
            connect(grid.get(), &DataGrid::errorOccurred, this, [&](const QString& m) { errors.append(m); });

            clickCell(g, 0, field);
            QTest::keyClick(g.view(), Qt::Key_F2);
            QWidget* editor = g.view()->openEditor();
            QVERIFY(editor);
            // Date fields open a DateEditor that takes the text through setText; other fields open
            // a line edit.
            if (auto* date = dynamic_cast<DateEditor*>(editor))
                date->setText(c.text);
            else
                qobject_cast<QLineEdit*>(editor)->setText(c.text);
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_VERIFY(!g.view()->isEditing());
            // Posted when no error came and cancelled otherwise, so the stored value can be
            // compared either way.
            if (errors.isEmpty())
                g.dataset()->post();
            else
                g.dataset()->cancel();
            QVERIFY2(errors.isEmpty() == !expected.isNull(),
                     qPrintable(what + u": "_qs + errors.join(u'\n')));
            QCOMPARE(stored(*table, field).constFirst(), expected.isNull() ? QString() : expected);

            errors.clear();
            bool pasted = false;
            // The paste goes in front of the first row: two rows when accepted, with the pasted
            // value first.
            answerDialog<PasteDialog>([](PasteDialog& p) { p.accept(); },
                                      [&] { pasted = g.pasteText(c.text + u'\n'); });
            QVERIFY2(pasted == !expected.isNull(), qPrintable(what + u": "_qs + errors.join(u'\n')));
            QCOMPARE(table->storedRowCount(), expected.isNull() ? 1 : 2);
            if (pasted) QCOMPARE(stored(*table, field).constFirst(), expected);
        }
    }

    // A grid's title as a sheet's name and in an offered file name: what Excel or a file system refuses
    // becomes a blank, the sheet's name stays within 31 characters and never splits a character.
    void sheetAndFileNamesTakeWhatExcelAndFileSystemsAllow() {
        const QString longTitle = u"Project partners and their roles in 2026"_qs;
        const QString emoji = u"\U0001F4B6"_qs; // two UTF-16 units
        const struct {
            QString title, sheet, file;
        } cases[] = {
            {u"Expenses"_qs, u"Expenses"_qs, u"Expenses 2026-12-13.xlsx"_qs},
            {u"Sums: [A/B]*?\\x"_qs, u"Sums A B x"_qs, u"Sums [A B] x 2026-12-13.xlsx"_qs},
            {u"'Quoted'"_qs, u"Quoted"_qs, u"'Quoted' 2026-12-13.xlsx"_qs},
            {u"a<b>c|d\"e\tf"_qs, u"a<b>c|d\"e f"_qs, u"a b c d e f 2026-12-13.xlsx"_qs},
            {longTitle, longTitle.left(31), longTitle + u" 2026-12-13.xlsx"_qs},
            {QString(30, u'x') + emoji, QString(30, u'x'),
             QString(30, u'x') + emoji + u" 2026-12-13.xlsx"_qs},
            {u"history"_qs, u"history 1"_qs, u"history 2026-12-13.xlsx"_qs},
            {u".hidden"_qs, u".hidden"_qs, u"hidden 2026-12-13.xlsx"_qs},
            {u"[]"_qs, u"Sheet1"_qs, u"[] 2026-12-13.xlsx"_qs},
            {QString(), u"Sheet1"_qs, u"2026-12-13.xlsx"_qs},
        };
        // A 31-unit cut would split the two-unit character after the 30 x, so the sheet name stops
        // before it; history gets a suffix, a leading dot leaves the file name, a sheet name left
        // empty becomes Sheet1, and an empty title leaves only the day in the file name.
        for (const auto& c : cases) {
            QCOMPARE(grid::sheetName(c.title), c.sheet);
            QCOMPARE(grid::suggestedFileName(c.title, QDate(2026, 12, 13), u"xlsx"_qs), c.file);
        }
    }

    // The files hold what the grid shows: filtered, sorted, grouped, hidden columns left out, the footer.
    void exportWritesWhatTheGridShows() {
        DataGrid& g = show(expensesGrid());
        // The filter above 1 drops expenses 4 (no amount) and 5 (0.1); sorted descending, grouped
        // by project and with description hidden, three rows remain.
        g.setFilterText(g.columnOf(u"amounteur"_qs), u">1"_qs);
        g.sortByColumn(g.columnOf(u"amounteur"_qs), Qt::DescendingOrder);
        g.groupByColumn(g.columnOf(u"projectid"_qs));
        g.setColumnHidden(g.columnOf(u"description"_qs), true);
        g.setWindowTitle(u"Expenses: [2026/27]"_qs);
        QTemporaryDir dir;
        QString chosen;
        QStringList offered; // the file names the dialog offered
        QStringList saved;   // where the grid said a file was saved
        // Stands in for the file dialog: records the name offered and returns chosen, where an
        // empty string means cancelled.
        g.chooseExportFile = [&](const QString&, const QString&, const QString& suggested) {
            offered.append(suggested);
            return chosen;
        };
        g.announceSaved = [&](const QString& path) { saved.append(path); };
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // Aims chosen at a file in the temporary directory, triggers the export action by object
        // name and checks the file exists, the offered name is the cleaned title with the day, and
        // the grid announced that path.
        auto exportVia = [&](const char* action, const QString& name) {
            chosen = dir.filePath(name);
            QAction* a = g.exportButton()->menu()->findChild<QAction*>(QLatin1String(action));
            QVERIFY(a);
            a->trigger();
            QVERIFY(QFileInfo::exists(chosen));
            // Offered as the grid's title and the day, said where it went.
            QCOMPARE(offered.constLast(),
                     u"Expenses [2026 27] "_qs + today + u'.' + QFileInfo(name).suffix());
            QCOMPARE(saved.constLast(), chosen);
        };

        exportVia("actionExportCsv", u"expenses.csv"_qs);
        QFile csv(chosen);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.read(3), QByteArray("\xEF\xBB\xBF")); // UTF-8, as spreadsheets recognise it
        // No description column; each group line states its row count and sum; P1's rows are
        // sorted descending; the total is 100.25 + 10.5 + 9 = 119.75.
        QCOMPARE(QString::fromUtf8(csv.readAll()), u"id,projectid,amounteur,ExpType\r\n"
                                                   "projectid: P1  (2 rows; sum of amounteur: 110.75),,,\r\n"
                                                   "3,P1,100.25,Other\r\n"
                                                   "1,P1,10.50,Personnel costs\r\n"
                                                   "projectid: P2  (1 row; sum of amounteur: 9.00),,,\r\n"
                                                   "2,P2,9.00,Administrative costs\r\n"
                                                   "Total,,119.75,\r\n"_qs);

        exportVia("actionExportXlsx", u"expenses.xlsx"_qs);
        const QString sheet = unzipped(chosen, u"xl/worksheets/sheet1.xml"_qs);
        const QString strings = unzipped(chosen, u"xl/sharedStrings.xml"_qs);
        QVERIFY2(!sheet.isEmpty(), "no sheet in the workbook");
        // True when the cell holds the value as a number and not as a shared string, t="s".
        auto number = [&](const QString& cell, const QString& value) {
            return sheet.contains(QRegularExpression(u"<c r=\""_qs + cell + u"\"[^>]*><v>"_qs +
                                                     QRegularExpression::escape(value) + u"</v></c>"_qs)) &&
                   !sheet.contains(QRegularExpression(u"<c r=\""_qs + cell + u"\"[^>]*t=\"s\""_qs));
        };
        // Rows are 1 header, 2 P1's group, 3 and 4 P1's expenses, 5 P2's group, 6 expense 2 and 7
        // the total; column C is amounteur.
        QVERIFY(number(u"A3"_qs, u"3"_qs));
        QVERIFY(number(u"C3"_qs, u"100.25"_qs));
        QVERIFY(number(u"C4"_qs, u"10.5"_qs));
        QVERIFY(number(u"C6"_qs, u"9"_qs));
        QVERIFY(number(u"C7"_qs, u"119.75"_qs));
        QVERIFY(!sheet.contains(u"r=\"E1\""_qs)); // the hidden column stays out
        // Data rows sit one outline level under their group.
        QVERIFY(sheet.contains(QRegularExpression(u"<row r=\"3\"[^>]*outlineLevel=\"1\""_qs)));
        for (const QString& text : {u"ExpType"_qs, u"projectid: P1  (2 rows; sum of amounteur: 110.75)"_qs,
                                    u"Personnel costs"_qs, u"Total"_qs})
            QVERIFY2(strings.contains(u"<t>"_qs + text + u"</t>"_qs), qPrintable(text));
        QVERIFY(!strings.contains(u"desk"_qs));
        // Amount cells carry the #,##0.00 number format.
        QVERIFY(unzipped(chosen, u"xl/styles.xml"_qs).contains(u"formatCode=\"#,##0.00\""_qs));
        // The sheet is named after the grid, within what Excel takes for a sheet's name.
        QVERIFY(unzipped(chosen, u"xl/workbook.xml"_qs).contains(u"<sheet name=\"Expenses 2026 27\""_qs));

        exportVia("actionSavePdf", u"expenses.pdf"_qs);
        QFile pdf(chosen);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // The PDF starts with its file signature.
        QVERIFY(pdf.read(5) == "%PDF-");

        // Cancelling the file dialog writes nothing.
        chosen.clear();
        // chosen is empty, so the dialog counts as cancelled; there are still three files.
        g.exportButton()->menu()->findChild<QAction*>(u"actionExportCsv"_qs)->trigger();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);

        // A file of the user's beside the target is never taken for a scratch file, and a pipe of the
        // target's name is refused, not replaced by a file.
        const QString mine = dir.filePath(u"expenses.xlsx.part"_qs);
        {
            QFile f(mine);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mine");
        }
        // Exporting to expenses.xlsx beside expenses.xlsx.part leaves the user's file as it was.
        exportVia("actionExportXlsx", u"expenses.xlsx"_qs);
        QFile kept(mine);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));
        const QString fifo = dir.filePath(u"pipe"_qs);
        // mkfifo makes a named pipe; each export to it must fail with the message and leave no
        // regular file at that path.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        disconnect(&g, &DataGrid::errorOccurred, this, nullptr);
        QString error;
        connect(&g, &DataGrid::errorOccurred, this, [&](const QString& m) { error = m; });
        for (const char* action : {"actionExportCsv", "actionExportXlsx", "actionSavePdf"}) {
            chosen = fifo;
            error.clear();
            g.exportButton()->menu()->findChild<QAction*>(QLatin1String(action))->trigger();
            QVERIFY2(error.contains(u"It exists and is not a regular file."_qs), qPrintable(error));
            QVERIFY2(!QFileInfo(fifo).isFile(), action);
        }
        // Saved counts the CSV, XLSX, PDF and second XLSX exports; the pipe is not among
        // QDir::Files, so the four files are the three exports and the user's .part file.
        QCOMPARE(saved.size(), 4); // a failed export is not said to be saved
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4); // no scratch file left behind
    }

    // When the filter row hides the focused master row, the detail follows the focus, or shows nothing.
    void detailFollowsTheMastersFilter() {
        fill(data->AProject, {u"ID"_qs, u"Name"_qs},
             {{u"P1"_qs, u"One"_qs}, {u"P2"_qs, u"Two"_qs}, {u"P3"_qs, u"Three"_qs}});
        fill(data->AProjectPartner, {u"PID"_qs, u"ID"_qs, u"Name"_qs},
             {{u"P2"_qs, 1, u"a"_qs}, {u"P1"_qs, 2, u"b"_qs}, {u"P3"_qs, 3, u"c"_qs}});
        auto detail = std::make_shared<GridDetail>();
        detail->grid.dataset = &data->AProjectPartner;
        detail->masterField = u"ID"_qs;
        detail->detailField = u"PID"_qs;
        GridDeclaration d;
        d.dataset = &data->AProject;
        d.columns = {{u"ID"_qs}, {u"Name"_qs}};
        d.detail = detail;
        DataGrid& g = show(d);
        DataGrid& partners = *g.detailGrid();
        // Focusing P2 shows partner a.
        clickCell(g, 1, u"Name"_qs);
        QCOMPARE(shown(partners, u"Name"_qs), QStringList{u"a"_qs});
        // th matches only Three, whatever the case; with P2 filtered out, the master's current row
        // moves to P3, row 2, and the detail shows c.
        g.setFilterText(g.columnOf(u"Name"_qs), u"th"_qs);
        QCOMPARE(shown(g, u"ID"_qs), QStringList{u"P3"_qs});
        QCOMPARE(data->AProject.currentRow(), 2);
        QCOMPARE(shown(partners, u"Name"_qs), QStringList{u"c"_qs});
        // With no master row left, the detail is empty and Insert is disabled.
        g.setFilterText(g.columnOf(u"Name"_qs), u"nothing"_qs);
        QCOMPARE(shown(partners, u"Name"_qs), QStringList());
        QVERIFY(!partners.navigator()->button(RecordNavigator::Insert)->isEnabled()); // no master to link to
        g.setFilterText(g.columnOf(u"Name"_qs), QString());
        // Clearing the filter keeps P3 current, so the detail stays on c.
        QCOMPARE(shown(partners, u"Name"_qs), QStringList{u"c"_qs});
    }
};

// Creates the application object the widgets need and runs each private slot as a test, with init
// and cleanup around each.
QTEST_MAIN(TestGrid)
#include "test_grid.moc"
