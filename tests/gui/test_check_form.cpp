// The check in the window: "Export to XML file" with errors opens the findings pane and asks once whether to
// export anyway; the pane names each finding's record in words, focuses the record on a double click, keeps
// itself current after edits (dropping a result for older tables) and never points at another record after
// the rows have moved or new tables came in.

#include "app/CheckF.h"
#include "app/ErrorGuard.h"
#include "app/FindingsPane.h"
#include "app/StartUp.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "grid/DataGrid.h"
#include "grid/GridView.h"
#include "prepare/Export.h"
#include "prepare/Import.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace vantrel;
using namespace vantrel::app;

namespace {

// One error in the expenses, one in a person's roles, one warning on an entity.
const char* const kFaulty = R"(<?xml version="1.0" encoding="utf-8"?>
<ECDataExchangeXmlFormat xmlns="urn:arachne:ECDataExchangeXmlFormat">
  <Source>eMS</Source><Date>2026-12-01</Date><Author>officer@example.org</Author>
  <ManagingAuthorityId>MA</ManagingAuthorityId><OperationalProgramId>OP</OperationalProgramId>
  <MemberState>HU</MemberState><Currency>EUR</Currency>
  <Projects>
    <Project><Id>P1</Id><Status>1</Status><Name>First</Name><Beneficiary><EntityId>10</EntityId></Beneficiary>
      <StartDate>2020-01-01</StartDate><EndDate>2021-12-31</EndDate><ECFinancialAssistance>900</ECFinancialAssistance>
      <OtherContributions>100</OtherContributions><Income>0</Income><TotalCost>1000</TotalCost>
      <ThematicObjective>6</ThematicObjective><Block><Dg>DG_REGIO</Dg><ProjectType>1</ProjectType></Block></Project>
    <Project><Id>P2</Id><Status>1</Status><Name>Second</Name><Beneficiary><EntityId>10</EntityId></Beneficiary>
      <StartDate></StartDate><EndDate></EndDate><ECFinancialAssistance>0</ECFinancialAssistance>
      <OtherContributions>0</OtherContributions><Income>0</Income><TotalCost>0</TotalCost>
      <ThematicObjective>6</ThematicObjective><Block><Dg>DG_REGIO</Dg><ProjectType>1</ProjectType></Block></Project>
  </Projects>
  <Entities>
    <Entity><Id>10</Id><Name>Town</Name><VAT></VAT><Type>12</Type>
      <CorrProcurementProcedure>false</CorrProcurementProcedure><Turnover>-5</Turnover>
      <Address><Street></Street><ExtraInfo></ExtraInfo><Number></Number><ZipCode></ZipCode><City></City>
      <Country>HU</Country></Address></Entity>
  </Entities>
  <RelatedPeople>
    <Person><FirstName>Anna</FirstName><LastName>Novak</LastName>
      <Roles><Role><ProjectId>P1</ProjectId><Function>Contact person</Function></Role></Roles></Person>
    <Person><FirstName>Ivan</FirstName><LastName>Horvat</LastName>
      <Roles><Role><ProjectId>P1</ProjectId><Function>Contact person</Function></Role>
        <Role><ProjectId>P7</ProjectId><Function>Legal representative</Function></Role></Roles></Person>
  </RelatedPeople>
  <Expenses>
    <Expense><Id>1</Id><ProjectId>P1</ProjectId><Type>4</Type><InvoiceDate>2020-02-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>100</Amount><Description></Description></Expense>
    <Expense><Id>2</Id><ProjectId>P9</ProjectId><Type>4</Type><InvoiceDate>2020-02-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>100</Amount><Description></Description></Expense>
    <Expense><Id>3</Id><ProjectId>P2</ProjectId><Type>4</Type><InvoiceDate></InvoiceDate>
      <PaymentDate></PaymentDate><Amount>0</Amount><Description></Description></Expense>
  </Expenses>
</ECDataExchangeXmlFormat>
)";

void doubleClick(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    QVERIFY(item);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

QStringList rowTexts(QTreeWidget* list, int row) {
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c)
        texts << list->topLevelItem(row)->text(c);
    return texts;
}

// The lines of the list, each "severity | record | problem | rule | path".
QStringList listed(QTreeWidget* list) {
    QStringList lines;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QStringList t = rowTexts(list, r);
        t.removeAt(3); // what to do: one sentence per rule, tested with the rules
        lines << t.join(u" | ");
    }
    return lines;
}

// The item of the list whose record is `record`; -1 when none.
int itemOf(QTreeWidget* list, const QString& record) {
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (list->topLevelItem(r)->text(1) == record) return r;
    return -1;
}

} // namespace
class TestCheckForm : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<StartUp> app;
    QStringList information;
    QStringList errors;
    QStringList asked;

    TMainForm& w() { return *app->MainForm; }
    TVantrelData& data() { return *app->VantrelData; }

    // The faulty document in the staging tables, as an import puts it there.
    void importFaulty() {
        QFile f(dir.filePath(u"faulty.xml"_qs));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kFaulty);
        f.close();
        w().chooseOpenFile = [name = f.fileName()] { return name; };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

    int rowWhere(const StagingTable& t, const char* field, const QVariant& value) {
        const int f = t.requireField(QLatin1String(field));
        for (int r = 0; r < t.recordCount(); ++r)
            if (t.valueAt(r, f) == value) return r;
        return -1;
    }

    FindingsPane& pane() { return *w().findingsPane; }

    // Answers "Export anyway?" with `answer`, noting it in `asked`, and every other question with No.
    void exportAnyway(QMessageBox::StandardButton answer) {
        w().ask = [this, answer](const QString& text, QMessageBox::StandardButtons) {
            if (!text.contains(u"Export anyway? No goes back to mend them."_qs)) return QMessageBox::No;
            asked << text;
            return answer;
        };
    }

    // Edits one value of row `row` of `t`, as a grid stores it.
    static void setAt(StagingTable& t, int row, const char* field, const QVariant& value) {
        t.setCurrentRow(row);
        t.edit();
        t.setValue(QLatin1String(field), value);
        t.post();
    }

    // Shows the pane through the Program menu and waits for its first result.
    void checkFromTheMenu() {
        QSignalSpy shown(&pane(), &FindingsPane::resultShown);
        w().Check1->trigger();
        QVERIFY(pane().isVisible());
        QVERIFY(shown.wait());
        QVERIFY(pane().isCurrent());
    }

    const QStringList kFaultyListed{
        u"warning | entity 10 (Town) | Turnover is negative | amount.negative | Entities/Entity[1]/Turnover"_qs,
        u"error | role (Legal representative) of Ivan Horvat in project P7 | Project is not among the "
        u"projects | "
        "reference.project | RelatedPeople/Person[1]/Roles/Role[1]/ProjectId"_qs,
        u"error | expense 2 (project P9) | Project is not among the projects | reference.project | "
        "Expenses/Expense[2]/ProjectId"_qs,
    };

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_check_form"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        setErrorReporter([this](QWidget*, const QString& message) { errors << message; });
    }
    void init() {
        QSettings().clear();
        information.clear();
        errors.clear();
        asked.clear();
        app = std::make_unique<StartUp>();
        w().showInformation = [this](const QString& text) { information << text; };
        // The header fields above the tables are empty: export the header as imported.
        w().ask = [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; };
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        QVERIFY(!pane().isVisible());
        importFaulty();
    }
    void cleanup() { app.reset(); }
    void cleanupTestCase() { setErrorReporter({}); }

    // The pane checks a copy of the tables: every row in its order with every value, no value included, and
    // the tables' cursors where they were.
    void theSnapshotHoldsTheTablesAsTheyAre() {
        StagingTable& expenses = data().AExpenses;
        setAt(expenses, rowWhere(expenses, "id", 3), "amounteur", QVariant());
        setAt(expenses, rowWhere(expenses, "id", 1), "invoiceno", u"INV 2019/00006 – Győr"_qs);
        setAt(data().APersons, 0, "id", QVariant()); // over what the after-insert rule gives a new row
        expenses.setCurrentRow(1);
        const auto snapshot = snapshotOf(data());
        QCOMPARE(expenses.currentRow(), 1);
        const std::vector<StagingTable*> tables = data().dataTables();
        const std::vector<StagingTable*> copies = snapshot->data().dataTables();
        for (size_t t = 0; t < tables.size(); ++t) {
            const StagingTable& table = *tables[t];
            const StagingTable& copy = *copies[t];
            QCOMPARE(copy.name(), table.name());
            QCOMPARE(copy.storedRowCount(), table.storedRowCount());
            for (int r = 0; r < table.storedRowCount(); ++r)
                for (int f = 0; f < table.fieldCount(); ++f)
                    QVERIFY2(
                        copy.storedValue(r, f) == table.storedValue(r, f),
                        qPrintable(table.name() + u'[' + QString::number(r) + u"]." + table.fieldName(f)));
        }
        QVERIFY(!snapshot->data().APersons.storedValue(0, data().APersons.requireField(u"id"_qs)).isValid());
    }

    // Errors: the pane opens beside the grids, the question names the counts once, "No" writes nothing, and
    // the list stays to be worked from: a double click focuses the record.
    void goBackWritesNothingAndADoubleClickFocusesTheRecord() {
        const QString file = dir.filePath(u"export.xml"_qs);
        bool chosen = false;
        w().chooseSaveFile = [&] {
            chosen = true;
            return file;
        };
        exportAnyway(QMessageBox::No);
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(asked, QStringList{u"The check found 2 errors and 1 warning, listed under \"Findings\".\n"
                                    "Export anyway? No goes back to mend them."_qs});
        QVERIFY(!chosen);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!information.contains(kExportSaved));
        QVERIFY(errors.isEmpty());

        QVERIFY(pane().isVisible() && !pane().isFloating());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(listed(pane().FindingsList), kFaultyListed);
        QCOMPARE(pane().Summary->text(), u"The check found 2 errors and 1 warning."_qs);

        // The expense: its row becomes current and its grid is shown.
        const int expenseRow = rowWhere(data().AExpenses, "id", 2);
        doubleClick(pane().FindingsList, 2);
        QCOMPARE(data().AExpenses.currentRow(), expenseRow);
        QCOMPARE(w().pages->currentWidget(), w().preparationPage);
        QCOMPARE(w().tablePages->currentWidget(), w().expensesPage);
        grid::DataGrid* expenses = w().grid(u"cxGrid7"_qs);
        QCOMPARE(expenses->datasetRow(expenses->view()->currentIndex()), expenseRow);

        // The role: under its person, in the detail grid of "Persons and roles", from another person.
        const int roleRow = rowWhere(data().ARoles, "projectid", u"P7"_qs);
        const int personRow = rowWhere(data().APersons, "FirstName", u"Ivan"_qs);
        data().APersons.setCurrentRow(personRow == 0 ? 1 : 0);
        doubleClick(pane().FindingsList, 1);
        QCOMPARE(w().tablePages->currentWidget(), w().personsPage);
        QCOMPARE(data().APersons.currentRow(), personRow);
        QCOMPARE(data().ARoles.currentRow(), roleRow);
        grid::DataGrid* roles = w().grid(u"cxGrid6"_qs)->detailGrid();
        QCOMPARE(roles->datasetRow(roles->view()->currentIndex()), roleRow);
    }

    void exportAnywayWritesTheFile() {
        const QString file = dir.filePath(u"anyway.xml"_qs);
        w().chooseSaveFile = [&] { return file; };
        exportAnyway(QMessageBox::Yes);
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QVERIFY(QFile::exists(file));
        QCOMPARE(information.last(), kExportSaved);
    }

    // Warnings alone are listed and the export goes on without a question.
    void warningsAloneDoNotStopTheExport() {
        setAt(data().AExpenses, rowWhere(data().AExpenses, "id", 2), "projectid", u"P1"_qs);
        setAt(data().ARoles, rowWhere(data().ARoles, "projectid", u"P7"_qs), "projectid", u"P2"_qs);
        const QString file = dir.filePath(u"warned.xml"_qs);
        w().chooseSaveFile = [&] { return file; };
        exportAnyway(QMessageBox::No);
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QVERIFY(asked.isEmpty());
        QVERIFY(QFile::exists(file));
        QVERIFY(pane().isVisible());
        QCOMPARE(listed(pane().FindingsList), kFaultyListed.mid(0, 1));
    }

    // "Check" shows the pane; an edit that mends a value is followed by a check of the tables as they are
    // then, which moves no cursor.
    void thePaneRefreshesAfterAnEditMendsAValue() {
        checkFromTheMenu();
        QCOMPARE(listed(pane().FindingsList), kFaultyListed);

        StagingTable& expenses = data().AExpenses;
        const int mended = rowWhere(expenses, "id", 2);
        QSignalSpy shown(&pane(), &FindingsPane::resultShown);
        setAt(expenses, mended, "projectid", u"P1"_qs);
        QVERIFY(!pane().isCurrent());
        expenses.setCurrentRow(0);
        data().APersons.setCurrentRow(1);
        QVERIFY(shown.wait());
        QCOMPARE(listed(pane().FindingsList), kFaultyListed.mid(0, 2));
        QCOMPARE(expenses.currentRow(), 0);
        QCOMPARE(data().APersons.currentRow(), 1);
        QCOMPARE(expenses.state(), Dataset::State::Browse);

        // Mended whole: nothing to report.
        setAt(data().ARoles, rowWhere(data().ARoles, "projectid", u"P7"_qs), "projectid", u"P2"_qs);
        setAt(data().AEntities, 0, "Turnover", 5.0);
        QVERIFY(shown.wait());
        QCOMPARE(pane().FindingsList->topLevelItemCount(), 0);
        QCOMPARE(pane().Summary->text(), kCheckNothingFound);
    }

    // A check that ends after the tables changed is not listed: the list waits for the check of the tables
    // as they are.
    void aResultForOlderTablesIsDropped() {
        checkFromTheMenu();
        QSignalSpy dropped(&pane(), &FindingsPane::resultDropped);
        QSignalSpy shown(&pane(), &FindingsPane::resultShown);
        pane().CheckAgain->click(); // the snapshot holds expense 2 in project P9
        setAt(data().AExpenses, rowWhere(data().AExpenses, "id", 2), "projectid", u"P1"_qs);
        QVERIFY(dropped.wait());
        QCOMPARE(shown.count(), 0);
        QCOMPARE(listed(pane().FindingsList), kFaultyListed); // the former list, marked as not current
        QVERIFY(!pane().isCurrent());
        QVERIFY(pane().Summary->text().endsWith(u" Checking the changes..."_qs));
        QVERIFY(shown.wait());
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(listed(pane().FindingsList), kFaultyListed.mid(0, 2));
    }

    // The copy is made a slice of rows at a time while the window answers; an edit between two slices
    // abandons it, and the check that follows sees the edit.
    void anEditWhileTheTablesAreCopiedBeginsTheCopyAgain() {
        checkFromTheMenu();
        pane().setSnapshotSlice(1);
        QSignalSpy dropped(&pane(), &FindingsPane::resultDropped);
        QSignalSpy shown(&pane(), &FindingsPane::resultShown);
        pane().CheckAgain->click();
        QVERIFY(pane().isChecking());
        setAt(data().AExpenses, rowWhere(data().AExpenses, "id", 2), "projectid", u"P1"_qs);
        QVERIFY(shown.wait());
        QCOMPARE(shown.count(), 1);
        QCOMPARE(dropped.count(), 0); // nothing was checked from the abandoned copy
        QCOMPARE(listed(pane().FindingsList), kFaultyListed.mid(0, 2));
    }

    // Rows that moved since the check: the double click finds the record by its key, not by its former row.
    void aDoubleClickFindsTheRecordAfterItsRowMoved() {
        checkFromTheMenu();
        pane().setRecheckDelay(24 * 3600 * 1000); // the list stays as it was while the rows change
        StagingTable& expenses = data().AExpenses;
        expenses.setCurrentRow(0);
        expenses.insert(); // in front of the first row: every row moves down one
        expenses.setValue(u"id"_qs, 40);
        expenses.setValue(u"projectid"_qs, u"P1"_qs);
        expenses.post();
        const int item = itemOf(pane().FindingsList, u"expense 2 (project P9)"_qs);
        QVERIFY(item >= 0);
        doubleClick(pane().FindingsList, item);
        QCOMPARE(expenses.valueAt(expenses.currentRow(), expenses.requireField(u"id"_qs)), QVariant(2));

        // A record that is gone is said to be gone; the cursor stays.
        expenses.setCurrentRow(rowWhere(expenses, "id", 2));
        expenses.remove();
        expenses.setCurrentRow(0);
        doubleClick(pane().FindingsList, itemOf(pane().FindingsList, u"expense 2 (project P9)"_qs));
        QCOMPARE(expenses.currentRow(), 0);
        QCOMPARE(pane().Summary->text(), u"The expense 2 (project P9) is no longer in the tables."_qs);
    }

    // New tables: the list of the former ones goes at once, and the check of the new ones names their
    // records, which a double click focuses.
    void afterANewImportThePaneDoesNotPointAtAWrongRecord() {
        checkFromTheMenu();
        QByteArray other(kFaulty);
        // Two more expenses in front: the faulty one is now the fourth, and its id is 7.
        other.replace("<Expenses>", "<Expenses><Expense><Id>8</Id><ProjectId>P1</ProjectId><Type>4</Type>"
                                    "<InvoiceDate></InvoiceDate><PaymentDate></PaymentDate><Amount>1</Amount>"
                                    "<Description></Description></Expense>"
                                    "<Expense><Id>9</Id><ProjectId>P1</ProjectId><Type>4</Type>"
                                    "<InvoiceDate></InvoiceDate><PaymentDate></PaymentDate><Amount>1</Amount>"
                                    "<Description></Description></Expense>");
        other.replace("<Id>2</Id><ProjectId>P9</ProjectId>", "<Id>7</Id><ProjectId>P9</ProjectId>");
        QFile f(dir.filePath(u"other.xml"_qs));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(other);
        f.close();
        w().chooseOpenFile = [name = f.fileName()] { return name; };
        w().ask = [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Yes; };
        QSignalSpy shown(&pane(), &FindingsPane::resultShown);
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(pane().FindingsList->topLevelItemCount(), 0);
        QVERIFY(!pane().isCurrent());

        QVERIFY(shown.wait());
        const int item = itemOf(pane().FindingsList, u"expense 7 (project P9)"_qs);
        QVERIFY2(item >= 0, qPrintable(listed(pane().FindingsList).join(u'\n')));
        doubleClick(pane().FindingsList, item);
        StagingTable& expenses = data().AExpenses;
        QCOMPARE(expenses.valueAt(expenses.currentRow(), expenses.requireField(u"id"_qs)), QVariant(7));
    }
};

QTEST_MAIN(TestCheckForm)
#include "test_check_form.moc"
