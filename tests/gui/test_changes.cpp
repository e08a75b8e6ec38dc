// What changed, in the window: cells edited since the tables were imported are tinted from the palette and
// counted in the status bar, and a row can be put back as imported; the file of each export is remembered
// for its eMS database, and the changes pane lists what was added, removed and changed since that file
// (or a file the user chose), keeps itself current after edits (dropping a result for older tables) and
// focuses a record on a double click.

#include "app/ChangesPane.h"
#include "app/CheckF.h"
#include "app/ErrorGuard.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridDelegate.h"
#include "grid/GridView.h"
#include "prepare/Export.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cmath>

using namespace vantrel;
using namespace vantrel::app;

namespace {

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
    <Project><Id>P2</Id><Status>1</Status><Name>Second</Name><Beneficiary><EntityId>10</EntityId></Beneficiary>
      <StartDate>2020-01-01</StartDate><EndDate>2021-12-31</EndDate><ECFinancialAssistance>90</ECFinancialAssistance>
      <OtherContributions>10</OtherContributions><Income>0</Income><TotalCost>100</TotalCost>
      <ThematicObjective>6</ThematicObjective><Block><Dg>DG_REGIO</Dg><ProjectType>1</ProjectType></Block></Project>
  </Projects>
  <Entities>
    <Entity><Id>10</Id><Name>Town</Name><VAT></VAT><Type>12</Type>
      <CorrProcurementProcedure>false</CorrProcurementProcedure><Turnover>5</Turnover>
      <Address><Street></Street><ExtraInfo></ExtraInfo><Number></Number><ZipCode></ZipCode><City></City>
      <Country>HU</Country></Address></Entity>
  </Entities>
  <RelatedPeople>
    <Person><FirstName>Anna</FirstName><LastName>Novak</LastName>
      <Roles><Role><ProjectId>P1</ProjectId><Function>Contact person</Function></Role></Roles></Person>
  </RelatedPeople>
  <Expenses>
    <Expense><Id>1</Id><ProjectId>P1</ProjectId><Type>4</Type><InvoiceDate>2020-02-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>100</Amount><Description></Description></Expense>
    <Expense><Id>2</Id><ProjectId>P1</ProjectId><Type>4</Type><InvoiceDate>2020-02-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>200</Amount><Description></Description></Expense>
    <Expense><Id>3</Id><ProjectId>P2</ProjectId><Type>4</Type><InvoiceDate>2020-03-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>300</Amount><Description></Description></Expense>
  </Expenses>
</ECDataExchangeXmlFormat>
)";

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    return p;
}

QPalette lightPalette() {
    QPalette p;
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::Text, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, QColor(48, 140, 198));
    return p;
}

// The contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The lines of the changes list: "Section | Record | Change | Fields", each changed field below its record
// as "  Field: before -> after".
QStringList listed(QTreeWidget* list) {
    QStringList lines;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = list->topLevelItem(r);
        lines << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(u" | ");
        for (int c = 0; c < item->childCount(); ++c)
            lines << u"  "_qs + item->child(c)->text(3) + u": " + item->child(c)->text(4) + u" -> " +
                         item->child(c)->text(5);
    }
    return lines;
}

void doubleClick(QTreeWidget* list, QTreeWidgetItem* item) {
    QVERIFY(item);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

QTreeWidgetItem* itemOf(QTreeWidget* list, const QString& section, const QString& record) {
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (list->topLevelItem(r)->text(0) == section && list->topLevelItem(r)->text(1) == record)
            return list->topLevelItem(r);
    return nullptr;
}

} // namespace

class TestChanges : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<StartUp> app;
    QStringList information;
    QStringList errors;

    TMainForm& w() { return *app->MainForm; }
    TVantrelData& data() { return *app->VantrelData; }
    ChangesPane& pane() { return *w().changesPane; }

    QString writeDocument(const QString& name) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(kDocument);
        return f.fileName();
    }

    void importDocument() {
        w().chooseOpenFile = [name = writeDocument(u"imported.xml"_qs)] { return name; };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

    // Exports the tables to `name` in the temporary folder; the header as imported.
    QString exportTo(const QString& name) {
        const QString file = dir.filePath(name);
        w().chooseSaveFile = [file] { return file; };
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        return information.contains(kExportSaved) ? file : QString();
    }

    // Sets the connection group's server and database, as typed and applied by "Connect eMS database"
    // left unticked.
    void useDatabase(const QString& server, const QString& database) {
        w().serverEdit->setText(server);
        w().databaseEdit->setText(database);
        w().CheckBox2Click();
    }

    static int rowWhere(const StagingTable& t, const char* field, const QVariant& value) {
        const int f = t.requireField(QLatin1String(field));
        for (int r = 0; r < t.recordCount(); ++r)
            if (t.valueAt(r, f) == value) return r;
        return -1;
    }

    static void setAt(StagingTable& t, int row, const char* field, const QVariant& value) {
        t.setCurrentRow(row);
        t.edit();
        t.setValue(QLatin1String(field), value);
        t.post();
    }

    // Shows the changes since the last export through the Program menu and waits for its first result.
    void showChangesSinceTheLastExport() {
        QSignalSpy shown(&pane(), &ChangesPane::resultShown);
        w().LastExportChanges1->trigger();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY(pane().isVisible());
        QVERIFY(shown.wait());
        QVERIFY(pane().isCurrent());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_changes"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        setErrorReporter([this](QWidget*, const QString& message) { errors << message; });
        setFindingsReviewer(
            [](TMainForm&, TVantrelData&, const std::vector<check::Finding>&) { return true; });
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
        useDatabase(u"db.example.org"_qs, u"ems"_qs);
        importDocument();
        pane().setRecompareDelay(0);
    }
    void cleanup() { app.reset(); }
    void cleanupTestCase() {
        setFindingsReviewer({});
        setErrorReporter({});
    }

    // The tint keeps the text readable and stays visible against the base, in a light and a dark palette.
    void theTintComesFromThePalette_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << lightPalette();
        QTest::newRow("dark") << darkPalette();
    }
    void theTintComesFromThePalette() {
        QFETCH(QPalette, palette);
        const QColor tint = grid::GridDelegate::editedMark(palette);
        QVERIFY(tint != palette.color(QPalette::Base));
        QVERIFY2(contrast(tint, palette.color(QPalette::Text)) >= 7.0,
                 qPrintable(QString::number(contrast(tint, palette.color(QPalette::Text)))));
        QVERIFY(tint != grid::GridDelegate::findMark(palette));
    }

    // An edit tints its cell (and only it) and counts its row; the row's context menu puts it back as
    // imported, which clears both.
    void anEditIsTintedCountedAndPutBack() {
        w().setPalette(darkPalette());
        grid::DataGrid* g = w().grid(u"cxGrid7"_qs);
        w().pages->setCurrentWidget(w().preparationPage);
        w().tablePages->setCurrentWidget(w().expensesPage);
        StagingTable& expenses = data().AExpenses;
        const int row = rowWhere(expenses, "id", 2);
        const int amount = g->columnOf(u"amounteur"_qs), id = g->columnOf(u"id"_qs);
        const auto edited = [&](int r, int column) {
            return g->viewIndex(r, column).data(grid::GridColumnsModel::EditedRole).toBool();
        };
        QVERIFY(!edited(row, amount));
        QCOMPARE(w().StatusEdited->text(), QString());
        QMenu* untouched = g->createRowMenu(row, g);
        QVERIFY(!untouched->findChild<QAction*>(u"actionPutBack"_qs)->isEnabled());

        QVERIFY(g->columnsModel()->setData(g->columnsModel()->index(row, amount), u"250"_qs));
        expenses.post();
        QCOMPARE(expenses.valueAt(row, expenses.requireField(u"amounteur"_qs)).toDouble(), 250.0);
        QVERIFY(edited(row, amount));
        QVERIFY(!edited(row, id));
        QVERIFY(!edited(rowWhere(expenses, "id", 1), amount));
        QCOMPARE(w().StatusEdited->text(), u"1 edited row"_qs);
        setAt(data().AProject, rowWhere(data().AProject, "ID", u"P2"_qs), "Name", u"Renamed"_qs);
        QCOMPARE(w().StatusEdited->text(), u"2 edited rows"_qs);

        // The tint as painted: the cell's free left part (amounts stand right) on another, unselected row.
        g->view()->setCurrentIndex(g->viewIndex(rowWhere(expenses, "id", 1), id));
        g->view()->selectionModel()->clearSelection();
        QApplication::processEvents();
        const QRect cell = g->view()->visualRect(g->viewIndex(row, amount));
        const QImage painted = g->view()->viewport()->grab().toImage();
        QCOMPARE(painted.pixelColor(cell.left() + 3, cell.center().y()),
                 grid::GridDelegate::editedMark(g->view()->palette()));

        QMenu* menu = g->createRowMenu(row, g);
        QAction* putBack = menu->findChild<QAction*>(u"actionPutBack"_qs);
        QVERIFY(putBack && putBack->isEnabled());
        putBack->trigger();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(expenses.valueAt(row, expenses.requireField(u"amounteur"_qs)).toDouble(), 200.0);
        QVERIFY(!edited(row, amount));
        QCOMPARE(w().StatusEdited->text(), u"1 edited row"_qs);
        QVERIFY(!g->createRowMenu(row, g)->findChild<QAction*>(u"actionPutBack"_qs)->isEnabled());

        // A row added since is edited in every cell and has nothing to go back to: said, not done.
        expenses.setCurrentRow(0);
        expenses.insert();
        expenses.setValue(u"id"_qs, 4);
        expenses.post();
        const int added = rowWhere(expenses, "id", 4);
        QVERIFY(edited(added, id) && edited(added, amount));
        QCOMPARE(w().StatusEdited->text(), u"2 edited rows"_qs);
        g->createRowMenu(added, g)->findChild<QAction*>(u"actionPutBack"_qs)->trigger();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(u"This row was added after the tables were prepared or imported"_qs),
                 qPrintable(errors[0]));
        QCOMPARE(rowWhere(expenses, "id", 4), added);
    }

    // Right after an export nothing changed; an edit, an added and a removed row are listed per section,
    // the edit with its field, and the list follows the next edit on its own.
    void theChangesSinceTheLastExportAreListed() {
        const QString file = exportTo(u"export.xml"_qs);
        QVERIFY(!file.isEmpty());
        showChangesSinceTheLastExport();
        QCOMPARE(pane().file(), QFileInfo(file).absoluteFilePath());
        QVERIFY(pane().shownDiff().same());
        QCOMPARE(pane().ChangesList->topLevelItemCount(), 0);
        QCOMPARE(pane().Summary->text(), u"The tables hold the records of export.xml unchanged."_qs);

        QSignalSpy shown(&pane(), &ChangesPane::resultShown);
        setAt(data().AProject, rowWhere(data().AProject, "ID", u"P2"_qs), "Name", u"Renamed"_qs);
        QVERIFY(shown.wait());
        StagingTable& expenses = data().AExpenses;
        expenses.setCurrentRow(rowWhere(expenses, "id", 3));
        expenses.remove();
        expenses.setCurrentRow(0);
        expenses.insert();
        expenses.setValue(u"id"_qs, 4);
        expenses.setValue(u"projectid"_qs, u"P1"_qs);
        expenses.setValue(u"amounteur"_qs, 40.0);
        expenses.post();
        QVERIFY(shown.wait());
        while (!pane().isCurrent())
            QVERIFY(shown.wait());
        QCOMPARE(listed(pane().ChangesList).mid(0, 2),
                 (QStringList{u"Projects | P2 | changed | Name"_qs, u"  Name: Second -> Renamed"_qs}));
        const QStringList lines = listed(pane().ChangesList);
        QVERIFY2(lines.contains(u"Expenses | 4 | added | "_qs), qPrintable(lines.join(u'\n')));
        QVERIFY2(lines.contains(u"Expenses | 3 | removed | "_qs), qPrintable(lines.join(u'\n')));
        QCOMPARE(pane().Summary->text(), u"Since export.xml: 1 added, 1 removed, 1 changed."_qs);
    }

    // A double click focuses a changed or an added record by its key; a removed one is named as such.
    void aDoubleClickFocusesTheRecord() {
        QVERIFY(!exportTo(u"export.xml"_qs).isEmpty());
        showChangesSinceTheLastExport();
        QSignalSpy shown(&pane(), &ChangesPane::resultShown);
        StagingTable& projects = data().AProject;
        setAt(projects, rowWhere(projects, "ID", u"P2"_qs), "Name", u"Renamed"_qs);
        setAt(data().APersons, 0, "LastName", u"Novak-Kiss"_qs);
        while (!pane().isCurrent() || shown.isEmpty())
            QVERIFY(shown.wait());

        projects.setCurrentRow(rowWhere(projects, "ID", u"P1"_qs));
        doubleClick(pane().ChangesList, itemOf(pane().ChangesList, u"Projects"_qs, u"P2"_qs));
        QCOMPARE(projects.currentRow(), rowWhere(projects, "ID", u"P2"_qs));
        QCOMPARE(w().pages->currentWidget(), w().preparationPage);
        QCOMPARE(w().tablePages->currentWidget(), w().partnersPage);
        grid::DataGrid* g = w().grid(u"cxGrid3"_qs);
        QCOMPARE(g->datasetRow(g->view()->currentIndex()), projects.currentRow());

        // The person's new name is a record added to the file's persons, its old one removed; its role
        // moved with it.
        doubleClick(pane().ChangesList,
                    itemOf(pane().ChangesList, u"Roles"_qs, u"Anna / Novak-Kiss / P1"_qs));
        QCOMPARE(w().tablePages->currentWidget(), w().personsPage);
        QCOMPARE(data().ARoles.currentRow(), 0);
        doubleClick(pane().ChangesList, itemOf(pane().ChangesList, u"Persons"_qs, u"Anna / Novak"_qs));
        QCOMPARE(pane().Summary->text(),
                 u"Anna / Novak (Persons) is in the file only: it was removed from the tables since."_qs);
    }

    // A comparison that ends after the tables changed is not listed as current; the one of the tables as
    // they are follows.
    void aResultForOlderTablesIsDropped() {
        QVERIFY(!exportTo(u"export.xml"_qs).isEmpty());
        showChangesSinceTheLastExport();
        QSignalSpy dropped(&pane(), &ChangesPane::resultDropped);
        QSignalSpy shown(&pane(), &ChangesPane::resultShown);
        pane().CompareAgain->click(); // the copy holds the tables as exported
        setAt(data().AProject, rowWhere(data().AProject, "ID", u"P1"_qs), "Name", u"Changed"_qs);
        QVERIFY(dropped.wait());
        QCOMPARE(shown.count(), 0);
        QVERIFY(!pane().isCurrent());
        QVERIFY(pane().Summary->text().endsWith(u" Comparing the changes..."_qs));
        QVERIFY(shown.wait());
        QCOMPARE(listed(pane().ChangesList).value(0), u"Projects | P1 | changed | Name"_qs);
    }

    // "Compare with a file...": the file the tables were imported from holds them unchanged.
    void aChosenFileIsComparedWith() {
        w().chooseCompareFile = [this] { return dir.filePath(u"imported.xml"_qs); };
        QSignalSpy shown(&pane(), &ChangesPane::resultShown);
        w().CompareWithFile1->trigger();
        QVERIFY(shown.wait());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY(pane().shownDiff().same());
        QCOMPARE(pane().file(), QFileInfo(dir.filePath(u"imported.xml"_qs)).absoluteFilePath());
    }

    // What names one eMS database: the server by any name of the local machine and in any letter case, the
    // port or socket, the database; not the user.
    void theDatabaseIsNamedByServerPortAndName_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<unsigned>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("identity");
        QTest::newRow("remote") << u"DB.Example.org "_qs << 3306u << u"anna"_qs << u"ems"_qs
                                << u"db.example.org:3306/ems"_qs;
        QTest::newRow("other user") << u"db.example.org"_qs << 3306u << u"ivan"_qs << u"ems"_qs
                                    << u"db.example.org:3306/ems"_qs;
        QTest::newRow("other port") << u"db.example.org"_qs << 3307u << u"anna"_qs << u"ems"_qs
                                    << u"db.example.org:3307/ems"_qs;
        QTest::newRow("empty host") << QString() << 3306u << u"anna"_qs << u"ems"_qs
                                    << u"localhost:3306/ems"_qs;
        QTest::newRow("loopback") << u"127.0.0.1"_qs << 3306u << u"anna"_qs << u"ems"_qs
                                  << u"localhost:3306/ems"_qs;
        QTest::newRow("other database")
            << u"localhost"_qs << 3306u << u"anna"_qs << u"ems_test"_qs << u"localhost:3306/ems_test"_qs;
    }
    void theDatabaseIsNamedByServerPortAndName() {
        QFETCH(QString, host);
        QFETCH(unsigned, port);
        QFETCH(QString, user);
        QFETCH(QString, database);
        QFETCH(QString, identity);
        db::ConnectionSettings s;
        s.host = host;
        s.port = port;
        s.user = user;
        s.database = database;
        QCOMPARE(emsDatabaseIdentity(s), identity);
    }

    // Each export is remembered for the eMS database of the connection group; another database has its own
    // file, or none yet.
    void theExportedFileIsRememberedPerDatabase() {
        const QString first = exportTo(u"first.xml"_qs);
        useDatabase(u"other.example.org"_qs, u"ems"_qs);
        information.clear();
        const QString second = exportTo(u"second.xml"_qs);
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        db::ConnectionSettings s;
        s.host = u"db.example.org"_qs;
        s.database = u"ems"_qs;
        QCOMPARE(lastExportFile(s), QFileInfo(first).absoluteFilePath());
        s.host = u"other.example.org"_qs;
        QCOMPARE(lastExportFile(s), QFileInfo(second).absoluteFilePath());

        useDatabase(u"db.example.org"_qs, u"ems"_qs);
        showChangesSinceTheLastExport();
        QCOMPARE(pane().file(), QFileInfo(first).absoluteFilePath());

        useDatabase(u"db.example.org"_qs, u"ems_new"_qs);
        information.clear();
        w().LastExportChanges1->trigger();
        QCOMPARE(information, QStringList{u"No Arachne XML file was exported for the eMS database "
                                          "db.example.org:3306/ems_new yet."_qs});
        QCOMPARE(pane().file(), QFileInfo(first).absoluteFilePath());
    }
};

QTEST_MAIN(TestChanges)
#include "test_changes.moc"
