// The register's three windows on the real test server: their shape, the panel editors and the grid on the
// same current row, what reaches the database and when, a refused write, "&Close", and the toggle that
// empties and reloads the grids.

#include "app/ErrorGuard.h"
#include "data/DataF.h"
#include "db/Connection.h"
#include "grid/DataGrid.h"
#include "grid/GridView.h"
#include "grid/RecordNavigator.h"
#include "register/ControlsF.h"
#include "register/InvolvementF.h"
#include "register/RegisterSettings.h"
#include "register/RisksF.h"
#include "support/TestDb.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vantrel;
using namespace vantrel::reg;
using grid::RecordNavigator;

// Keeps one data module and the three register forms for the whole run, so every test slot works
// on the same windows, left hidden by the slot before it, while init closes the register and
// empties the tables before each slot.
class TestRegisterWindows : public QObject {
    Q_OBJECT

private:
    // Declared before the forms and reset after them in cleanupTestCase, because each form is
    // constructed on *data and must not outlive it.
    std::unique_ptr<TVantrelData> data;
    std::unique_ptr<TRisksForm> risks;
    std::unique_ptr<TControlsForm> controls;
    std::unique_ptr<TInvolvementForm> involvements;
    // A second connection, opened in initTestCase on the test server's vantrel database, through
    // which the tests put rows in and read what the forms wrote, apart from the register's own
    // connection.
    db::Connection admin;
    // Messages the error reporter set in initTestCase collects instead of showing them; init
    // clears it, so each test sees only its own errors.
    QStringList errors;

    // The order matches the "window" column of windowsHaveTheirShape_data: 0 is risks, 1 controls,
    // 2 involvements.
    std::vector<TRegisterForm*> windows() { return {risks.get(), controls.get(), involvements.get()}; }

    // Fails the test with the button's object name when the button is disabled, so a check never
    // passes just because a click did nothing.
    void press(TRegisterForm* w, RecordNavigator::Button b) {
        QToolButton* button = w->Navigator->button(b);
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        button->click();
    }
    // What the grid shows in a cell of a dataset row.
    QString cell(TRegisterForm* w, int row, const char* field) {
        // Goes from a dataset row and field name to the view's index through the grid, so the text
        // compared is what the grid shows, not the dataset's value.
        return w->Grid->viewIndex(row, w->Grid->columnOf(QLatin1String(field))).data().toString();
    }
    // Gives the first column of the only row as text; any other row count yields the marker "<no
    // row>", so a comparison fails with a readable value instead of reading a row that is not
    // there.
    QVariant stored(const QString& sql) {
        const db::Result r = admin.query(sql);
        return r.rowCount() == 1 ? r.value(0, 0, db::ValueType::Text) : QVariant(QStringLiteral("<no row>"));
    }
    int storedRows(const char* table) {
        // The table name is joined into the SQL unquoted, which the callers here keep to the fixed
        // names "risks" and "controls".
        return admin.query(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(0, 0);
    }

private Q_SLOTS:
    // Runs once before the slots: names the settings store, stores the test server as the register
    // server, opens admin, routes errors into the list and builds the forms.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_register_windows"));
        QSettings().clear();
        const db::ConnectionSettings tcp = test::testServerTcp(QStringLiteral("vantrel"));
        // A default Protection means no TLS, so connectRegister reaches the same plain TCP server
        // the admin connection uses.
        saveRegisterServer({tcp.host, static_cast<int>(tcp.port), tcp.user, tcp.database, db::Protection{}});
        qputenv("VANTREL_REGISTER_PASSWORD", QByteArray()); // set, and empty: the test server's root
        admin.open(test::testServer(QStringLiteral("vantrel")));
        // The lambda captures this, so the reporter stays valid for as long as the test object
        // lives, which covers every slot.
        app::setErrorReporter([this](QWidget*, const QString& message) { errors.append(message); });

        data = std::make_unique<TVantrelData>();
        // The forms are built once here and hidden; windowsHaveTheirShape checks that each starts
        // out invisible.
        risks = std::make_unique<TRisksForm>(*data);
        controls = std::make_unique<TControlsForm>(*data);
        involvements = std::make_unique<TInvolvementForm>(*data);
    }

    // Closing the register before deleting lets every slot start from closed datasets and empty
    // tables, and open the register itself with connectRegister(*data, true, nullptr) when it
    // needs data.
    void init() {
        connectRegister(*data, false, nullptr);
        for (const char* table : {"risks", "controls", "involvement"})
            admin.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        errors.clear();
    }

    // Destroys the forms before the data module they were built on, then empties the settings
    // written during the run.
    void cleanupTestCase() {
        involvements.reset();
        controls.reset();
        risks.reset();
        data.reset();
        QSettings().clear();
    }

    // Each row gives the window index, the title, the central widget's size, the panel height, the
    // grid's column names and widths in order, and the panel's non-empty label texts.
    void windowsHaveTheirShape_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("panel");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("risks") << 0 << "RisksForm" << QSize(762, 462) << 225
                               << QStringList{"id", "riskname", "risk_description", "risk_description_long"}
                               << QList<int>{33, 228, 243, 257}
                               << QStringList{"Risk ID", "Risk name", "Risk description",
                                              "Risk detailed description"};
        QTest::newRow("controls") << 1 << "ControlsForm" << QSize(664, 428) << 193
                                  << QStringList{"id", "control_description"} << QList<int>{48, 698}
                                  << QStringList{"Control ID", "Control description"};
        // The involvement panel is expected to show no label text, so the key-label checks below
        // are skipped for it.
        QTest::newRow("involvements") << 2 << "InvolvementForm" << QSize(454, 305) << 41
                                      << QStringList{"id", "name"} << QList<int>{30, 478} << QStringList{};
    }
    void windowsHaveTheirShape() {
        QFETCH(int, window);
        QFETCH(QString, caption);
        QFETCH(QSize, client);
        QFETCH(int, panel);
        QFETCH(QStringList, columns);
        QFETCH(QList<int>, widths);
        QFETCH(QStringList, labels);
        // The index selects the form from windows(); the shown window stays alive after Close1 for
        // the later slots.
        TRegisterForm* w = windows()[static_cast<size_t>(window)];
        QVERIFY(!w->isVisible()); // created hidden
        QVERIFY(w->isWindow());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->centralWidget()->size(), client);
        QCOMPARE(w->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(w->font().pointSize(), 8);
        QCOMPARE(w->Panel->height(), panel);
        // The panel spans the whole client width, e.g. 762 for risks, and the navigator lives
        // inside it.
        QCOMPARE(w->Panel->width(), client.width());
        QCOMPARE(w->Navigator->parentWidget(), w->Panel);
        QVERIFY(w->Navigator->isVisible());

        QHeaderView* header = w->Grid->view()->header();
        QCOMPARE(header->count(), columns.size());
        for (int c = 0; c < columns.size(); ++c) {
            QCOMPARE(header->model()->headerData(c, Qt::Horizontal).toString(), columns[c]);
            QCOMPARE(header->sectionSize(c), widths[c]);
        }
        // Only non-empty texts are kept, in the order findChildren returns them, so the comparison
        // checks both which labels show and their order.
        QStringList shown;
        for (QLabel* l : w->Panel->findChildren<QLabel*>())
            if (!l->text().isEmpty()) shown.append(l->text());
        QCOMPARE(shown, labels);
        if (!labels.isEmpty()) {
            // The key label is found by the table's name followed by "id", and must be bold with
            // the navigator to its right.
            auto* id = w->Panel->findChild<QLabel*>(w->table().name() + QStringLiteral("id"));
            QVERIFY(id);
            QVERIFY(id->font().bold());
            // The navigator sits at the right of the key's row.
            QVERIFY(w->Navigator->geometry().left() > id->geometry().right());
        }

        // The menu bar holds only the Window menu, which holds only Close; triggering Close hides
        // the window rather than destroying it.
        QCOMPARE(w->menuBar()->actions().size(), 1);
        QCOMPARE(w->Window1->title(), QStringLiteral("&Window"));
        QCOMPARE(w->Window1->actions(), QList<QAction*>{w->Close1});
        QCOMPARE(w->Close1->text(), QStringLiteral("&Close"));
        w->Close1->trigger();
        QVERIFY(!w->isVisible());
    }

    // Both windows are shown together before the memo editors' sizes are compared.
    void memosKeepTheirSizes() {
        risks->show();
        controls->show();
        QVERIFY(QTest::qWaitForWindowExposed(risks.get()));
        QVERIFY(QTest::qWaitForWindowExposed(controls.get()));
        QCOMPARE(risks->Risksrisk_description->size(), QSize(321, 137));
        QCOMPARE(risks->Risksrisk_description_long->size(), QSize(418, 137));
        QCOMPARE(controls->Controlscontrol_description->height(), 133);
        risks->close();
        controls->close();
    }

    void panelAndGridEditTheSameRow() {
        connectRegister(*data, true, nullptr);
        TRisksForm* w = risks.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));

        // After Insert the typed name shows in the grid's first row at once, while the table stays
        // empty until Post writes the row.
        press(w, RecordNavigator::Insert);
        w->Risksriskname->setFocus();
        QTest::keyClicks(w->Risksriskname, QStringLiteral("Fraud ring"));
        QCOMPARE(cell(w, 0, "riskname"), QStringLiteral("Fraud ring")); // the grid shows it at once
        QCOMPARE(storedRows("risks"), 0);                               // written when posted
        press(w, RecordNavigator::Post);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        // After Post the key editor shows the id the database assigned, which must be positive and
        // match the grid's id cell.
        const QString id = w->Risksid->text();
        QVERIFY(id.toLongLong() > 0);
        QCOMPARE(cell(w, 0, "id"), id);
        // The key the database gave cannot be typed over in the grid.
        const QModelIndex idCell = w->Grid->viewIndex(0, w->Grid->columnOf(u"id"_qs));
        QVERIFY(!w->Grid->view()->model()->flags(idCell).testFlag(Qt::ItemIsEditable));
        QVERIFY(w->Grid->view()
                    ->model()
                    ->flags(w->Grid->viewIndex(0, w->Grid->columnOf(u"riskname"_qs)))
                    .testFlag(Qt::ItemIsEditable));
        QCOMPARE(stored(QStringLiteral("SELECT riskname FROM risks WHERE id = ") + id).toString(),
                 QStringLiteral("Fraud ring"));

        // A change in the grid shows in the panel; a change in the panel shows in the grid.
        w->Grid->view()->model()->setData(w->Grid->viewIndex(0, w->Grid->columnOf(u"risk_description"_qs)),
                                          QStringLiteral("from the grid"));
        QCOMPARE(w->Risksrisk_description->toPlainText(), QStringLiteral("from the grid"));
        w->Risksrisk_description_long->setFocus();
        QTest::keyClicks(w->Risksrisk_description_long, QStringLiteral("from the panel"));
        QCOMPARE(cell(w, 0, "risk_description_long"), QStringLiteral("from the panel"));
        press(w, RecordNavigator::Post);
        QCOMPARE(stored(QStringLiteral("SELECT CONCAT(risk_description, '|', risk_description_long) FROM "
                                       "risks WHERE id = ") +
                        id)
                     .toString(),
                 QStringLiteral("from the grid|from the panel"));

        // Moving to another row shows that row in the panel.
        admin.execute(QStringLiteral("INSERT INTO risks (riskname) VALUES ('Second')"));
        press(w, RecordNavigator::Refresh);
        QCOMPARE(w->Risksid->text(), id); // refresh keeps the current row
        press(w, RecordNavigator::Next);
        QCOMPARE(w->Risksriskname->text(), QStringLiteral("Second"));
        QVERIFY(w->Risksrisk_description->toPlainText().isEmpty());

        // With confirmation off, Delete shows no box; two deletes remove both rows, after which
        // the grid has no rows and the panel editors are empty.
        w->Grid->setConfirmDelete(false);
        press(w, RecordNavigator::Delete);
        press(w, RecordNavigator::Delete);
        QCOMPARE(storedRows("risks"), 0);
        QCOMPARE(w->Grid->view()->model()->rowCount(), 0);
        QVERIFY(w->Risksid->text().isEmpty());
        QVERIFY(w->Risksriskname->text().isEmpty());
        QVERIFY(errors.isEmpty());
        w->close();
    }

    // In an empty, open controls table the memo is editable, and typing into it alone puts the
    // dataset into Insert without pressing Insert.
    void typingIntoAnEmptyTableStartsARow() {
        connectRegister(*data, true, nullptr);
        TControlsForm* w = controls.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(!w->Controlscontrol_description->isReadOnly());
        w->Controlscontrol_description->setFocus();
        QTest::keyClicks(w->Controlscontrol_description, QStringLiteral("Sample check"));
        QCOMPARE(w->table().state(), Dataset::State::Insert);
        QCOMPARE(w->Controlscontrol_description->toPlainText(), QStringLiteral("Sample check"));
        press(w, RecordNavigator::Post);
        QCOMPARE(stored(QStringLiteral("SELECT control_description FROM controls")).toString(),
                 QStringLiteral("Sample check"));
        QCOMPARE(cell(w, 0, "id"), w->Controlsid->text());
        w->close();
    }

    void refusedWriteIsReportedAndTheRowStaysInEditing() {
        connectRegister(*data, true, nullptr);
        TRisksForm* w = risks.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        press(w, RecordNavigator::Insert);
        // 251 characters is more than the riskname column takes, so the server refuses the write;
        // the message is reported once through the collected errors.
        const QString tooLong(251, u'x');
        w->Risksriskname->setFocus();
        QTest::keyClicks(w->Risksriskname, tooLong);
        press(w, RecordNavigator::Post);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("Data too long for column 'riskname'")),
                 qPrintable(errors[0]));
        // After the refusal the row stays in Insert with the typed text in panel and grid and
        // nothing stored, and Cancel then discards it.
        QCOMPARE(w->table().state(), Dataset::State::Insert);
        QCOMPARE(w->Risksriskname->text(), tooLong);
        QCOMPARE(cell(w, 0, "riskname"), tooLong);
        QCOMPARE(storedRows("risks"), 0);

        press(w, RecordNavigator::Cancel);
        QCOMPARE(w->Grid->view()->model()->rowCount(), 0);
        QVERIFY(w->Risksriskname->text().isEmpty());
        w->close();
    }

    // Closing the register empties every grid and editor, makes the editors read-only and disables
    // Insert; reopening reloads from the server, so the involvement row added while closed raises
    // its count from 2 to 3.
    void untickingEmptiesTheWindowsAndTickingReloadsThem() {
        admin.execute(
            QStringLiteral("INSERT INTO risks (riskname, risk_description) VALUES ('R', 'about R')"));
        admin.execute(QStringLiteral("INSERT INTO controls (control_description) VALUES ('C')"));
        admin.execute(QStringLiteral("INSERT INTO involvement (name) VALUES ('I1'), ('I2')"));
        connectRegister(*data, true, nullptr);
        for (TRegisterForm* w : windows())
            w->show();
        QCOMPARE(risks->Risksriskname->text(), QStringLiteral("R"));
        QCOMPARE(involvements->Grid->view()->model()->rowCount(), 2);

        connectRegister(*data, false, nullptr);
        for (TRegisterForm* w : windows())
            QCOMPARE(w->Grid->view()->model()->rowCount(), 0);
        QVERIFY(risks->Risksriskname->text().isEmpty());
        QVERIFY(risks->Risksrisk_description->toPlainText().isEmpty());
        QVERIFY(risks->Risksriskname->isReadOnly()); // closed: no input
        QVERIFY(controls->Controlscontrol_description->isReadOnly());
        QVERIFY(!risks->Navigator->button(RecordNavigator::Insert)->isEnabled());

        admin.execute(QStringLiteral("INSERT INTO involvement (name) VALUES ('I3')"));
        connectRegister(*data, true, nullptr);
        QCOMPARE(involvements->Grid->view()->model()->rowCount(), 3);
        QCOMPARE(risks->Risksrisk_description->toPlainText(), QStringLiteral("about R"));
        QCOMPARE(controls->Grid->view()->model()->rowCount(), 1);
        QVERIFY(!risks->Risksriskname->isReadOnly());
        for (TRegisterForm* w : windows())
            w->close();
    }

    // With three rows, Last makes the current row index 2; hiding through Close leaves the table
    // open, and on showing again both the table and the grid's current index are still on row 2.
    void closingAWindowKeepsItsTableAndRow() {
        admin.execute(QStringLiteral("INSERT INTO involvement (name) VALUES ('I1'), ('I2'), ('I3')"));
        connectRegister(*data, true, nullptr);
        TInvolvementForm* w = involvements.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        press(w, RecordNavigator::Last);
        QCOMPARE(w->table().currentRow(), 2);
        w->Close1->trigger();
        QVERIFY(!w->isVisible());
        QVERIFY(w->table().isOpen());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->table().currentRow(), 2);
        QCOMPARE(w->Grid->datasetRow(w->Grid->view()->currentIndex()), 2);
        w->close();
    }

    // A register window comes back as large, and where, the user left it; it shrinks no further than its
    // controls need.
    void windowsRememberTheirPlace() {
        // The size given here is what a new TRisksForm on the same data starts with, and a resize
        // to 10 by 10 is held at least at the central widget's minimum size hint with a grid that
        // keeps some height.
        risks->show();
        QVERIFY(QTest::qWaitForWindowExposed(risks.get()));
        risks->resize(900, 640);
        QTRY_COMPARE(risks->size(), QSize(900, 640));
        risks->hide();
        {
            TRisksForm again(*data);
            again.show();
            QVERIFY(QTest::qWaitForWindowExposed(&again));
            QCOMPARE(again.size(), QSize(900, 640));
            again.resize(10, 10);
            QTRY_VERIFY(again.width() > 10);
            QVERIFY(again.width() >= again.centralWidget()->minimumSizeHint().width());
            QVERIFY(again.Grid->height() > 0);
            again.hide();
        }
        // Removes the stored window placement so the size set here does not carry into later runs.
        QSettings().remove(QStringLiteral("window"));
    }
};

// QTEST_MAIN runs the private slots in declaration order; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestRegisterWindows)
#include "test_register_windows.moc"
