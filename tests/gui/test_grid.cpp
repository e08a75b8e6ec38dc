// The data grid driven as a user drives it (clicks, keys, the navigator, the header, the group panel, the
// filter row) over the real staging tables of the data module, with assertions on the datasets afterwards.

#include "grid/DataGrid.h"
#include "grid/FilterRow.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridFilterModel.h"
#include "grid/GridFooter.h"
#include "grid/GridGroupModel.h"
#include "grid/GridValues.h"
#include "grid/GridView.h"
#include "grid/GroupPanel.h"
#include "grid/RecordNavigator.h"
#include "staging/DataF.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <tuple>

using namespace vantrel;
using namespace vantrel::grid;

namespace {

// Fills a table with rows given in the order they are to be stored.
void fill(StagingTable& table, const QStringList& fields, const QList<QVariantList>& rows) {
    table.open();
    table.empty();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        table.first();
        table.insert();
        for (qsizetype f = 0; f < fields.size(); ++f)
            table.setValue(fields[f], (*row)[f]);
        table.post();
    }
    table.first();
}

// A field's values in the dataset's own order.
QStringList stored(const Dataset& d, const QString& field) {
    QStringList values;
    const int f = d.fieldIndex(field);
    for (int r = 0; r < d.rowCount(); ++r)
        values.append(displayText(d.valueAt(r, f)));
    return values;
}

// A field's values in the order the grid shows the data rows (groups expanded or not).
QStringList shown(const DataGrid& g, const QString& field) {
    QStringList values;
    const QAbstractItemModel* m = g.groupModel();
    const int f = g.dataset()->fieldIndex(field);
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

QPoint cellCenter(const DataGrid& g, int datasetRow, const QString& field) {
    const QModelIndex i = g.viewIndex(datasetRow, g.columnOf(field));
    return g.view()->visualRect(i).center();
}

void clickCell(DataGrid& g, int datasetRow, const QString& field, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, modifiers, cellCenter(g, datasetRow, field));
}

void press(DataGrid& g, RecordNavigator::Button b) {
    QToolButton* button = g.navigator()->button(b);
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The open line editor of the grid (after F2 or a typed key).
QLineEdit* lineEditor(DataGrid& g) {
    return qobject_cast<QLineEdit*>(g.view()->openEditor());
}

// F2 on the focused cell, the text typed over what is there, Enter.
void typeIntoFocusedCell(DataGrid& g, const QString& text) {
    QTest::keyClick(g.view(), Qt::Key_F2);
    QLineEdit* editor = lineEditor(g);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!g.view()->isEditing()); // the delegate writes the text from the event loop
}

void clickHeader(DataGrid& g, const QString& field) {
    QHeaderView* h = g.view()->header();
    const int section = g.columnOf(field);
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, {},
        QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2));
}

void dropColumnOnGroupPanel(DataGrid& g, const QString& field) {
    QMimeData mime;
    mime.setData(GridView::columnMimeType(), QByteArray::number(reinterpret_cast<quintptr>(&g)) + ':' +
                                                 QByteArray::number(g.columnOf(field)));
    const QPointF at = g.groupPanel()->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(g.groupPanel(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(g.groupPanel(), &drop);
}

void triggerHeaderAction(DataGrid& g, const QString& field, const QString& actionName) {
    std::unique_ptr<QMenu> menu(g.createHeaderMenu(g.columnOf(field), &g));
    QAction* action = menu->findChild<QAction*>(actionName);
    QVERIFY2(action && action->isEnabled(), qPrintable(actionName));
    action->trigger();
}

const QStringList expenseFields{u"id"_qs, u"projectid"_qs, u"amounteur"_qs, u"ExpType"_qs, u"description"_qs};

} // namespace

class TestGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<TVantrelData> data;
    std::unique_ptr<DataGrid> grid;
    QTemporaryDir settingsDir;

    GridDeclaration expensesGrid() {
        GridDeclaration d;
        d.dataset = &data->AExpenses;
        d.columns = {{u"id"_qs},
                     {u"projectid"_qs},
                     {u"amounteur"_qs},
                     {u"ExpType"_qs, GridLookup{&data->AExpenseT, u"id"_qs, {u"name"_qs}}},
                     {u"description"_qs}};
        d.sums = {{u"amounteur"_qs, u"0.00"_qs}};
        return d;
    }

    void fillExpenses() {
        fill(data->AExpenses, expenseFields,
             {{1, u"P1"_qs, 10.5, 4, u"desk"_qs},
              {2, u"P2"_qs, 9, 1, u"phone"_qs},
              {3, u"P1"_qs, 100.25, 9, u"train"_qs},
              {4, u"P3"_qs, QVariant(), 4, u"lamp"_qs},
              {5, u"P2"_qs, 0.1, 1, u"pen"_qs}});
    }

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
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void init() {
        QSettings().clear();
        data = std::make_unique<TVantrelData>();
        fillExpenses();
    }

    void cleanup() {
        grid.reset();
        data.reset();
    }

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
        QCOMPARE(scaled.has_value(), !shown.isNull());
        if (scaled) QCOMPARE(f.format(*scaled), shown);
    }

    // Qt's checker watches every model of a grid with a lookup, sums and a detail while the user and the
    // program change the rows underneath, sort, filter and group.
    void modelsPassTheItemModelChecker() {
        fill(data->AProject, {u"ID"_qs, u"Status"_qs, u"TotalCost"_qs},
             {{u"P1"_qs, 1, u"10"_qs}, {u"P2"_qs, 2, u"20"_qs}});
        GridDeclaration d = expensesGrid();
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
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (DataGrid* x : {&g, &e})
            for (QAbstractItemModel* m : std::initializer_list<QAbstractItemModel*>{
                     x->columnsModel(), x->filterModel(), x->groupModel()})
                testers.push_back(std::make_unique<QAbstractItemModelTester>(
                    m, QAbstractItemModelTester::FailureReportingMode::QtTest));

        StagingTable& t = data->AExpenses;
        for (bool grouped : {false, true}) {
            if (grouped) e.groupByColumn(e.columnOf(u"ExpType"_qs));
            e.sortByColumn(e.columnOf(u"amounteur"_qs), Qt::DescendingOrder);
            g.view()->setFocus();
            g.moveNext(); // master P2
            e.view()->setFocus();
            e.insertRecord();
            t.setValue(u"amounteur"_qs, 5);
            t.setValue(u"ExpType"_qs, 9);
            t.post();
            t.edit();
            t.setValue(u"ExpType"_qs, 1);
            t.post();
            e.insertRecord();
            t.cancel();
            e.setFilterText(e.columnOf(u"description"_qs), u"p"_qs);
            e.setFilterText(e.columnOf(u"description"_qs), QString());
            data->AExpenseT.setCurrentRow(0);
            data->AExpenseT.edit();
            data->AExpenseT.setValue(u"name"_qs, u"Admin"_qs);
            data->AExpenseT.post();
            t.setCurrentRow(0);
            t.remove();
            e.sortByColumn(-1, Qt::AscendingOrder);
            g.moveFirst();
        }
        t.empty();
        fillExpenses();
        t.close();
        t.open();
        QCOMPARE(e.groupModel()->rowCount(), 2); // P1's expenses, of two types
    }

    void insertGoesAboveTheFocusedRow_data() {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("dataset order") << false;
        QTest::newRow("sorted by amount, descending") << true;
    }

    void insertGoesAboveTheFocusedRow() {
        QFETCH(bool, sorted);
        DataGrid& g = show(expensesGrid());
        if (sorted) {
            clickHeader(g, u"amounteur"_qs);
            clickHeader(g, u"amounteur"_qs);
            QCOMPARE(shown(g, u"id"_qs), (QStringList{u"3"_qs, u"1"_qs, u"2"_qs, u"5"_qs, u"4"_qs}));
        }
        clickCell(g, 2, u"id"_qs); // expense 3
        QCOMPARE(g.dataset()->currentRow(), 2);
        QTest::keyClick(g.view(), Qt::Key_Insert);
        QCOMPARE(g.dataset()->state(), Dataset::State::Insert);
        QCOMPARE(g.datasetRow(g.view()->currentIndex()), 2); // the focus is on the new row
        typeIntoFocusedCell(g, u"6"_qs);
        press(g, RecordNavigator::Post);
        QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(stored(*g.dataset(), u"id"_qs),
                 (QStringList{u"1"_qs, u"2"_qs, u"6"_qs, u"3"_qs, u"4"_qs, u"5"_qs}));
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
        QCOMPARE(stored(*g.dataset(), u"description"_qs), before);

        // The navigator's cancel drops an edit of a stored row.
        clickCell(g, 3, u"description"_qs);
        typeIntoFocusedCell(g, u"sofa"_qs);
        QCOMPARE(g.dataset()->state(), Dataset::State::Edit);
        press(g, RecordNavigator::Cancel);
        QCOMPARE(stored(*g.dataset(), u"description"_qs), before);
    }

    void navigatorAndKeysActOnTheDataset() {
        DataGrid& g = show(expensesGrid());
        Dataset& d = *g.dataset();
        g.setConfirmDelete(false);
        press(g, RecordNavigator::Last);
        QCOMPARE(d.currentRow(), 4);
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
        grid->disconnect(this);
        connect(grid.get(), &DataGrid::errorOccurred, this, [&](const QString& m) { errors.append(m); });
        clickCell(g, 1, u"amounteur"_qs);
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
        QTest::keyClick(g.view(), Qt::Key_Delete);
        QCOMPARE(stored(d, u"id"_qs), (QStringList{u"1"_qs, u"3"_qs, u"4"_qs, u"5"_qs}));
        clickCell(g, 0, u"id"_qs);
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
        for (auto b :
             {RecordNavigator::Insert, RecordNavigator::Delete, RecordNavigator::Edit, RecordNavigator::Post})
            QVERIFY(!g.navigator()->button(b)->isEnabled());
        QVERIFY(g.navigator()->button(RecordNavigator::Next)->isEnabled());
        clickCell(g, 1, u"description"_qs);
        for (auto key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2, Qt::Key_X})
            QTest::keyClick(g.view(), key);
        QVERIFY(!lineEditor(g));
        QCOMPARE(g.dataset()->state(), Dataset::State::Browse);
        QCOMPARE(stored(*g.dataset(), u"description"_qs), before);
    }

    void lookupShowsTheNameAndStoresTheCode() {
        DataGrid& g = show(expensesGrid());
        const int column = g.columnOf(u"ExpType"_qs);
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
        QCOMPARE(stored(*g.dataset(), u"ExpType"_qs)[1], u"2"_qs);
        QCOMPARE(g.viewIndex(1, column).data().toString(), u"Exceptional costs"_qs);

        // Renaming a list entry shows at once.
        data->AExpenseT.locate(u"id"_qs, {2});
        data->AExpenseT.edit();
        data->AExpenseT.setValue(u"name"_qs, u"Extraordinary costs"_qs);
        data->AExpenseT.post();
        QCOMPARE(g.viewIndex(1, column).data().toString(), u"Extraordinary costs"_qs);
    }

    // The partner name is its own key: choosing an entity writes the entity's name.
    void lookupOfANameStoresTheName() {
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
        QCOMPARE(shown(partners, u"Name"_qs), QStringList{u"b"_qs});
        clickCell(g, 1, u"Name"_qs);
        QCOMPARE(shown(partners, u"Name"_qs), (QStringList{u"a"_qs, u"c"_qs}));
        clickCell(g, 2, u"Name"_qs);
        QCOMPARE(shown(partners, u"Name"_qs), QStringList());

        // A partner inserted under P2 is linked to P2.
        clickCell(g, 1, u"Name"_qs);
        clickCell(partners, 2, u"Name"_qs);
        QTest::keyClick(partners.view(), Qt::Key_Insert);
        typeIntoFocusedCell(partners, u"e"_qs);
        press(partners, RecordNavigator::Post);
        QCOMPARE(shown(partners, u"Name"_qs), (QStringList{u"a"_qs, u"e"_qs, u"c"_qs}));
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
        clickCell(g, 1, u"FirstName"_qs);
        g.detailGrid()->view()->setFocus();
        QTest::keyClick(g.detailGrid()->view(), Qt::Key_Insert);
        QCOMPARE(displayText(data->ARoles.value(u"pid"_qs)), u"12"_qs);
        data->ARoles.setValue(u"function"_qs, u"finance"_qs);
        press(*g.detailGrid(), RecordNavigator::Post);
        QCOMPARE(stored(data->ARoles, u"pid"_qs), (QStringList{u"12"_qs, u"11"_qs}));
        QCOMPARE(shown(*g.detailGrid(), u"function"_qs), QStringList{u"finance"_qs});
    }

    void footerSumsAllRowsOrTheSelectedOnes() {
        GridDeclaration d = expensesGrid();
        d.sums.push_back({u"id"_qs, u"0"_qs, false});
        DataGrid& g = show(d);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.85"_qs); // the empty amount is skipped
        QCOMPARE(g.footerText(u"id"_qs), u"15"_qs);
        clickCell(g, 0, u"id"_qs);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.85"_qs); // one focused row: still all rows
        clickCell(g, 2, u"id"_qs, Qt::ControlModifier);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"110.75"_qs);
        QCOMPARE(g.footerText(u"id"_qs), u"4"_qs);
        clickCell(g, 3, u"id"_qs, Qt::ControlModifier); // no amount
        QCOMPARE(g.footerText(u"amounteur"_qs), u"110.75"_qs);

        // Filtering and editing change the sums; the filtered-out rows do not count.
        clickCell(g, 4, u"amounteur"_qs);
        typeIntoFocusedCell(g, u"0.15"_qs);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.90"_qs);
        g.setFilterText(g.columnOf(u"projectid"_qs), u"P1"_qs);
        QCOMPARE(g.footerText(u"amounteur"_qs), u"110.75"_qs);
        QCOMPARE(g.footerText(u"id"_qs), u"4"_qs);
        g.setFilterText(g.columnOf(u"projectid"_qs), QString());
        QCOMPARE(g.footerText(u"amounteur"_qs), u"119.90"_qs);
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
        dropColumnOnGroupPanel(g, u"projectid"_qs);
        QCOMPARE(g.groupColumns(), QList<int>{g.columnOf(u"projectid"_qs)});
        GridGroupModel* m = g.groupModel();
        QCOMPARE(m->rowCount(), 3);
        struct Expected {
            QString value;
            int count;
            QString sum;
        };
        const QList<Expected> groups{
            {u"P1"_qs, 2, u"110.75"_qs}, {u"P2"_qs, 2, u"9.10"_qs}, {u"P3"_qs, 1, u"0.00"_qs}};
        for (int r = 0; r < groups.size(); ++r) {
            const QModelIndex i = m->index(r, 0);
            QCOMPARE(i.data(GridGroupModel::GroupValueRole).toString(), groups[r].value);
            QCOMPARE(i.data(GridGroupModel::GroupCountRole).toInt(), groups[r].count);
            QCOMPARE(i.data(GridGroupModel::GroupSumsRole).toStringList(), QStringList{groups[r].sum});
            QVERIFY(i.data().toString().contains(groups[r].sum));
        }
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"1"_qs, u"3"_qs, u"2"_qs, u"5"_qs, u"4"_qs}));

        // Collapsing and expanding with the keyboard.
        const QModelIndex p2 = m->index(1, 0);
        g.view()->setCurrentIndex(p2);
        QTest::keyClick(g.view(), Qt::Key_Right);
        QVERIFY(g.view()->isExpanded(p2));
        QTest::keyClick(g.view(), Qt::Key_Left);
        QVERIFY(!g.view()->isExpanded(p2));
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
        clickHeader(g, u"amounteur"_qs);
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"3"_qs, u"1"_qs, u"2"_qs, u"5"_qs, u"4"_qs}));
        clickHeader(g, u"amounteur"_qs);
        QCOMPARE(shown(g, u"id"_qs), order);
        clickHeader(g, u"ExpType"_qs); // a lookup sorts by the name it shows
        QCOMPARE(shown(g, u"id"_qs), (QStringList{u"2"_qs, u"5"_qs, u"3"_qs, u"1"_qs, u"4"_qs}));
        QCOMPARE(stored(*g.dataset(), u"id"_qs), order);
    }

    void filterRow_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("contains, any case")
            << u"description"_qs << u"P"_qs << QStringList{u"2"_qs, u"4"_qs, u"5"_qs};
        QTest::newRow("equal") << u"projectid"_qs << u"=p2"_qs << QStringList{u"2"_qs, u"5"_qs};
        QTest::newRow("equal, empty") << u"amounteur"_qs << u"="_qs << QStringList{u"4"_qs};
        QTest::newRow("not equal") << u"projectid"_qs << u"<>P1"_qs << QStringList{u"2"_qs, u"4"_qs, u"5"_qs};
        QTest::newRow("less, as numbers") << u"amounteur"_qs << u"<10"_qs << QStringList{u"2"_qs, u"5"_qs};
        QTest::newRow("greater, as numbers")
            << u"amounteur"_qs << u"> 9.5"_qs << QStringList{u"1"_qs, u"3"_qs};
        QTest::newRow("equal number") << u"amounteur"_qs << u"=9.0"_qs << QStringList{u"2"_qs};
        QTest::newRow("lookup by name") << u"ExpType"_qs << u"person"_qs << QStringList{u"1"_qs, u"4"_qs};
        QTest::newRow("greater, as text") << u"description"_qs << u">pen"_qs << QStringList{u"2"_qs, u"3"_qs};
    }

    void filterRow() {
        QFETCH(QString, field);
        QFETCH(QString, condition);
        QFETCH(QStringList, ids);
        DataGrid& g = show(expensesGrid());
        const QStringList order = stored(*g.dataset(), u"id"_qs);
        QLineEdit* editor = g.filterRow()->findChild<QLineEdit*>(u"filter_"_qs + field);
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QTest::keyClicks(editor, condition);
        QCOMPARE(shown(g, u"id"_qs), ids);
        QCOMPARE(stored(*g.dataset(), u"id"_qs), order);
        editor->clear();
        QCOMPARE(shown(g, u"id"_qs), order);
    }

    void copyPastesIntoASpreadsheet() {
        DataGrid& g = show(expensesGrid());
        g.view()->header()->moveSection(g.view()->header()->visualIndex(g.columnOf(u"description"_qs)), 0);
        clickCell(g, 1, u"description"_qs);
        clickCell(g, 2, u"projectid"_qs, Qt::ShiftModifier); // a rectangle: rows 2-3, description..projectid
        QTest::keyClick(g.view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 u"description\tid\tprojectid\nphone\t2\tP2\ntrain\t3\tP1\n"_qs);

        // Whole rows, with the lookup's shown name and a quoted text.
        data->AExpenses.setCurrentRow(4);
        data->AExpenses.edit();
        data->AExpenses.setValue(u"description"_qs, u"pen\t\"blue\""_qs);
        data->AExpenses.post();
        clickCell(g, 4, u"id"_qs);
        QTest::keyClick(g.view(), Qt::Key_Space, Qt::ShiftModifier);
        QTest::keyClick(g.view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(
            QApplication::clipboard()->text(),
            u"description\tid\tprojectid\tamounteur\tExpType\n\"pen\t\"\"blue\"\"\"\t5\tP2\t0.1\tAdministrative costs\n"_qs);
    }

    void columnLayoutIsRemembered() {
        {
            DataGrid& g = show(expensesGrid());
            QHeaderView* h = g.view()->header();
            h->resizeSection(g.columnOf(u"description"_qs), 321);
            h->moveSection(h->visualIndex(g.columnOf(u"amounteur"_qs)), 0);
            grid.reset();
        }
        DataGrid& g = show(expensesGrid());
        QHeaderView* h = g.view()->header();
        QCOMPARE(h->sectionSize(g.columnOf(u"description"_qs)), 321);
        QCOMPARE(h->logicalIndex(0), g.columnOf(u"amounteur"_qs));
        QCOMPARE(h->logicalIndex(1), g.columnOf(u"id"_qs));
    }
};

QTEST_MAIN(TestGrid)
#include "test_grid.moc"
