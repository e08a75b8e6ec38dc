// While long work runs on the worker thread, no window lets the user reach the tables it reads: with an
// export held on the worker, a double click in the check's findings moves no staging cursor and typing in
// the risks window edits no row; once the export has ended both work again.

#include "app/CheckF.h"
#include "app/ErrorGuard.h"
#include "app/FindingsPane.h"
#include "app/StartUp.h"
#include "app/WorkRunner.h"
#include "db/Connection.h"
#include "prepare/Export.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <semaphore>

using namespace vantrel;
using namespace vantrel::app;

namespace {

// Two expenses, the second of a project the document lacks: one finding, on that expense.
const char* const kDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<ECDataExchangeXmlFormat xmlns="urn:arachne:ECDataExchangeXmlFormat">
  <Source>eMS</Source><Date>2026-12-01</Date><Author>officer@example.org</Author>
  <ManagingAuthorityId>MA</ManagingAuthorityId><OperationalProgramId>OP</OperationalProgramId>
  <MemberState>HU</MemberState><Currency>EUR</Currency>
  <Projects>
    <Project><Id>P1</Id><Status>1</Status><Name>First</Name><Beneficiary><EntityId>10</EntityId></Beneficiary>
      <StartDate>2020-01-01</StartDate><EndDate>2021-12-31</EndDate><ECFinancialAssistance>900</ECFinancialAssistance>
      <OtherContributions>100</OtherContributions><Income>0</Income><TotalCost>1000</TotalCost>
      <ThematicObjective>6</ThematicObjective><Block><Dg>DG_REGIO</Dg><ProjectType>1</ProjectType></Block></Project>
  </Projects>
  <Entities>
    <Entity><Id>10</Id><Name>Town</Name><VAT></VAT><Type>12</Type>
      <CorrProcurementProcedure>false</CorrProcurementProcedure><Turnover>5</Turnover>
      <Address><Street></Street><ExtraInfo></ExtraInfo><Number></Number><ZipCode></ZipCode><City></City>
      <Country>HU</Country></Address></Entity>
  </Entities>
  <Expenses>
    <Expense><Id>1</Id><ProjectId>P1</ProjectId><Type>4</Type><InvoiceDate>2020-02-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>100</Amount><Description></Description></Expense>
    <Expense><Id>2</Id><ProjectId>P9</ProjectId><Type>4</Type><InvoiceDate>2020-02-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>100</Amount><Description></Description></Expense>
  </Expenses>
</ECDataExchangeXmlFormat>
)";

// Selects the row with a single click before double-clicking it. QVERIFY returns only from this
// helper, so a missing row ends this call and not the test.
void doubleClick(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    QVERIFY(item);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestWorkGuard : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Created inside the test only after the risks table has been reset, so the risks window opens
    // on the single row "Kept".
    std::unique_ptr<StartUp> app;
    // The test's own connection to the test server, used to set up the risks table directly.
    db::Connection admin;
    QStringList errors;

    TMainForm& w() { return *app->MainForm; }
    TVantrelData& data() { return *app->VantrelData; }

    // What a user managed to do through the other windows, and whether they were enabled.
    struct Reach {
        int expenseRow = -1;
        Dataset::State riskState = Dataset::State::Inactive;
        QString riskName;
        bool findingsEnabled = false;
        bool risksEnabled = false;
    };
    // Double-clicks the finding and types into the risk's name.
    Reach tryToReachTheTables(FindingsPane& findings) {
        doubleClick(findings.FindingsList, 0);
        reg::TRisksForm& risks = *app->RisksForm;
        risks.Risksriskname->setFocus();
        QTest::keyClicks(risks.Risksriskname, u"typed"_qs);
        Reach reach{data().AExpenses.currentRow(), data().reg.Risks.state(),
                    data().reg.Risks.valueAt(0, data().reg.Risks.requireField(u"riskname"_qs)).toString(),
                    findings.isEnabled(), risks.isEnabled()};
        return reach;
    }

private Q_SLOTS:
    // The settings are isolated here as in the GUI tests, but the application is not built yet,
    // because the test must first prepare the risks table.
    void initTestCase() {
        QVERIFY(dir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_work_guard"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        setErrorReporter([this](QWidget*, const QString& message) { errors << message; });
        admin.open(test::testServer(u"vantrel"_qs));
    }
    void cleanupTestCase() {
        app.reset();
        setErrorReporter({});
    }

    void noOtherWindowReachesTheTablesWhileAnExportRuns() {
        admin.execute(u"DELETE FROM risks"_qs);
        admin.execute(u"INSERT INTO risks (riskname) VALUES ('Kept')"_qs);
        app = std::make_unique<StartUp>();
        // Every question is answered No and information boxes are swallowed, so neither the import
        // nor the export waits on a dialog.
        w().ask = [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::No; };
        w().showInformation = [](const QString&) {};
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));

        QFile document(dir.filePath(u"document.xml"_qs));
        QVERIFY(document.open(QIODevice::WriteOnly));
        document.write(kDocument);
        document.close();
        w().chooseOpenFile = [name = document.fileName()] { return name; };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        StagingTable& expenses = data().AExpenses;
        // Finds the staging row that holds expense 2, whose project P9 is not in the document and
        // which is therefore the one finding; the cursor goes to the other row. A double click
        // that gets through moves it to `faulty`, and one that is blocked leaves it on 1 - faulty.
        // Example: if expense 2 is stored first, faulty is 0 and the cursor starts on row 1.
        const int faulty = expenses.valueAt(0, expenses.requireField(u"id"_qs)).toInt() == 2 ? 0 : 1;
        expenses.setCurrentRow(1 - faulty);

        // Points the register at the test server and marks it connected, so the risks window shows
        // the row "Kept".
        data().reg.DataConnection.settings = test::testServer(u"vantrel"_qs);
        data().reg.setConnected(true);
        app->RisksForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(app->RisksForm.get()));
        // Runs the check; QTRY_VERIFY waits until it has finished and its findings are current,
        // and exactly one finding is expected.
        w().Check1->trigger();
        FindingsPane* findings = w().findingsPane;
        QVERIFY(findings);
        QTRY_VERIFY(!findings->isChecking() && findings->isCurrent());
        QCOMPARE(findings->FindingsList->topLevelItemCount(), 1);

        // The export waits on the worker until the other windows have been tried.
        std::atomic<bool> held = false;
        // Starts at zero, so the worker blocks in try_acquire_for until the GUI thread releases it
        // after its attempt.
        std::binary_semaphore release(0);
        // Only the export step is held; `held` tells the GUI thread that the export is under way
        // and its windows should now be locked.
        w().work().setBeforeWork([&](const QString& step) {
            if (step != u"Exporting Arachne XML..."_qs) return;
            held = true;
            (void)release.try_acquire_for(std::chrono::minutes(2)); // a broken test must not hang
        });
        // The findings reviewer that would stop an export with findings always says yes; the
        // previous reviewer is put back after the export.
        const auto reviewer = setFindingsReviewer([](auto&, auto&, auto&) { return true; }); // export anyway
        const QString file = dir.filePath(u"export.xml"_qs);
        w().chooseSaveFile = [&] { return file; };
        Reach during;
        bool tried = false;
        // The click returns only once the export has ended, so the attempt is made from this timer
        // on the GUI thread while the worker is held; `tried` limits it to one attempt.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            if (!held || tried) return;
            tried = true;
            during = tryToReachTheTables(*findings);
            // Lets the held export finish once the attempt has been recorded.
            release.release();
        });
        poll.start();
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        poll.stop();
        setFindingsReviewer(reviewer);
        w().work().setBeforeWork({});
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY(tried);
        QVERIFY(QFile::exists(file));

        // While the export runs, the risks dataset stays in Browse with its name unchanged, the
        // expenses cursor does not move, and both windows are disabled.
        QCOMPARE(during.riskState, Dataset::State::Browse);
        QCOMPARE(during.riskName, u"Kept"_qs);
        QCOMPARE(during.expenseRow, 1 - faulty);
        QVERIFY(!during.findingsEnabled && !during.risksEnabled);

        // After the work the same steps reach the tables.
        const Reach after = tryToReachTheTables(*findings);
        QVERIFY(after.findingsEnabled && after.risksEnabled);
        QCOMPARE(after.expenseRow, faulty);
        QCOMPARE(after.riskState, Dataset::State::Edit);
        QCOMPARE(after.riskName, u"Kepttyped"_qs);
        // Drops the typed edit instead of posting it, so the row "Kept" is left as it was.
        data().reg.Risks.cancel();
    }
};

QTEST_MAIN(TestWorkGuard)
#include "test_work_guard.moc"
