// The main window as the program starts it, driven through its controls against the demo eMS database:
// start-up state, connecting, the status ticks, preparation, sums, lookups, sorting and grouping, export
// and import through the file dialogs' hooks, the menus and the About box. Messages and errors are
// recorded instead of shown.

#include "Version.h"
#include "app/CheckF.h"
#include "app/ErrorGuard.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "app/WorkRunner.h"
#include "db/Connection.h"
#include "db/Result.h"
#include "exchange/XMLDocument.h"
#include "grid/DataGrid.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridFilterModel.h"
#include "grid/GridFooter.h"
#include "grid/GridGroupModel.h"
#include "grid/GridPrint.h"
#include "grid/GridSnapshot.h"
#include "grid/GridView.h"
#include "grid/RecordNavigator.h"
#include "prepare/Export.h"
#include "prepare/Import.h"
#include "prepare/Prepare.h"
#include "register/RegisterForm.h"
#include "risk/RisksPage.h"
#include "support/ScratchDb.h"
#include "support/SilentServer.h"
#include "support/TestDb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <csignal>
#include <mutex>
#include <semaphore>
#include <sys/resource.h>

using namespace vantrel;
using namespace vantrel::app;
using grid::DataGrid;

namespace {

// A query on the test server, beside the window's own connection.
db::Result sql(const QString& statement) {
    static db::Connection connection;
    if (!connection.isOpen()) connection.open(test::testServer());
    return connection.query(statement);
}

int sqlCount(const QString& statement) {
    return sql(statement).toInt(0, 0);
}

// A file-size limit on this process while it lives, SIGXFSZ ignored as the program's main ignores it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &before_);
        const rlimit limit{bytes, before_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*handler_)(int);
};

// The texts of one field over every row of a dataset, in the dataset's own order.
QStringList column(const Dataset& d, const QString& field) {
    QStringList values;
    const int f = d.fieldIndex(field);
    for (int r = 0; r < d.rowCount(); ++r)
        values << d.valueAt(r, f).toString();
    return values;
}

// Every value of every row, in the dataset's order: what no view may change.
QList<QVariantList> rows(const Dataset& d) {
    QList<QVariantList> all;
    for (int r = 0; r < d.rowCount(); ++r) {
        QVariantList row;
        for (int f = 0; f < d.fieldCount(); ++f)
            row << d.valueAt(r, f);
        all << row;
    }
    return all;
}

// Amounts as the footers show them: two decimals, as the cells.
QString amount(qint64 cents) {
    return QString::number(cents / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

qint64 cents(const QVariant& v) {
    return qRound64(v.toString().toDouble() * 100);
}

void clickRow(DataGrid& g, int datasetRow, Qt::KeyboardModifiers modifiers = {}) {
    const QModelIndex i = g.viewIndex(datasetRow, 0);
    QVERIFY(i.isValid());
    QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, modifiers, g.view()->visualRect(i).center());
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir;
    QTemporaryDir files;
    std::unique_ptr<StartUp> app;
    QStringList information;
    QStringList errors;
    QStringList questions;                      // every question and warning asked, in order
    QList<QMessageBox::StandardButton> answers; // the next answers; Yes once none are left

    TMainForm& w() { return *app->MainForm; }
    TVantrelData& data() { return *app->VantrelData; }
    DataGrid& grid(const char* name) {
        DataGrid* g = w().grid(QLatin1String(name));
        if (!g) qFatal("no grid %s", name);
        return *g;
    }
    int shownRows(const char* name) { return grid(name).view()->model()->rowCount(); }

    void start() {
        information.clear();
        errors.clear();
        questions.clear();
        answers.clear();
        app = std::make_unique<StartUp>();
        w().showInformation = [this](const QString& text) { information << text; };
        w().ask = [this](const QString& text, QMessageBox::StandardButtons buttons) {
            questions << text;
            const QMessageBox::StandardButton answer =
                answers.isEmpty() ? QMessageBox::Yes : answers.takeFirst();
            if (!buttons.testFlag(answer)) qWarning("answer not offered: %s", qPrintable(text));
            return answer;
        };
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
    }

    // Types the demo server's settings into the connection group and ticks "Connect eMS database".
    void connectDemo(const QString& database = {}) {
        const db::ConnectionSettings s = test::testServerTcp(database.isEmpty() ? u"ems_demo"_qs : database);
        w().serverEdit->setText(s.host);
        w().portEdit->setText(QString::number(s.port));
        w().userEdit->setText(s.user);
        w().passwordEdit->setText(s.password);
        w().databaseEdit->setText(s.database);
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QVERIFY(w().connectEmsBox->isChecked());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY(data().ems.emsProject.isOpen());
    }

    void prepare() {
        QTest::mouseClick(w().prepareButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(information.value(information.size() - 1), kPreparedMessage);
    }

    // The item of a status in the list, found by its eMS code (the list shows plain words).
    QListWidgetItem* statusItem(const char* status) {
        for (int i = 0; i < w().FStatus->count(); ++i)
            if (w().FStatus->item(i)->data(Qt::UserRole).toString() == QLatin1String(status))
                return w().FStatus->item(i);
        return nullptr;
    }
    // Clicks the check box of a status in the list, as a user does.
    void clickStatus(const char* status) {
        QListWidgetItem* item = statusItem(status);
        QVERIFY(item);
        const QRect r = w().FStatus->visualItemRect(item);
        QTest::mouseClick(w().FStatus->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 7, r.center().y()));
    }
    bool ticked(const char* status) { return statusItem(status)->checkState() == Qt::Checked; }

    // Every value of the eight data tables, the person counter and the exchange document.
    QString snapshot() {
        QString all;
        for (StagingTable* t : data().dataTables()) {
            all += t->name() + u'\n';
            for (const QVariantList& row : rows(*t))
                for (const QVariant& v : row)
                    all += v.toString() + u'|';
        }
        all += u"C=" + QString::number(data().C);
        all += u"doc=" + (w().XMLDoc.Active() ? QString::fromUtf8(w().XMLDoc.SaveToXML()) : QString());
        return all;
    }

    // Clicks Cancel in the next work's dialog as soon as it is there.
    void cancelNextWork() {
        auto* once = new QObject(&w());
        connect(&w().work(), &WorkRunner::busyChanged, once, [this, once](bool busy) {
            if (!busy) return;
            QPushButton* cancel = w().work().dialog()->findChild<QPushButton*>();
            QCOMPARE(cancel->text(), u"Cancel"_qs);
            cancel->click();
            once->deleteLater();
        });
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(settingsDir.isValid() && files.isValid());
        QLocale::setDefault(QLocale::c()); // amounts as plain numbers; the grid's test covers locales
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_main_window"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        setErrorReporter([this](QWidget*, const QString& message) { errors << message; });
        // The demo programme holds one finding (a project without lead partner), which would stop every
        // export at the findings dialog (test_check_form drives that dialog): export anyway.
        setFindingsReviewer(
            [](TMainForm&, TVantrelData&, const std::vector<check::Finding>&) { return true; });
    }
    void init() {
        QSettings().clear();
        start();
    }
    void cleanup() { app.reset(); }
    void cleanupTestCase() {
        setErrorReporter({});
        setFindingsReviewer({});
    }

    void startsOnTheFirstPagesWithNothingConnected() {
        QCOMPARE(w().windowTitle(), u"MainForm"_qs);
        QCOMPARE(w().centralWidget()->size(), QSize(803, 560));
        QCOMPARE(w().pages->currentWidget(), w().statusPage);
        QCOMPARE(w().tablePages->currentWidget(), w().headerPage);
        QStringList pages;
        for (int i = 0; i < w().tablePages->count(); ++i)
            pages << w().tablePages->tabText(i);
        QCOMPARE(pages, (QStringList{u"Header"_qs, u"Project partners"_qs, u"Project types"_qs,
                                     u"Entities"_qs, u"Persons and roles"_qs, u"Expenses"_qs}));
        for (const char* g : {"cxGrid1", "cxGrid2", "cxGrid3", "cxGrid4", "cxGrid5", "cxGrid6", "cxGrid7"})
            QVERIFY2(shownRows(g) == 0, g);
        QVERIFY(!w().connectEmsBox->isChecked());
        QVERIFY(!data().ems.emsProject.isOpen());
        QVERIFY(!w().portLabel->isVisible()); // "Port:"
        QVERIFY(w().portEdit->isVisible());
        QCOMPARE(w().portEdit->text(), u"3306"_qs);
        QCOMPARE(w().currencyEdit->text(), u"EUR"_qs);
        QCOMPARE(w().passwordEdit->echoMode(), QLineEdit::Password);
        QCOMPARE(w().passwordEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                      w().passwordEdit),
                 int('*'));
        // Shown, so the persons step and the register can be reached.
        QVERIFY(w().connectRegisterBox->isVisible() && !w().connectRegisterBox->isChecked());
        QVERIFY(w().includePersonsBox->isVisible() && !w().includePersonsBox->isChecked());
        for (QWidget* window :
             {static_cast<QWidget*>(app->RisksForm.get()), static_cast<QWidget*>(app->ControlsForm.get()),
              static_cast<QWidget*>(app->InvolvementForm.get()), static_cast<QWidget*>(app->AboutForm.get())})
            QVERIFY(!window->isVisible());
        // Six of seventeen statuses ticked, in the listed order.
        QCOMPARE(w().FStatus->count(), 17);
        QStringList tickedStatuses;
        for (int i = 0; i < w().FStatus->count(); ++i)
            if (w().FStatus->item(i)->checkState() == Qt::Checked)
                tickedStatuses << w().FStatus->item(i)->data(Qt::UserRole).toString();
        QCOMPARE(tickedStatuses, (QStringList{u"APPROVED"_qs, u"STARTUP"_qs, u"CONTRACTED"_qs,
                                              u"CR_ACCEPTED"_qs, u"CR_IN_PROCESS"_qs, u"CR_DONE"_qs}));
        QVERIFY(errors.isEmpty());
    }

    // The statuses as eMS stores them (the condition is built from these texts), each whole within its third
    // of the list, its meaning in plain words in the tooltip; the grids' files and pages are titled by the
    // caption people see, not the grid's name.
    void statusesAndGridsSpeakInPlainWords() {
        const QFontMetrics metrics(w().FStatus->font());
        const int third = w().FStatus->gridSize().width();
        for (int i = 0; i < w().FStatus->count(); ++i) {
            const QListWidgetItem* item = w().FStatus->item(i);
            const QString code = item->data(Qt::UserRole).toString();
            QCOMPARE(item->text(), code);
            QVERIFY2(item->toolTip().contains(code) && item->toolTip().size() > code.size() + 3,
                     qPrintable(item->toolTip()));
            QVERIFY2(13 + 4 + metrics.horizontalAdvance(item->text()) <= third, qPrintable(item->text()));
        }
        QCOMPARE(statusItem("ARCHIVED_SUBM")->toolTip(), u"Archived submission (ARCHIVED_SUBM)"_qs);

        const struct {
            const char* grid;
            bool detail;
            QString title;
        } titles[] = {
            {"cxGrid1", false, u"Project statuses in eMS"_qs},
            {"cxGrid1", true, u"eMS partners"_qs},
            {"cxGrid2", false, u"Header"_qs},
            {"cxGrid3", true, u"Partners"_qs},
            {"cxGrid6", true, u"Roles"_qs},
            {"cxGrid7", false, u"Expenses"_qs},
        };
        for (const auto& t : titles) {
            const DataGrid* g = t.detail ? grid(t.grid).detailGrid() : &grid(t.grid);
            QCOMPARE(grid::gridTitle(*g), t.title);
            QVERIFY(grid::snapshotHtml(grid::snapshotOf(*g)).contains(u"<h3>"_qs + t.title + u"</h3>"_qs));
        }
    }

    // Each grid, found by its documented name, fills its page over its dataset, with its detail level.
    void eachGridFillsItsPageOverItsDataset() {
        const struct {
            const char* grid;
            QWidget* TMainForm::*page;
            const Dataset* dataset;
            const Dataset* detail; // null: none
        } grids[] = {
            {"cxGrid1", &TMainForm::statusPage, &data().ems.emsProject, &data().ems.emsPartner},
            {"cxGrid2", &TMainForm::headerPage, &data().AHead, nullptr},
            {"cxGrid3", &TMainForm::partnersPage, &data().AProject, &data().AProjectPartner},
            {"cxGrid4", &TMainForm::projectTypesPage, &data().ABlock, &data().AProject},
            {"cxGrid5", &TMainForm::Entities, &data().AEntities, nullptr},
            {"cxGrid6", &TMainForm::personsPage, &data().APersons, &data().ARoles},
            {"cxGrid7", &TMainForm::expensesPage, &data().AExpenses, nullptr},
        };
        for (const auto& g : grids) {
            const DataGrid& shown = grid(g.grid);
            QVERIFY2((w().*g.page)->isAncestorOf(&shown), g.grid);
            QCOMPARE(static_cast<const Dataset*>(shown.dataset()), g.dataset);
            QCOMPARE(
                static_cast<const Dataset*>(shown.detailGrid() ? shown.detailGrid()->dataset() : nullptr),
                g.detail);
        }
    }

    // From the first connection on, the list agrees with the ticks: no unticked status, no test project.
    void connectingListsTheTickedProjectsWithTheirPartners() {
        QVERIFY(sqlCount(u"SELECT COUNT(*) FROM project WHERE projectstatus = 'SAVED' OR test = 1"_qs) > 0);
        connectDemo();
        ems::EmsDataset& projects = data().ems.emsProject;
        DataGrid& g = grid("cxGrid1");
        QVERIFY(projects.recordCount() > 1);
        QCOMPARE(shownRows("cxGrid1"), projects.recordCount());
        QStringList ids;
        for (const QString& status : column(projects, u"status"_qs))
            QVERIFY2(ticked(qPrintable(status)), qPrintable(status));
        // The grid shows a status by its meaning, the code in the cell's tooltip; the dataset keeps the code.
        const QModelIndex statusCell = g.view()->model()->index(0, g.columnOf(u"status"_qs));
        const QString code = projects.valueAt(0, projects.fieldIndex(u"status"_qs)).toString();
        QCOMPARE(statusCell.data(Qt::ToolTipRole).toString(), code);
        QVERIFY2(!statusCell.data().toString().isEmpty() && statusCell.data().toString() != code,
                 qPrintable(statusCell.data().toString()));
        for (const QString& id : column(projects, u"projectid"_qs))
            ids << id;
        QCOMPARE(
            sqlCount(u"SELECT COUNT(*) FROM project WHERE test = 1 AND id IN (%1)"_qs.arg(ids.join(u','))),
            0);

        qint64 total = 0;
        for (const QString& t : column(projects, u"total"_qs))
            total += qRound64(t.toDouble() * 100);
        QTRY_COMPARE(g.footerText(u"total"_qs), amount(total)); // worked out once the rows are shown

        // The detail under a project lists exactly that project's partners.
        DataGrid* partners = g.detailGrid();
        QVERIFY(partners);
        const int projectField = partners->dataset()->fieldIndex(u"project_id"_qs);
        for (int row : {0, projects.recordCount() - 1}) {
            clickRow(g, row);
            const int id = projects.valueAt(row, projects.fieldIndex(u"projectid"_qs)).toInt();
            const int shown = partners->view()->model()->rowCount();
            QCOMPARE(shown, sqlCount(u"SELECT COUNT(*) FROM partner WHERE project_id = %1"_qs.arg(id)));
            QVERIFY(shown > 0);
            for (int r = 0; r < shown; ++r) {
                const int datasetRow = partners->datasetRow(partners->view()->model()->index(r, 0));
                QCOMPARE(partners->dataset()->valueAt(datasetRow, projectField).toInt(), id);
            }
        }

        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton); // unticked: the datasets close
        QVERIFY(!projects.isOpen());
        QCOMPARE(shownRows("cxGrid1"), 0);
    }

    void ticksChangeTheProjectList() {
        connectDemo();
        ems::EmsDataset& projects = data().ems.emsProject;
        const QStringList before = column(projects, u"status"_qs);
        QVERIFY(before.count(u"CONTRACTED"_qs) > 0);

        clickStatus("CONTRACTED");
        QVERIFY(!ticked("CONTRACTED"));
        QStringList after = column(projects, u"status"_qs);
        QVERIFY(!after.contains(u"CONTRACTED"_qs));
        QCOMPARE(after.size(), before.size() - before.count(u"CONTRACTED"_qs));
        QCOMPARE(shownRows("cxGrid1"), after.size());

        clickStatus("SAVED");
        QVERIFY(column(projects, u"status"_qs).contains(u"SAVED"_qs));
        clickStatus("SAVED");
        clickStatus("CONTRACTED");
        QCOMPARE(column(projects, u"status"_qs), before); // ticked back: the same list as before

        for (int i = 0; i < w().FStatus->count(); ++i)
            if (w().FStatus->item(i)->checkState() == Qt::Checked)
                clickStatus(qPrintable(w().FStatus->item(i)->data(Qt::UserRole).toString()));
        QCOMPARE(projects.recordCount(), 0);
        QVERIFY(errors.isEmpty());
    }

    // A re-run that fails keeps the previous condition, and the tick goes back to agree with it.
    void aFailingRerunPutsTheTickBack() {
        connectDemo();
        const QString condition = data().ems.statusCondition();
        const db::Result mine = sql(u"SELECT id FROM information_schema.processlist WHERE db = 'ems_demo' "
                                    "AND host LIKE '127.0.0.1%' AND id <> CONNECTION_ID()"_qs);
        QCOMPARE(mine.rowCount(), 1);
        sql(u"KILL CONNECTION %1"_qs.arg(mine.toInt64(0, 0)));

        clickStatus("CR");
        QCOMPARE(errors.size(), 1);
        QVERIFY(!ticked("CR"));
        QCOMPARE(data().ems.statusCondition(), condition);
        QVERIFY(w().isEnabled());

        // Unticking and ticking "Connect eMS database" connects again.
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        errors.clear();
        connectDemo();
        QVERIFY(shownRows("cxGrid1") > 0);
    }

    void connectionGroupFailuresAndMemory() {
        // A port that is no number: the message, and the window stays usable.
        w().portEdit->setText(u"33o6"_qs);
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QCOMPARE(errors, QStringList{u"'33o6' is not a valid integer value"_qs});
        QVERIFY(!data().ems.emsProject.isOpen());
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);

        // A refused password: the server's message, never the password.
        errors.clear();
        const db::ConnectionSettings s = test::testServerTcp();
        w().serverEdit->setText(s.host);
        w().portEdit->setText(QString::number(s.port));
        w().userEdit->setText(s.user);
        w().passwordEdit->setText(u"s3cret-Pa55"_qs);
        w().databaseEdit->setText(s.database);
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        QVERIFY(!errors[0].contains(u"s3cret-Pa55"_qs));
        QVERIFY(!data().ems.emsProject.isOpen());

        // The next run shows the same group, but not the password, which is written nowhere.
        QSettings().sync();
        app.reset();
        start();
        QCOMPARE(w().serverEdit->text(), s.host);
        QCOMPARE(w().portEdit->text(), QString::number(s.port));
        QCOMPARE(w().userEdit->text(), s.user);
        QCOMPARE(w().databaseEdit->text(), s.database);
        QCOMPARE(w().passwordEdit->text(), QString());
        QVERIFY(!w().connectEmsBox->isChecked());
        QVERIFY(!data().ems.emsProject.isOpen());
        QFile file(QSettings().fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("s3cret"));
    }

    // "Use TLS" with a CA file in the connection group: the eMS session is encrypted, against a server
    // whose certificate that CA signed; the next run shows the same choice. A CA that did not sign it is
    // refused, saying so.
    void useTlsInTheConnectionGroup() {
        const db::ConnectionSettings s = test::tlsServer(u"ems_demo"_qs);
        QVERIFY(!w().UseTls->isChecked());
        QVERIFY(!w().CaFile->isEnabled());
        w().serverEdit->setText(s.host);
        w().portEdit->setText(QString::number(s.port));
        w().userEdit->setText(s.user);
        w().databaseEdit->setText(s.database);
        QTest::mouseClick(w().UseTls, Qt::LeftButton);
        QVERIFY(w().CaFile->isEnabled());
        w().CaFile->setText(test::otherCa());
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(u"The server's certificate does not verify: "_qs),
                 qPrintable(errors[0]));
        QVERIFY(!data().ems.emsProject.isOpen());
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);

        errors.clear();
        w().CaFile->setText(test::tlsCa());
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY(data().ems.emsProject.isOpen());
        QVERIFY(!data().ems.emcConnection.connect().tlsCipher().isEmpty());

        QSettings().sync();
        app.reset();
        start();
        QVERIFY(w().UseTls->isChecked());
        QCOMPARE(w().CaFile->text(), test::tlsCa());
    }

    // TLS whose server nobody verified is named once per run; the options dialog's verification against
    // the system's CAs, pinned key and timeout reach the connection and are remembered for the next run; a
    // port outside 1 to 65535 is refused.
    void connectionOptionsAndTheUnverifiedTlsWarning() {
        const db::ConnectionSettings s = test::tlsServer(u"ems_demo"_qs);
        w().serverEdit->setText(s.host);
        w().portEdit->setText(u"-1"_qs);
        w().userEdit->setText(s.user);
        w().databaseEdit->setText(s.database);
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QCOMPARE(errors, QStringList{u"The port must be a number from 1 to 65535, not -1"_qs});
        QVERIFY(!w().connectEmsBox->isChecked());

        errors.clear();
        w().portEdit->setText(QString::number(s.port));
        QTest::mouseClick(w().UseTls, Qt::LeftButton);
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
            QVERIFY(data().ems.emsProject.isOpen());
            QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        }
        QCOMPARE(information.filter(u"an impostor would not be noticed"_qs).size(), 1);

        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog && dialog->objectName() == u"ConnectionOptions"_qs);
            dialog->findChild<QCheckBox*>(u"VerifySystemCas"_qs)->setChecked(true);
            dialog->findChild<QLineEdit*>(u"ServerPublicKey"_qs)->setText(u"/keys/ems.pem"_qs);
            dialog->findChild<QSpinBox*>(u"Timeout"_qs)->setValue(7);
            dialog->accept();
        });
        QTest::mouseClick(w().findChild<QToolButton*>(u"ConnectionOptions"_qs), Qt::LeftButton);
        errors.clear();
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QCOMPARE(errors,
                 QStringList{u"Cannot read the server's public key file '/keys/ems.pem': No such file "
                             u"or directory"_qs});
        QVERIFY(data().ems.emcConnection.settings.verifyServerCertificate);
        QCOMPARE(data().ems.emcConnection.settings.serverPublicKeyFile, u"/keys/ems.pem"_qs);
        QCOMPARE(data().ems.emcConnection.settings.timeoutSeconds, 7u);

        QSettings().sync();
        app.reset();
        start();
        QVERIFY(w().emsProtection.verifyWithSystemCas);
        QCOMPARE(w().emsProtection.serverPublicKeyFile, u"/keys/ems.pem"_qs);
        QCOMPARE(w().emsProtection.timeoutSeconds, 7u);
    }

    // Captions in plain words with the field in the header's tooltip; the expense columns the file does
    // not carry in italics, saying so; a sum tied to no column named by what it sums.
    void columnsSpeakPlainWords() {
        connectDemo();
        const QAbstractItemModel* expenses = grid("cxGrid7").view()->model();
        const int amount = grid("cxGrid7").columnOf(u"amounteur"_qs);
        QCOMPARE(expenses->headerData(amount, Qt::Horizontal).toString(), u"Amount (EUR)"_qs);
        QCOMPARE(expenses->headerData(amount, Qt::Horizontal, Qt::ToolTipRole).toString(), u"amounteur"_qs);
        QVERIFY(!expenses->headerData(amount, Qt::Horizontal, Qt::FontRole).value<QFont>().italic());
        for (const QString& field : {u"invoiceno"_qs, u"partnerprogress"_qs, u"Contractor"_qs}) {
            const int c = grid("cxGrid7").columnOf(field);
            QVERIFY(expenses->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().italic());
            QCOMPARE(expenses->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                     field + u": not written to the Arachne file"_qs);
        }
        DataGrid& projects = grid("cxGrid1");
        QTRY_VERIFY(projects.footer()->freeLine().startsWith(u"Sum of Total (EUR): "_qs));
    }

    // The status bar speaks of the focused grid: its rows shown of all, its selection; and of the
    // connections.
    void theStatusBarCountsTheFocusedGrid() {
        connectDemo();
        QVERIFY(w().StatusConnection->text().startsWith(u"eMS: connected"_qs));
        w().authorEdit->setText(u"ma@example.org"_qs);
        w().countryEdit->setText(u"HU"_qs);
        prepare();
        w().pages->setCurrentWidget(w().preparationPage);
        w().tablePages->setCurrentWidget(w().expensesPage);
        DataGrid& expenses = grid("cxGrid7");
        QTRY_VERIFY(expenses.isVisible());
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        clickRow(expenses, 0);
        expenses.view()->setFocus();
        const int all = data().AExpenses.recordCount();
        QTRY_COMPARE(w().StatusRows->text(), QStringLiteral("%1 of %1 rows").arg(all));
        expenses.setFilterText(expenses.columnOf(u"projectid"_qs), u"HUSK1"_qs);
        const int shown = expenses.filterModel()->rowCount();
        QVERIFY(shown > 0 && shown < all);
        QTRY_COMPARE(w().StatusRows->text(), QStringLiteral("%1 of %2 rows").arg(shown).arg(all));
        expenses.view()->selectAll();
        QTRY_COMPARE(w().StatusSelection->text(), QStringLiteral("%1 selected").arg(shown));
    }

    void preparationFillsTheSixPages() {
        connectDemo();
        w().authorEdit->setText(u"ma@example.org"_qs);
        w().countryEdit->setText(u"HU"_qs);
        prepare();
        QCOMPARE(w().pages->currentWidget(), w().statusPage); // the page is not switched
        const std::pair<const char*, StagingTable*> pages[] = {
            {"cxGrid2", &data().AHead},     {"cxGrid3", &data().AProject}, {"cxGrid4", &data().ABlock},
            {"cxGrid5", &data().AEntities}, {"cxGrid6", &data().APersons}, {"cxGrid7", &data().AExpenses}};
        for (const auto& [name, table] : pages) {
            QVERIFY2(table->recordCount() > 0, name);
            QCOMPARE(shownRows(name), table->recordCount());
        }
        QCOMPARE(data().AHead.recordCount(), 1);
        QCOMPARE(column(data().AHead, u"Author"_qs), QStringList{u"ma@example.org"_qs});
        QCOMPARE(column(data().AHead, u"MS"_qs), QStringList{u"HU"_qs});
        QCOMPARE(data().AProject.recordCount(), data().ems.emsProject.recordCount());

        // "Include persons" adds the persons of the eMS persons table.
        const int persons = data().APersons.recordCount();
        QTest::mouseClick(w().includePersonsBox, Qt::LeftButton);
        QVERIFY(data().ems.emsPersons.isOpen());
        prepare();
        QVERIFY(data().APersons.recordCount() > persons);
    }

    void footerSumsCoverTheSelectedRows() {
        connectDemo();
        prepare();
        w().pages->setCurrentWidget(w().preparationPage);
        w().tablePages->setCurrentWidget(w().partnersPage);
        DataGrid& g = grid("cxGrid3");
        const StagingTable& p = data().AProject;
        QVERIFY(p.recordCount() >= 3);
        const auto sum = [&](const QString& field, const QList<int>& selected) {
            qint64 total = 0;
            for (int r : selected)
                total += cents(p.valueAt(r, p.fieldIndex(field)));
            return amount(total);
        };
        QList<int> all;
        for (int r = 0; r < p.recordCount(); ++r)
            all << r;
        QTRY_COMPARE(g.footerText(u"TotalCost"_qs), sum(u"TotalCost"_qs, all));
        clickRow(g, 0);
        clickRow(g, 2, Qt::ControlModifier);
        for (const QString& field : {u"TotalCost"_qs, u"OtherCont"_qs, u"ECFinance"_qs})
            QCOMPARE(g.footerText(field), sum(field, {0, 2}));
    }

    void aLookupShowsTheNameAndStoresTheCode() {
        connectDemo();
        prepare();
        w().pages->setCurrentWidget(w().preparationPage);
        w().tablePages->setCurrentWidget(w().projectTypesPage);
        DataGrid& g = grid("cxGrid4");
        StagingTable& blocks = data().ABlock;
        StagingTable& types = data().AProjectType;
        const int column = g.columnOf(u"Projecttype"_qs);
        const int code = blocks.valueAt(0, blocks.fieldIndex(u"Projecttype"_qs)).toInt();
        QVERIFY(types.locate(u"ID"_qs, {code}));
        QCOMPARE(g.viewIndex(0, column).data().toString(), types.asString(u"Name"_qs));

        const QModelIndex cell = g.viewIndex(0, column);
        QTest::mouseClick(g.view()->viewport(), Qt::LeftButton, {}, g.view()->visualRect(cell).center());
        QTest::keyClick(g.view(), Qt::Key_F2);
        auto* combo = qobject_cast<QComboBox*>(g.view()->openEditor());
        QVERIFY(combo);
        QTest::keyClick(combo, Qt::Key_Down);
        const QString chosen = combo->currentText();
        QTest::mouseClick(g.navigator()->button(grid::RecordNavigator::Post), Qt::LeftButton);
        const int stored = blocks.valueAt(0, blocks.fieldIndex(u"Projecttype"_qs)).toInt();
        QVERIFY(stored != code);
        QVERIFY(types.locate(u"ID"_qs, {stored}));
        QCOMPARE(types.asString(u"Name"_qs), chosen);
        QCOMPARE(g.viewIndex(0, column).data().toString(), chosen);
    }

    // Sorting and grouping change what a grid shows, never the rows of its table nor what the export writes.
    void sortingAndGroupingLeaveTheTableAndTheExport() {
        connectDemo();
        prepare();
        const QString first = files.filePath(u"before.xml"_qs), second = files.filePath(u"after.xml"_qs);
        w().chooseSaveFile = [&] { return first; };
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        const QList<QVariantList> expenses = rows(data().AExpenses);
        const QList<QVariantList> projects = rows(data().AProject);

        w().pages->setCurrentWidget(w().preparationPage);
        w().tablePages->setCurrentWidget(w().expensesPage);
        DataGrid& g = grid("cxGrid7");
        QHeaderView* header = g.view()->header();
        const int amountColumn = g.columnOf(u"amounteur"_qs);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(amountColumn) + 5, header->height() / 2));
        QStringList shownOrder;
        for (int r = 0; r < g.view()->model()->rowCount(); ++r)
            shownOrder << g.view()->model()->index(r, amountColumn).data().toString();
        QVERIFY(shownOrder != column(data().AExpenses, u"amounteur"_qs)); // the view is sorted...
        g.groupByColumn(g.columnOf(u"ExpType"_qs));
        QVERIFY(!g.groupColumns().isEmpty());
        grid("cxGrid3").cycleSort(grid("cxGrid3").columnOf(u"Name"_qs));
        QCOMPARE(rows(data().AExpenses), expenses); // ...the table is not
        QCOMPARE(rows(data().AProject), projects);

        w().chooseSaveFile = [&] { return second; };
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QFile a(first), b(second);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        QVERIFY(errors.isEmpty());
    }

    void exportAndImportThroughTheFileDialogs() {
        // Nothing prepared yet: the button is disabled and says why; the handler refuses before the file
        // dialog and writes nothing.
        const QString file = files.filePath(u"Arachne_Export_test.xml"_qs);
        bool asked = false;
        w().chooseSaveFile = [&] {
            asked = true;
            return file;
        };
        QVERIFY(!w().exportButton->isEnabled());
        QVERIFY(w().exportButton->toolTip().contains(u"prepare Arachne data"_qs));
        w().Button1Click();
        QCOMPARE(errors, QStringList{u"Nothing to export yet.\nPrepare Arachne data on the first page, or "
                                     "import an Arachne XML file, then export."_qs});
        QVERIFY(!asked);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!information.contains(kExportSaved));
        errors.clear();

        connectDemo();
        prepare();
        w().chooseSaveFile = [] { return QString(); };
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(information.last(), kExportCanceled);
        QVERIFY(!QFile::exists(file));

        w().chooseSaveFile = [&] { return file; };
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(information.last(), kExportSaved);
        QVERIFY(QFile::exists(file));
        QVERIFY(!w().XMLDoc.Active()); // written as it was built: the window does not hold the document

        const std::vector<StagingTable*> tables = data().dataTables();
        std::vector<int> counts;
        for (StagingTable* t : tables)
            counts.push_back(t->recordCount());

        w().chooseOpenFile = [] { return QString(); };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QCOMPARE(information.last(), kImportCancelled);

        // A fresh start: the import alone fills the six grids again.
        app.reset();
        start();
        w().chooseOpenFile = [&] { return file; };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(information.last(), kImportDonePrefix + QFileInfo(file).absoluteFilePath());
        for (size_t i = 0; i < tables.size(); ++i)
            QCOMPARE(data().dataTables()[i]->recordCount(), counts[i]);
        QCOMPARE(shownRows("cxGrid7"), data().AExpenses.recordCount());

        // Elements the tables have no place for are named below the message.
        QStringList details;
        w().showInformation = [&](const QString& text) {
            information << text;
            details << w().informationDetail();
        };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QCOMPARE(details.last(), QString()); // the export's own file: everything is read
        QFile withExtra(file);
        QVERIFY(withExtra.open(QIODevice::ReadWrite));
        QByteArray bytes = withExtra.readAll();
        bytes.replace("</Expense>", "<Contractor>Acme</Contractor></Expense>");
        withExtra.resize(0);
        withExtra.write(bytes);
        withExtra.close();
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(information.last(), kImportDonePrefix + QFileInfo(file).absoluteFilePath());
        const int expenses = data().AExpenses.recordCount();
        QVERIFY2(
            details.last().startsWith(
                u"%1 element(s) or attribute(s) of the file have no place in the tables"_qs.arg(expenses)),
            qPrintable(details.last()));
        QVERIFY(details.last().contains(u"\nExpenses/Expense[1]/Contractor\n"_qs));

        // A file that is not an exchange document: the message, and the tables keep their rows.
        const QString broken = files.filePath(u"broken.xml"_qs);
        QFile out(broken);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<ECDataExchangeXmlFormat><Header>");
        out.close();
        w().chooseOpenFile = [&] { return broken; };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        // The parser's message, then what it means for the named file.
        QVERIFY2(errors[0].contains(u"\nLine: "_qs), qPrintable(errors[0]));
        QVERIFY2(errors[0].section(u'\n', -1).startsWith(u"The file "_qs + QDir::toNativeSeparators(broken) +
                                                         u" is not well-formed XML"_qs),
                 qPrintable(errors[0]));

        // A document in another namespace: the specified message, then the file and what to do.
        const QString foreign = files.filePath(u"foreign.xml"_qs);
        QFile other(foreign);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<ECDataExchangeXmlFormat xmlns=\"urn:somewhere:else\"/>");
        other.close();
        w().chooseOpenFile = [&] { return foreign; };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors[1].section(u'\n', 0, 0),
                 u"Interface not supported: the root element \"ECDataExchangeXmlFormat\" is in namespace "
                 "\"urn:somewhere:else\"; expected \"ECDataExchangeXmlFormat\" in namespace \""_qs +
                     w().XMLDoc.TargetNamespace() + u'"');
        QVERIFY2(errors[1].section(u'\n', 1).startsWith(
                     u"The file "_qs + QDir::toNativeSeparators(foreign) +
                     u" is not an Arachne exchange document in the namespace "_qs +
                     w().XMLDoc.TargetNamespace()),
                 qPrintable(errors[1]));
        for (size_t i = 0; i < tables.size(); ++i)
            QCOMPARE(data().dataTables()[i]->recordCount(), counts[i]);
        for (size_t i = 0; i < tables.size(); ++i)
            QCOMPARE(data().dataTables()[i]->recordCount(), counts[i]);
    }

    // "Connect Risk/Control" opens the register's three tables, which the register windows show.
    void registerToggleOpensAndClosesTheRegister() {
        const db::ConnectionSettings s = test::testServerTcp(u"vantrel"_qs);
        QSettings settings;
        settings.setValue(u"register/server"_qs, s.host);
        settings.setValue(u"register/port"_qs, s.port);
        settings.setValue(u"register/user"_qs, s.user);
        settings.setValue(u"register/database"_qs, s.database);
        qputenv("VANTREL_REGISTER_PASSWORD", QByteArray());
        QTest::mouseClick(w().connectRegisterBox, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        for (Dataset* t : data().reg.tables())
            QVERIFY(t->isOpen());
        QCOMPARE(app->RisksForm->Grid->view()->model()->rowCount(), data().reg.Risks.recordCount());
        QTest::mouseClick(w().connectRegisterBox, Qt::LeftButton);
        for (Dataset* t : data().reg.tables())
            QVERIFY(!t->isOpen());

        // A register that cannot be reached: the error dialog, and the box shows that nothing is open.
        settings.setValue(u"register/database"_qs, u"no_such_register"_qs);
        QTest::mouseClick(w().connectRegisterBox, Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        QVERIFY(!w().connectRegisterBox->isChecked());
        QVERIFY(!data().reg.Risks.isOpen());
        qunsetenv("VANTREL_REGISTER_PASSWORD");
    }

    // Keyboard only: each Alt key is used once in the window; a label's key focuses its box, a button's or
    // check box's key acts as a click would, from connecting through preparing to importing and exporting.
    void accessKeysReachEveryBoxAndButton() {
        QStringList captions;
        for (const QAction* menu : w().menuBar()->actions())
            captions << menu->text();
        captions << w().risksPage->runButton->text() << w().risksPage->saveButton->text();
        for (const QWidget* panel : {w().preparationPanel, w().statusPanel}) {
            for (const QLabel* l : panel->findChildren<QLabel*>())
                if (l->buddy()) captions << l->text();
            for (const QAbstractButton* b : panel->findChildren<QAbstractButton*>())
                if (!b->text().isEmpty() && b->text() != u"..."_qs) captions << b->text();
        }
        QStringList keys;
        for (const QString& caption : captions) {
            const QString key = QKeySequence::mnemonic(caption).toString();
            QVERIFY2(!key.isEmpty(), qPrintable(caption));
            QVERIFY2(!keys.contains(key), qPrintable(caption + u": "_qs + key));
            keys << key;
        }

        // Each key once the work of the one before has ended: busy, the window takes no keys. The offscreen
        // platform gives the window back no activation when the progress dialog goes, as a desktop does.
        auto alt = [this](Qt::Key key) {
            QTRY_VERIFY(!w().work().isBusy());
            w().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w()));
            QTest::keyClick(&w(), key, Qt::AltModifier);
        };
        const struct {
            QWidget* page;
            Qt::Key key;
            QLineEdit* box;
        } labels[] = {
            {w().statusPage, Qt::Key_V, w().serverEdit},
            {w().statusPage, Qt::Key_D, w().databaseEdit},
            {w().statusPage, Qt::Key_U, w().userEdit},
            {w().statusPage, Qt::Key_W, w().passwordEdit},
            {w().statusPage, Qt::Key_F, w().CaFile},
            {w().preparationPage, Qt::Key_M, w().authorEdit},
            {w().preparationPage, Qt::Key_C, w().countryEdit},
            {w().preparationPage, Qt::Key_Y, w().currencyEdit},
        };
        w().UseTls->setChecked(true); // the CA file box takes focus only then
        for (const auto& l : labels) {
            w().pages->setCurrentWidget(l.page);
            alt(l.key);
            QTRY_COMPARE(QApplication::focusWidget(), l.box);
        }
        w().pages->setCurrentWidget(w().statusPage);
        alt(Qt::Key_L);
        QTRY_VERIFY(!w().UseTls->isChecked());

        const db::ConnectionSettings s = test::testServerTcp(u"ems_demo"_qs);
        w().serverEdit->setText(s.host);
        w().portEdit->setText(QString::number(s.port));
        w().userEdit->setText(s.user);
        w().passwordEdit->setText(s.password);
        w().databaseEdit->setText(s.database);
        alt(Qt::Key_E);
        QTRY_VERIFY(data().ems.emsProject.isOpen());
        alt(Qt::Key_N);
        QTRY_VERIFY(w().includePersonsBox->isChecked());
        alt(Qt::Key_N);
        QTRY_VERIFY(!w().includePersonsBox->isChecked());
        alt(Qt::Key_H);
        QTRY_COMPARE(information.value(information.size() - 1), kPreparedMessage);

        const db::ConnectionSettings r = test::testServerTcp(u"vantrel"_qs);
        QSettings settings;
        settings.setValue(u"register/server"_qs, r.host);
        settings.setValue(u"register/port"_qs, r.port);
        settings.setValue(u"register/user"_qs, r.user);
        settings.setValue(u"register/database"_qs, r.database);
        qputenv("VANTREL_REGISTER_PASSWORD", QByteArray());
        alt(Qt::Key_K);
        QTRY_VERIFY(data().reg.Risks.isOpen());
        alt(Qt::Key_K);
        QTRY_VERIFY(!data().reg.Risks.isOpen());
        qunsetenv("VANTREL_REGISTER_PASSWORD");

        w().pages->setCurrentWidget(w().preparationPage);
        int opened = 0;
        int saved = 0;
        w().chooseOpenFile = [&] { return ++opened, QString(); };
        w().chooseSaveFile = [&] { return ++saved, QString(); };
        alt(Qt::Key_I);
        QTRY_COMPARE(opened, 1);
        alt(Qt::Key_X);
        QTRY_COMPARE(saved, 1);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    }

    void tablesMenuShowsEachWindowOnce() {
        const std::pair<QAction*, QWidget*> items[] = {{w().Risks1, app->RisksForm.get()},
                                                       {w().Controls1, app->ControlsForm.get()},
                                                       {w().Involvements1, app->InvolvementForm.get()}};
        for (const auto& [action, window] : items) {
            const QString cls = QLatin1String(window->metaObject()->className());
            action->trigger();
            action->trigger();
            QVERIFY(window->isVisible());
            int shown = 0;
            for (QWidget* top : QApplication::topLevelWidgets())
                shown += top->isVisible() && QLatin1String(top->metaObject()->className()) == cls;
            QCOMPARE(shown, 1);
        }
        QSignalSpy closed(&w(), &TMainForm::closed);
        w().Exit1->trigger();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!w().isVisible());
    }

    // "Program → Arachne namespace..." sets the namespace that exported documents are written in.
    void namespaceMenuSetsTheNamespaceOfExportedFiles() {
        qunsetenv("VANTREL_ARACHNE_NAMESPACE");
        auto answer = [this](const QString& uri) {
            QTimer::singleShot(0, this, [uri] {
                auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                if (!box) return;
                box->setTextValue(uri);
                box->accept();
            });
            w().ArachneNamespace1->trigger();
        };
        answer(u"urn:example:programme-namespace"_qs);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(QSettings().value(u"arachne/namespace"_qs).toString(),
                 u"urn:example:programme-namespace"_qs);

        connectDemo();
        prepare();
        const QString file = files.filePath(u"namespaced.xml"_qs);
        w().chooseSaveFile = [&] { return file; };
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains(
            "<ECDataExchangeXmlFormat xmlns=\"urn:example:programme-namespace\">"));

        answer(QString()); // empty: back to the built-in namespace
        QVERIFY(!QSettings().contains(u"arachne/namespace"_qs));
        QCOMPARE(w().XMLDoc.TargetNamespace(), QString::fromLatin1(exchange::kDefaultArachneNamespace));
    }

    // The grids follow the window; at its minimum size no control of the top panels is cut off.
    void layoutFollowsTheWindow() {
        w().pages->setCurrentWidget(w().preparationPage);
        w().tablePages->setCurrentWidget(w().expensesPage);
        QTRY_VERIFY(grid("cxGrid7").isVisible());
        const QSize small = grid("cxGrid7").size();
        QVERIFY(small.height() >= 400); // the page fills the window from the start
        w().resize(1400, 1000);
        QTRY_COMPARE(w().size(), QSize(1400, 1000));
        const QSize large = grid("cxGrid7").size();
        QVERIFY(large.width() >= small.width() + 500);
        QVERIFY(large.height() >= small.height() + 350);

        w().resize(200, 200); // as small as the window goes
        QTRY_VERIFY(w().width() < 1400);
        QVERIFY(w().width() > 200 && w().height() > 200);
        for (QWidget* page : {w().statusPage, w().preparationPage}) {
            w().pages->setCurrentWidget(page);
            QWidget* panel = page == w().statusPage ? w().statusPanel : w().preparationPanel;
            QTRY_VERIFY(panel->isVisible());
            for (QWidget* c : panel->findChildren<QWidget*>()) {
                if (!c->isVisible() || c->parentWidget() != panel) continue;
                QVERIFY2(panel->rect().contains(c->geometry()), qPrintable(c->objectName()));
                QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(c->objectName()));
            }
        }
        for (QWidget* c :
             std::initializer_list<QWidget*>{w().passwordEdit, w().portEdit, w().UseTls, w().CaFile}) {
            QVERIFY2(w().connectionGroup->rect().contains(c->geometry()), qPrintable(c->objectName()));
            QVERIFY2(c->height() >= c->minimumSizeHint().height(), qPrintable(c->objectName()));
        }
        QVERIFY(w().statusPanel->rect().contains(w().prepareButton->geometry()));
    }

    // Size, position, pages and splitters, and the header fields, come back at the next start.
    void windowAndHeaderFieldsAreRemembered() {
        w().resize(1000, 700);
        w().pages->setCurrentWidget(w().preparationPage);
        w().tablePages->setCurrentWidget(w().Entities);
        auto* splitter = grid("cxGrid3").findChild<QSplitter*>();
        QVERIFY(splitter);
        splitter->setSizes({300, 100});
        const QList<int> sizes = splitter->sizes();
        w().authorEdit->setText(u"ma@example.org"_qs);
        w().countryEdit->setText(u"HU"_qs);
        w().currencyEdit->setText(u"HUF"_qs);
        QTRY_COMPARE(w().size(), QSize(1000, 700));
        QVERIFY(w().close());
        app.reset();
        start();
        QCOMPARE(w().size(), QSize(1000, 700));
        QCOMPARE(w().pages->currentWidget(), w().preparationPage);
        QCOMPARE(w().tablePages->currentWidget(), w().Entities);
        QCOMPARE(grid("cxGrid3").findChild<QSplitter*>()->sizes(), sizes);
        QCOMPARE(w().authorEdit->text(), u"ma@example.org"_qs);
        QCOMPARE(w().countryEdit->text(), u"HU"_qs);
        QCOMPARE(w().currencyEdit->text(), u"HUF"_qs);

        w().showMaximized();
        QTRY_VERIFY(w().isMaximized());
        QVERIFY(w().close());
        app.reset();
        start();
        QTRY_VERIFY(w().isMaximized());
    }

    // Buttons whose action cannot run yet are disabled and say why.
    void buttonsAreDisabledUntilTheyCanRun() {
        QVERIFY(!w().prepareButton->isEnabled());
        QVERIFY(w().prepareButton->toolTip().contains(u"tick \"Connect eMS database\""_qs));
        QVERIFY(!w().exportButton->isEnabled());
        QVERIFY(w().importButton->isEnabled());
        // Run all the same (a shortcut, a script): the data layer's message, then what to do.
        w().Button2Click();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].section(u'\n', 0, 0),
                 u"emsProject: Cannot perform this operation on a closed dataset"_qs);
        QVERIFY(errors[0].section(u'\n', 1).startsWith(u"The eMS database is not connected"_qs));
        QCOMPARE(data().AHead.recordCount(), 0);
        errors.clear();
        connectDemo();
        QVERIFY(w().prepareButton->isEnabled());
        QVERIFY(!w().exportButton->isEnabled());
        prepare();
        QVERIFY(w().exportButton->isEnabled());
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton); // disconnected
        QVERIFY(!w().prepareButton->isEnabled());
        QVERIFY(w().exportButton->isEnabled()); // the prepared tables can still be exported
    }

    // Header fields typed after preparing: the export asks whether to apply them; empty or non-ISO fields
    // warn; going back changes nothing.
    void exportAsksAboutTheHeaderFields() {
        connectDemo();
        w().authorEdit->clear();
        w().countryEdit->clear();
        prepare();
        const QString file = files.filePath(u"header.xml"_qs);
        QFile::remove(file);
        w().chooseSaveFile = [&] { return file; };
        const QList<QVariantList> prepared = rows(data().AHead);

        w().authorEdit->setText(u"ma@example.org"_qs);
        w().countryEdit->setText(u"GR"_qs);
        answers = {QMessageBox::Cancel};
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].startsWith(
            u"The header fields above the tables differ from the prepared header.\n"_qs));
        QVERIFY(questions[0].contains(u"Author e-mail: \"ma@example.org\" (prepared: \"\")"_qs));
        QCOMPARE(rows(data().AHead), prepared);
        QVERIFY(!QFile::exists(file));

        // Applied, but "GR" is not how the EU writes Greece: the warning, and going back writes nothing.
        questions.clear();
        answers = {QMessageBox::Yes, QMessageBox::No};
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(questions.size(), 2);
        QVERIFY(questions[1].startsWith(
            u"The country code \"GR\" is not a country code as the EU writes them.\n"_qs));
        QCOMPARE(column(data().AHead, u"Author"_qs), QStringList{u"ma@example.org"_qs});
        QVERIFY(!QFile::exists(file));

        // Exported anyway: the file carries the applied fields, and nothing more is asked.
        questions.clear();
        answers = {QMessageBox::Yes};
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(questions.size(), 1); // only the warning: the header has the fields now
        QCOMPARE(information.last(), kExportSaved);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray xml = written.readAll();
        QVERIFY(xml.contains("<Author>ma@example.org</Author>"));
        QVERIFY(xml.contains("<MemberState>GR</MemberState>"));

        // An empty author and a currency that is not ISO 4217 warn too.
        w().authorEdit->clear();
        w().countryEdit->setText(u"HU"_qs);
        w().currencyEdit->setText(u"EURO"_qs);
        questions.clear();
        answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(questions.size(), 3);
        QVERIFY(questions[1].startsWith(u"The author e-mail is empty.\n"_qs));
        QVERIFY(questions[2].startsWith(u"The currency \"EURO\" is not an ISO 4217 code.\n"_qs));
    }

    // Preparing or importing over edited tables, and closing with edits not exported, ask first.
    void editedTablesAreNotLostWithoutAWord() {
        connectDemo();
        prepare();
        QVERIFY(questions.isEmpty());
        QVERIFY(!w().tablesEdited());
        StagingTable& expenses = data().AExpenses;
        expenses.first();
        expenses.edit();
        expenses.setValue(u"description"_qs, u"edited by hand"_qs);
        expenses.post();
        QVERIFY(w().tablesEdited());

        answers = {QMessageBox::No};
        QTest::mouseClick(w().prepareButton, Qt::LeftButton);
        QCOMPARE(questions.size(), 1);
        QVERIFY(
            questions[0].startsWith(u"Preparing Arachne data replaces the tables, which have changes that "
                                    "are not exported.\n"_qs));
        QCOMPARE(expenses.valueAt(0, expenses.fieldIndex(u"description"_qs)).toString(),
                 u"edited by hand"_qs);

        answers = {QMessageBox::No};
        bool dialog = false;
        w().chooseOpenFile = [&] {
            dialog = true;
            return QString();
        };
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QVERIFY(questions.last().startsWith(u"Importing an Arachne XML file replaces the tables"_qs));
        QVERIFY(!dialog);

        answers = {QMessageBox::No};
        QVERIFY(!w().close());
        QVERIFY(w().isVisible());
        QVERIFY(questions.last().startsWith(u"The tables have changes that are not exported.\n"_qs));

        // An export that meets a file-size limit says why; the old file and the edits stay.
        const QString target = files.filePath(u"edited.xml"_qs);
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("keep me");
        }
        w().chooseSaveFile = [&] { return target; };
        {
            const FileSizeLimit limit(1000);
            QTest::mouseClick(w().exportButton, Qt::LeftButton);
        }
        QVERIFY2(errors.last().startsWith(u"Cannot save file \""_qs + target + u"\": File too large\n"_qs),
                 qPrintable(errors.last()));
        QVERIFY(w().tablesEdited());
        QCOMPARE(expenses.valueAt(0, expenses.fieldIndex(u"description"_qs)).toString(),
                 u"edited by hand"_qs);
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("keep me"));
        QCOMPARE(QDir(files.path()).entryList({u"edited.xml*"_qs}, QDir::Files | QDir::Hidden),
                 QStringList{u"edited.xml"_qs}); // no temporary file left

        // Exported: closing asks nothing more.
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(information.last(), kExportSaved);
        QVERIFY(!w().tablesEdited());
        const qsizetype asked = questions.size();
        QVERIFY(w().close());
        QCOMPARE(questions.size(), asked);
    }

    // The progress dialog names the step the work is on, as the work names it: each step is held on the
    // worker until the dialog shows it, through a preparation and an export.
    void progressDialogNamesEachStepOfTheWork() {
        connectDemo();
        std::mutex mutex;
        QString waiting; // the step the worker waits to see shown
        std::binary_semaphore shown(0);
        w().work().setBeforeWork([&](const QString& step) {
            {
                const std::lock_guard lock(mutex);
                waiting = step;
            }
            (void)shown.try_acquire_for(std::chrono::minutes(2)); // a broken test must not hang
        });
        QStringList seen;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            const std::lock_guard lock(mutex);
            if (waiting.isEmpty() || !w().work().dialog() || w().work().dialog()->labelText() != waiting)
                return;
            seen << waiting;
            waiting.clear();
            shown.release();
        });
        poll.start();
        prepare();
        QCOMPARE(seen.join(u" | "),
                 u"Preparing Arachne data... | Reading eMS in one snapshot... | Preparing Arachne data... | "
                 "Reading projects... | Reading invoices..."_qs);

        seen.clear();
        const QString file = files.filePath(u"steps.xml"_qs);
        w().chooseSaveFile = [&] { return file; };
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        poll.stop();
        w().work().setBeforeWork({});
        QCOMPARE(information.last(), kExportSaved);
        QCOMPARE(seen.join(u" | "),
                 u"Checking the Arachne data... | Exporting Arachne XML... | Writing projects... | "
                 "Writing entities... | Writing related people... | Writing expenses..."_qs);
    }

    void longWorkRunsAsideWhileTheWindowAnswers() {
        connectDemo();
        bool answered = false;
        bool controlsDisabled = false;
        QString label;
        auto* once = new QObject(&w());
        connect(&w().work(), &WorkRunner::busyChanged, once, [&, once](bool busy) {
            if (!busy) return;
            label = w().work().dialog()->labelText();
            // A posted event, answered while the preparation still runs.
            QMetaObject::invokeMethod(
                &w(),
                [&] {
                    answered = w().work().isBusy();
                    controlsDisabled = !w().prepareButton->isEnabled() && !w().exportButton->isEnabled() &&
                                       !w().importButton->isEnabled() && !w().connectEmsBox->isEnabled() &&
                                       !w().FStatus->isEnabled();
                },
                Qt::QueuedConnection);
            once->deleteLater();
        });
        prepare();
        QVERIFY(answered);
        QVERIFY(controlsDisabled);
        QCOMPARE(label, u"Preparing Arachne data..."_qs);
        QVERIFY(!w().work().isBusy());
        QVERIFY(w().prepareButton->isEnabled() && w().connectEmsBox->isEnabled());
        QVERIFY(data().AProject.recordCount() > 0);
    }

    void cancelledWorkChangesNothing() {
        connectDemo();
        const QString file = files.filePath(u"cancelled.xml"_qs);
        w().chooseSaveFile = [&] { return file; };
        w().chooseOpenFile = [&] { return file; };

        // Nothing prepared yet: a cancelled preparation leaves the empty tables.
        QString before = snapshot();
        cancelNextWork();
        QTest::mouseClick(w().prepareButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(information.last(), cancelledMessage(u"Preparing Arachne data..."_qs));
        QCOMPARE(snapshot(), before);
        QCOMPARE(data().AProject.state(), Dataset::State::Inactive);

        prepare();
        before = snapshot();
        cancelNextWork();
        QTest::mouseClick(w().prepareButton, Qt::LeftButton);
        QCOMPARE(snapshot(), before);

        // A cancelled export writes no file and keeps the document.
        cancelNextWork();
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(information.last(), kExportCanceled);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(snapshot(), before);
        QTest::mouseClick(w().exportButton, Qt::LeftButton);
        QCOMPARE(information.last(), kExportSaved);
        QVERIFY(QFile::exists(file));
        QVERIFY(!w().XMLDoc.Active()); // written as it was built: the window does not hold the document

        // A cancelled import: the tables and the document as they were.
        data().AHead.edit();
        data().AHead.setValue(u"Author"_qs, u"changed@example.org"_qs);
        data().AHead.post();
        before = snapshot();
        cancelNextWork();
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(information.last(), kImportCancelled);
        QCOMPARE(snapshot(), before);
        QTest::mouseClick(w().importButton, Qt::LeftButton);
        QCOMPARE(information.last(), kImportDonePrefix + QFileInfo(file).absoluteFilePath());
        QVERIFY(snapshot() != before);
    }

    // A server that takes the connection and never answers: Cancel gives the connect up at once (not after
    // the two-minute timeout), for the eMS database and the register alike, and nothing is left open.
    void cancelGivesUpAConnectToAServerThatNeverAnswers() {
        const test::SilentServer silent;
        const auto cancelOnceWaiting = [this] {
            auto* once = new QObject(&w());
            connect(&w().work(), &WorkRunner::busyChanged, once, [this, once](bool busy) {
                if (!busy) return;
                QTimer::singleShot(300, &w(),
                                   [this] { w().work().dialog()->findChild<QPushButton*>()->click(); });
                once->deleteLater();
            });
        };
        QElapsedTimer timer;
        timer.start();
        w().serverEdit->setText(u"127.0.0.1"_qs);
        w().portEdit->setText(QString::number(silent.port()));
        cancelOnceWaiting();
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(information.last(), cancelledMessage(u"Connecting to the eMS database"_qs));
        QVERIFY(!w().connectEmsBox->isChecked());
        for (ems::EmsDataset* d : data().ems.connectedDatasets())
            QVERIFY(!d->isOpen());

        QSettings settings;
        settings.setValue(u"register/server"_qs, u"127.0.0.1"_qs);
        settings.setValue(u"register/port"_qs, silent.port());
        qputenv("VANTREL_REGISTER_PASSWORD", QByteArray());
        cancelOnceWaiting();
        QTest::mouseClick(w().connectRegisterBox, Qt::LeftButton);
        qunsetenv("VANTREL_REGISTER_PASSWORD");
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QCOMPARE(information.last(), cancelledMessage(u"Connecting to the register"_qs));
        QVERIFY(!w().connectRegisterBox->isChecked());
        QVERIFY(!data().reg.DataConnection.isConnected());
        for (Dataset* t : data().reg.tables())
            QVERIFY(!t->isOpen());
        QVERIFY(timer.elapsed() < 100000); // either connect alone would have waited 120 s
    }

    void closingDuringWorkAsksCancelsAndWaits() {
        connectDemo();
        int asked = 0;
        w().confirmCloseDuringWork = [&] {
            ++asked;
            return asked > 1; // the first time the user keeps the window
        };
        auto* once = new QObject(&w());
        connect(&w().work(), &WorkRunner::busyChanged, once, [&, once](bool busy) {
            if (!busy) return;
            QMetaObject::invokeMethod(
                &w(), [&] { w().close(); }, Qt::QueuedConnection);
            once->deleteLater();
        });
        prepare();
        QCOMPARE(asked, 1);
        QVERIFY(w().isVisible());

        const QString before = snapshot();
        QSignalSpy closed(&w(), &TMainForm::closed);
        information.clear();
        once = new QObject(&w());
        connect(&w().work(), &WorkRunner::busyChanged, once, [&, once](bool busy) {
            if (!busy) return;
            QMetaObject::invokeMethod(
                &w(), [&] { w().close(); }, Qt::QueuedConnection);
            once->deleteLater();
        });
        QTest::mouseClick(w().prepareButton, Qt::LeftButton);
        QCOMPARE(asked, 2);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!w().isVisible());
        QVERIFY(!w().work().isBusy());
        QCOMPARE(snapshot(), before);
        QVERIFY(information.isEmpty()); // the window is gone: the cancelled work says nothing
    }

    void includePersonsFollowsBothBoxesInEitherOrder() {
        // Ticked before connecting: persons open with the connection.
        QTest::mouseClick(w().includePersonsBox, Qt::LeftButton);
        QVERIFY(w().includePersonsBox->isChecked());
        QVERIFY(!data().ems.emsPersons.isOpen());
        connectDemo();
        QVERIFY(data().ems.emsPersons.isOpen());
        prepare();
        const int withPersons = data().APersons.recordCount();

        // Disconnecting closes them; connecting again opens them again.
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QVERIFY(!data().ems.emsPersons.isOpen());
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QVERIFY(data().ems.emsPersons.isOpen());
        prepare();

        // Ticked after connecting.
        QTest::mouseClick(w().includePersonsBox, Qt::LeftButton);
        QVERIFY(!data().ems.emsPersons.isOpen());
        prepare();
        QVERIFY(data().APersons.recordCount() < withPersons);
        QTest::mouseClick(w().includePersonsBox, Qt::LeftButton);
        QVERIFY(data().ems.emsPersons.isOpen());
        prepare();
        QCOMPARE(data().APersons.recordCount(), withPersons);
    }

    void aFailingRerunKeepsTheListOfTheRestoredCondition() {
        connectDemo();
        const QList<QVariantList> shown = rows(data().ems.emsProject);
        QVERIFY(!shown.isEmpty());
        const db::Result mine = sql(u"SELECT id FROM information_schema.processlist WHERE db = 'ems_demo' "
                                    "AND host LIKE '127.0.0.1%' AND id <> CONNECTION_ID()"_qs);
        QCOMPARE(mine.rowCount(), 1);
        sql(u"KILL CONNECTION %1"_qs.arg(mine.toInt64(0, 0)));
        clickStatus("CR");
        QCOMPARE(errors.size(), 1);
        QVERIFY(!ticked("CR"));
        QVERIFY(data().ems.emsProject.isOpen());
        QCOMPARE(rows(data().ems.emsProject), shown);
        QCOMPARE(shownRows("cxGrid1"), shown.size());
    }

    void connectBoxesShowWhatIsOpen() {
        // A failed connect: the box is not left ticked.
        w().portEdit->setText(u"33o6"_qs);
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        QVERIFY(!w().connectEmsBox->isChecked());
        errors.clear();
        const db::ConnectionSettings s = test::testServerTcp();
        w().portEdit->setText(QString::number(s.port));
        w().serverEdit->setText(s.host);
        w().userEdit->setText(s.user);
        w().databaseEdit->setText(u"no_such_database"_qs);
        QTest::mouseClick(w().connectEmsBox, Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        QVERIFY(!w().connectEmsBox->isChecked());
        for (ems::EmsDataset* d : data().ems.connectedDatasets())
            QVERIFY(!d->isOpen());

        // The register's password prompt cancelled: unticked, and the window says why.
        errors.clear();
        qunsetenv("VANTREL_REGISTER_PASSWORD");
        QTimer::singleShot(0, [] {
            if (QWidget* prompt = QApplication::activeModalWidget()) {
                QCOMPARE(prompt->objectName(), u"RegisterPassword"_qs);
                static_cast<QDialog*>(prompt)->reject();
            }
        });
        QTest::mouseClick(w().connectRegisterBox, Qt::LeftButton);
        QVERIFY(errors.isEmpty());
        QVERIFY(!w().connectRegisterBox->isChecked());
        QVERIFY(!data().reg.Risks.isOpen());
        QCOMPARE(information.last(), u"The register is not connected: no password was given."_qs);
    }

    void preparedMessageSaysHowManyInvoicesWereLeftOut() {
        connectDemo();
        QStringList details;
        w().showInformation = [&](const QString& text) {
            information << text;
            details << w().informationDetail();
        };
        prepare();
        const int all =
            sqlCount(u"SELECT COUNT(*) FROM invoice JOIN project ON invoice.project_id = project.id"_qs);
        const int leftOut = all - data().AExpenses.recordCount();
        QVERIFY(leftOut > 0);
        const QString heading = u"Invoices left out (projects not selected): %1"_qs.arg(leftOut);
        QVERIFY2(details.last().split(u'\n').contains(heading), qPrintable(details.last()));
        QCOMPARE(w().informationDetail(), QString()); // only under the prepared message

        // Behind "Show Details...": each invoice left out, under its count.
        QStringList lists;
        w().showInformation = [&](const QString& text) {
            information << text;
            lists << w().informationDetails();
        };
        prepare();
        const QStringList lines = lists.last().split(u'\n');
        const qsizetype at = lines.indexOf(heading);
        QVERIFY2(at >= 0, qPrintable(lists.last()));
        const QRegularExpression item(u"^  invoice [0-9]+ \\(project HUSK[0-9]+\\)$"_qs);
        QCOMPARE(int(lines.mid(at + 1, leftOut).filter(item).size()), leftOut);
        QCOMPARE(w().informationDetails(), QString());
    }

    // Preparing reads eMS as it is when Prepare is pressed: a second session's change after the connect is
    // in the prepared tables, and the first page shows the rows of that read. On a copy of the demo, which
    // other tests read meanwhile.
    void preparationReadsEmsAsItIsWhenPrepareIsPressed() {
        test::ScratchDb copy(u"window_fresh_%1"_qs.arg(QCoreApplication::applicationPid()));
        QFile demo(QStringLiteral(VANTREL_SOURCE_DIR "/sql/ems/demo.sql"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        copy.run(QString::fromUtf8(demo.readAll()));
        connectDemo(copy.name());
        const int projects = data().ems.emsProject.recordCount();
        const int project =
            data().ems.emsProject.valueAt(0, data().ems.emsProject.fieldIndex(u"projectid"_qs)).toInt();
        const int invoice =
            sql(u"SELECT MIN(id) FROM %1.invoice WHERE project_id = %2"_qs.arg(copy.name()).arg(project))
                .toInt(0, 0);
        copy.run(u"UPDATE invoice SET declaredamountineur = 4321.5 WHERE id = %1;\n"
                 u"UPDATE project SET acronym = 'Changed' WHERE id = %2;\n"_qs.arg(invoice)
                     .arg(project));
        prepare();
        QVERIFY(data().AExpenses.locate(u"id"_qs, {invoice}));
        QCOMPARE(data().AExpenses.asFloat(u"amounteur"_qs), 4321.5);
        QCOMPARE(data().ems.emsProject.valueAt(0, data().ems.emsProject.fieldIndex(u"acronym"_qs)).toString(),
                 u"Changed"_qs);
        QCOMPARE(data().ems.emsProject.recordCount(), projects);
    }

    void aboutBoxIsModalCentredAndClosesWithEnter() {
        w().move(300, 300); // away from the screen's centre: the box centres on the screen, not on the window
        for (bool byEnter : {true, false}) {
            // Seen while the box runs; checked once it is closed, so a failure cannot leave it open.
            QWidget* modal = nullptr;
            Qt::WindowModality modality = Qt::NonModal;
            QPoint offCentre;
            QTimer::singleShot(0, this, [&] {
                modal = QApplication::activeModalWidget();
                if (!modal) return;
                modality = modal->windowModality();
                offCentre = modal->frameGeometry().center() - modal->screen()->availableGeometry().center();
                if (byEnter)
                    QTest::keyClick(modal, Qt::Key_Return);
                else
                    QTest::mouseClick(app->AboutForm->OKButton, Qt::LeftButton);
            });
            w().About1->trigger(); // returns when the box is closed
            QCOMPARE(modal, static_cast<QWidget*>(app->AboutForm.get()));
            QCOMPARE(modality, Qt::ApplicationModal);
            QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2,
                     qPrintable(u"%1,%2"_qs.arg(offCentre.x()).arg(offCentre.y())));
            QVERIFY(!app->AboutForm->isVisible());
        }
        QCOMPARE(app->AboutForm->windowTitle(), u"Vantrel - About"_qs);
        QCOMPARE(app->AboutForm->Version->text(), u"Version "_qs + QLatin1String(kVersion));
        QVERIFY(!app->AboutForm->ProgramIcon->pixmap().isNull());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
