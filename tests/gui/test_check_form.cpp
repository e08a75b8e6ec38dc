// The check in the window: "Export to XML file" stops at the findings dialog, which lists the findings,
// focuses a finding's row in its grid on a double click, writes nothing on "Go back" and exports on
// "Export anyway"; the Program menu's "Check" lists the findings beside the window.

#include "app/CheckF.h"
#include "app/ErrorGuard.h"
#include "app/StartUp.h"
#include "exchange/XMLDocument.h"
#include "grid/DataGrid.h"
#include "grid/GridView.h"
#include "prepare/Export.h"
#include "prepare/Import.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

// Runs `answer` on the findings dialog as soon as it is shown. It polls, since the check runs first under a
// progress dialog of its own, whose event loop must be left free to end.
void whenModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* form = qobject_cast<TCheckForm*>(QApplication::activeModalWidget());
        if (!form) return;
        timer->stop();
        timer->deleteLater();
        answer(form);
        if (form->isVisible()) form->close(); // a failed check must not leave the test waiting
    });
    timer->start();
}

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

} // namespace

class TestCheckForm : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<StartUp> app;
    QStringList information;
    QStringList errors;

    TMainForm& w() { return *app->MainForm; }
    TVantrelData& data() { return *app->VantrelData; }

    // The faulty document in the staging tables, as an import puts it there.
    void importFaulty() {
        QFile f(dir.filePath(u"faulty.xml"_qs));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kFaulty);
        f.close();
        w().chooseOpenFile = [name = f.fileName()] { return name; };
        QTest::mouseClick(w().Button3, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

    int rowWhere(const StagingTable& t, const char* field, const QVariant& value) {
        const int f = t.requireField(QLatin1String(field));
        for (int r = 0; r < t.recordCount(); ++r)
            if (t.valueAt(r, f) == value) return r;
        return -1;
    }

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
        app = std::make_unique<StartUp>();
        w().showInformation = [this](const QString& text) { information << text; };
        // The header fields above the tables are empty: export the header as imported.
        w().ask = [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; };
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        importFaulty();
    }
    void cleanup() { app.reset(); }
    void cleanupTestCase() { setErrorReporter({}); }

    void goBackWritesNothingAndADoubleClickFocusesTheRow() {
        const QString file = dir.filePath(u"export.xml"_qs);
        bool asked = false;
        w().chooseSaveFile = [&] {
            asked = true;
            return file;
        };
        const int expenseRow = rowWhere(data().AExpenses, "id", 2);
        const int roleRow = rowWhere(data().ARoles, "projectid", u"P7"_qs);
        const int personRow = rowWhere(data().APersons, "FirstName", u"Ivan"_qs);
        QStringList listed;
        whenModal([&](QWidget* modal) {
            auto* form = qobject_cast<TCheckForm*>(modal);
            QVERIFY(form);
            QVERIFY(form->ExportAnyway && form->GoBack && !form->CloseButton);
            QCOMPARE(form->FindingsList->topLevelItemCount(), 3);
            for (int r = 0; r < 3; ++r)
                listed << rowTexts(form->FindingsList, r).join(u" | ");

            // The expense: its row becomes current and its grid is shown.
            doubleClick(form->FindingsList, 2);
            QCOMPARE(data().AExpenses.currentRow(), expenseRow);
            QCOMPARE(w().PageControl1->currentWidget(), w().TabSheet2);
            QCOMPARE(w().PageControl2->currentWidget(), w().TabSheet7);
            grid::DataGrid* expenses = w().grid(u"cxGrid7"_qs);
            QCOMPARE(expenses->datasetRow(expenses->view()->currentIndex()), expenseRow);

            // The role: under its person, in the detail grid of "Persons and roles", from another person.
            data().APersons.setCurrentRow(personRow == 0 ? 1 : 0);
            doubleClick(form->FindingsList, 1);
            QCOMPARE(w().PageControl2->currentWidget(), w().TabSheet3);
            QCOMPARE(data().APersons.currentRow(), personRow);
            QCOMPARE(data().ARoles.currentRow(), roleRow);
            grid::DataGrid* roles = w().grid(u"cxGrid6"_qs)->detailGrid();
            QCOMPARE(roles->datasetRow(roles->view()->currentIndex()), roleRow);

            QTest::mouseClick(form->GoBack, Qt::LeftButton);
        });
        QTest::mouseClick(w().Button1, Qt::LeftButton);

        QCOMPARE(listed, (QStringList{
                             u"warning | amount.negative | Entities/Entity[1]/Turnover | -5 is negative"_qs,
                             u"error | reference.project | RelatedPeople/Person[1]/Roles/Role[1]/ProjectId | "
                             "'P7' names no Project/Id in the file"_qs,
                             u"error | reference.project | Expenses/Expense[2]/ProjectId | "
                             "'P9' names no Project/Id in the file"_qs,
                         }));
        QVERIFY(!asked);
        QVERIFY(!QFile::exists(file));
        QVERIFY(information.isEmpty() || !information.contains(kExportSaved));
        QVERIFY(errors.isEmpty());
    }

    void exportAnywayWritesTheFile() {
        const QString file = dir.filePath(u"anyway.xml"_qs);
        w().chooseSaveFile = [&] { return file; };
        whenModal([](QWidget* modal) {
            auto* form = qobject_cast<TCheckForm*>(modal);
            QVERIFY(form);
            QTest::mouseClick(form->ExportAnyway, Qt::LeftButton);
        });
        QTest::mouseClick(w().Button1, Qt::LeftButton);
        QVERIFY(QFile::exists(file));
        QCOMPARE(information.last(), kExportSaved);
    }

    void theCheckItemListsTheFindingsBesideTheWindow() {
        w().Check1->trigger();
        auto* form = w().findChild<TCheckForm*>();
        QVERIFY(form);
        QVERIFY(form->isVisible() && !form->isModal());
        QVERIFY(form->CloseButton && !form->ExportAnyway);
        QCOMPARE(form->FindingsList->topLevelItemCount(), 3);
        QTest::mouseClick(form->CloseButton, Qt::LeftButton);
        QTRY_VERIFY(!w().findChild<TCheckForm*>()); // closed and gone

        // After the faults are mended there is nothing to list.
        StagingTable& expenses = data().AExpenses;
        expenses.setCurrentRow(rowWhere(expenses, "id", 2));
        expenses.edit();
        expenses.setValue(u"projectid"_qs, u"P1"_qs);
        expenses.post();
        StagingTable& roles = data().ARoles;
        roles.setCurrentRow(rowWhere(roles, "projectid", u"P7"_qs));
        roles.edit();
        roles.setValue(u"projectid"_qs, u"P2"_qs);
        roles.post();
        StagingTable& entities = data().AEntities;
        entities.setCurrentRow(0);
        entities.edit();
        entities.setValue(u"Turnover"_qs, 5.0);
        entities.post();
        w().Check1->trigger();
        QVERIFY(!w().findChild<TCheckForm*>());
        QCOMPARE(information.last(), kCheckNothingFound);
    }
};

QTEST_MAIN(TestCheckForm)
#include "test_check_form.moc"
