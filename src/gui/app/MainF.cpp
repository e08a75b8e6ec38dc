/*
 * Wires the main window together. The constructor builds the pages, the menu and the WorkRunner.
 * bindData() then adds the grids, the panes and the status bar over the data module, and ties the
 * buttons' states to its datasets. Each handler runs in the error guard, does its long steps
 * through the worker helpers, and commits a result only once that result came back uncancelled.
 * Three flags carry state between handlers: edited_ drives the questions before replacing or
 * closing, closing_ silences cancel messages while the window shuts, and shown_ makes only the
 * first show restore the window and run FormShow.
 */
#include "app/MainF.h"

#include "Error.h"
#include "app/AboutF.h"
#include "app/ChangesPane.h"
#include "app/CheckF.h"
#include "app/ErrorGuard.h"
#include "app/FindingsPane.h"
#include "app/MainDialogs.h"
#include "app/MainGrids.h"
#include "app/MainMenu.h"
#include "app/MainStatusBar.h"
#include "app/MainWork.h"
#include "app/PreparationPage.h"
#include "app/Settings.h"
#include "app/StatusPage.h"
#include "app/WindowMemory.h"
#include "app/WorkRunner.h"
#include "data/DataF.h"
#include "ems/EmsSource.h"
#include "ems/StatusFilter.h"
#include "grid/DataGrid.h"
#include "prepare/Export.h"
#include "prepare/HeaderCheck.h"
#include "register/RegisterSettings.h"
#include "risk/RisksPage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>

namespace vantrel::app {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("MainForm"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Set before any document is written or read; ArachneNamespace1Click sets it again when the
    // setting changes.
    XMLDoc.SetTargetNamespace(arachneNamespace());
    // Installs the Qt boxes behind ask, showInformation, the file choosers and the close question;
    // anything assigned to these members later replaces them.
    useStandardDialogs(*this);
    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(pages);
    buildStatusPage(*this);
    buildPreparationPage(*this);
    buildMainMenu(*this);
    // The menu and status bar heights are added to 560, so the central pages get about 803 by 560.
    resize(803, 560 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    // work_ and data_ are still null here, so the busy check is skipped and both the prepare and
    // the export button start disabled.
    updateActions();
    work_ = new WorkRunner(this);
    // While work runs, the controls that start work are off; when it ends,
    // setWorkControlsEnabled(true) calls updateActions, which keeps the buttons that still cannot
    // run disabled.
    connect(work_, &WorkRunner::busyChanged, this, [this](bool busy) { setWorkControlsEnabled(!busy); });
}

TMainForm::~TMainForm() {
    // The grids go after this object's members: no focus change may reach the status bar meanwhile.
    disconnect(qApp, nullptr, this, nullptr);
}

// The "Risks" page: its tests run when it is shown after a preparation or an import, and on request; a
// double click on a finding focuses its record on the preparation page.
void TMainForm::buildRisksPage() {
    // Needs data_ and work_, so it runs from bindData only.
    risksPage = new risk::RisksPage(*data_, *work_, pages);
    pages->addTab(risksPage, QStringLiteral("Risks"));
    risksPage->focusRecord = [this](const QString& table, int row) {
        focusStagingRow(*this, *data_, table, row);
    };
    connect(risksPage->runButton, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { risksPage->runTests(risksPage->source()); }); });
    connect(risksPage->saveButton, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { risksPage->saveReport(); }); });
    // Tests start only when the Risks tab becomes current while its results are stale.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (pages->widget(index) != risksPage || !risksPage->isStale()) return;
        // Deferred by a zero timer so the tab change completes first; the conditions are checked
        // again because the user may have left the tab, or work may have started, in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (pages->currentWidget() == risksPage && risksPage->isStale() && !work_->isBusy())
                guarded(this, [this] { risksPage->runTests(risksPage->source()); });
        });
    });
}

void TMainForm::bindData(TVantrelData& dataModule) {
    // Once only: a second call would add a second set of grids, and the assert catches it in debug
    // builds.
    Q_ASSERT(!data_);
    data_ = &dataModule;
    // Each entry gives the page member (as a pointer to member) that receives the grid, its
    // declaration, its object name and an optional detail title; the detail link is kept in grids_
    // for placeOf.
    for (MainGrid& place : mainGrids(dataModule, source())) {
        auto* g = new grid::DataGrid(place.declaration, this->*place.page);
        g->setObjectName(QLatin1String(place.name));
        if (place.detailTitle) g->detailGrid()->setWindowTitle(QLatin1String(place.detailTitle));
        connect(g, &grid::DataGrid::errorOccurred, this,
                [this](const QString& message) { reportError(this, message); });
        (this->*place.page)->layout()->addWidget(g);
        grids_.push_back({g, place.declaration.detail});
    }
    // Added after the two pages the constructor built, so Risks is the third tab.
    buildRisksPage();
    findingsPane = new FindingsPane(*this, dataModule);
    addDockWidget(Qt::BottomDockWidgetArea, findingsPane);
    findingsPane->hide();
    changesPane = new ChangesPane(*this, dataModule);
    addDockWidget(Qt::BottomDockWidgetArea, changesPane);
    changesPane->hide();
    // watchEdits below dereferences StatusEdited, so the status bar's labels must exist before it
    // runs.
    buildStatusBar(*this);
    showConnectedBoxes();
    watchEdits();
    // Preparing needs the eMS projects; exporting needs a header row, prepared or imported.
    connect(&source().emsProject, &Dataset::stateChanged, this, &TMainForm::updateActions);
    // A reset, an insert, a removal or an edit-state change of AHead can each change whether it
    // has an open row, so each of them re-evaluates the export button.
    connect(&data_->AHead, &Dataset::modelReset, this, &TMainForm::updateActions);
    connect(&data_->AHead, &Dataset::rowsInserted, this, &TMainForm::updateActions);
    connect(&data_->AHead, &Dataset::rowsRemoved, this, &TMainForm::updateActions);
    connect(&data_->AHead, &Dataset::stateChanged, this, &TMainForm::updateActions);
    updateActions();
    // The project list follows the ticks from the start, not only after the first change of a tick.
    guarded(this, [this] { applyStatusCondition(); });
}

// Any change of a staging table's rows marks the tables edited; preparing, importing and exporting mark
// them clean again once they are done. The count of edited rows follows every change, new tables included.
void TMainForm::watchEdits() {
    for (StagingTable* table : data_->dataTables()) {
        // Every change recounts the edited rows across the whole data module, not only in this
        // table.
        auto edited = [this] {
            edited_ = true;
            showEditedCount(*StatusEdited, *data_);
        };
        connect(table, &Dataset::dataChanged, this, edited);
        connect(table, &Dataset::rowsInserted, this, edited);
        connect(table, &Dataset::rowsRemoved, this, edited);
        // A reset only recounts: it does not mark the tables edited, so edited_ stays as it was.
        connect(table, &Dataset::modelReset, this, [this] { showEditedCount(*StatusEdited, *data_); });
    }
    showEditedCount(*StatusEdited, *data_);
}

void TMainForm::updateActions() {
    if (work_ && work_->isBusy()) return; // everything that starts work waits for the running work
    // Example: before bindData, data_ is null and prepare stays off; once the eMS project dataset
    // opens, its stateChanged signal re-runs this and enables the button.
    const bool connected = data_ && source().emsProject.isOpen();
    prepareButton->setEnabled(connected);
    prepareButton->setToolTip(connected
                                  ? QStringLiteral("Fill the tables of \"Arachne data preparation\" from the "
                                                   "eMS projects of the ticked statuses")
                                  : QStringLiteral("Connect the eMS database first: fill in the connection "
                                                   "and tick \"Connect eMS database\"."));
    // Export needs AHead to be open with at least one row, the same test Button1Click repeats
    // before exporting.
    const bool prepared = data_ && data_->AHead.isOpen() && data_->AHead.recordCount() > 0;
    exportButton->setEnabled(prepared);
    exportButton->setToolTip(prepared
                                 ? QStringLiteral("Write the tables below as an Arachne XML file")
                                 : QStringLiteral("Nothing to export yet: prepare Arachne data on the first "
                                                  "page, or import an Arachne XML file."));
}

bool TMainForm::confirmReplacingEdits(const QString& action) {
    if (!edited_) return true;
    // Only Yes goes on; No, or closing the box (reported as No or Cancel), keeps the tables.
    return ask(action + QStringLiteral(" replaces the tables, which have changes that are not exported.\n"
                                       "Replace them and lose the changes? Choose No to keep them and export "
                                       "them first."),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TMainForm::confirmExportHeader() {
    StagingTable& head = data_->AHead;
    // Pairs each header edit with its AHead column and with the caption shown in the question.
    struct Field {
        QLineEdit* edit;
        const char* column;
        const char* caption;
    };
    const Field fields[] = {{authorEdit, "Author", "Author e-mail"},
                            {countryEdit, "MS", "Country code"},
                            {currencyEdit, "Currency", "Currency"}};
    QStringList differences;
    for (const Field& f : fields) {
        // Only row 0 of AHead is compared; Button1Click has already made sure that row exists.
        const QString prepared = head.valueAt(0, head.requireField(QLatin1String(f.column))).toString();
        // The comparison is case-sensitive: with EUR prepared and eur typed, the list gets
        // Currency: "eur" (prepared: "EUR").
        if (prepared != f.edit->text())
            differences << QStringLiteral("%1: \"%2\" (prepared: \"%3\")")
                               .arg(QLatin1String(f.caption), f.edit->text(), prepared);
    }
    if (!differences.isEmpty()) {
        const QMessageBox::StandardButton answer =
            ask(QStringLiteral("The header fields above the tables differ from the prepared header.\n") +
                    differences.join(QStringLiteral("; ")) +
                    QStringLiteral(". Apply them to the header before exporting? No exports the header as "
                                   "prepared."),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Cancel, or closing the box, stops the export; No leaves AHead as prepared and goes on.
        if (answer == QMessageBox::Cancel) return false;
        if (answer == QMessageBox::Yes) {
            // All three edits are written to row 0 in one edit and post, including those that
            // already matched.
            head.setCurrentRow(0);
            head.edit();
            for (const Field& f : fields)
                head.setValue(QLatin1String(f.column), f.edit->text());
            head.post();
        }
    }
    // Read after the possible apply, so the warnings judge the header that will actually be
    // exported.
    auto text = [&](const char* column) {
        return head.valueAt(0, head.requireField(QLatin1String(column))).toString();
    };
    // Each warning is asked in turn; the first answer other than Yes stops the export.
    for (const QString& warning : headerWarnings(text("Author"), text("MS"), text("Currency")))
        if (ask(warning + QStringLiteral(" Export anyway? No goes back."),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
    return true;
}

void TMainForm::setWindows(QWidget* risks, QWidget* controls, QWidget* involvements, TAboutForm* about) {
    // Borrowed, not owned; a null window makes its menu item do nothing.
    risks_ = risks;
    controls_ = controls;
    involvements_ = involvements;
    about_ = about;
}

grid::DataGrid* TMainForm::grid(const QString& name) const {
    // Searches the grids in creation order and returns the first one with that object name, or
    // nullptr when grids_ is still empty before bindData.
    for (const PlacedGrid& p : grids_)
        if (p.grid->objectName() == name) return p.grid;
    return nullptr;
}

TMainForm::GridPlace TMainForm::placeOf(const Dataset& dataset) const {
    // Within each grid, its own dataset is checked before its detail, so a grid that shows the
    // dataset both ways reports its own level.
    for (const PlacedGrid& p : grids_) {
        if (p.grid->dataset() == &dataset) return {p.grid, nullptr};
        if (p.detail && p.detail->grid.dataset == &dataset) return {p.grid, p.detail.get()};
    }
    return {};
}

ems::EmsSource& TMainForm::source() const {
    // Valid only after bindData, since it reads through data_.
    return data_->ems;
}

void TMainForm::showEvent(QShowEvent* event) {
    // The remembered geometry is restored before the base show, so the first appearance already
    // has it.
    if (!shown_) restoreWindow(this);
    QMainWindow::showEvent(event);
    if (!shown_) {
        // Set before FormShow, so a show event raised while FormShow runs does not run it again.
        shown_ = true;
        FormShow();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // During work only the cancel question is asked; the question about unexported edits is not.
    if (work_->isBusy()) {
        if (!confirmCloseDuringWork()) {
            event->ignore();
            return;
        }
        // Set before the cancel, so the handler whose work is cancelled shows no cancel message.
        closing_ = true;
        // Blocks until the work has stopped, before the window's state is saved and the close goes
        // on.
        work_->cancelAndWait();
    } else if (edited_ && ask(QStringLiteral("The tables have changes that are not exported.\nClose the "
                                             "program and lose them? Choose No to go back and export them "
                                             "first."),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    saveWindow(this);
    QMainWindow::closeEvent(event);
    // closed() is emitted only for an accepted close.
    if (event->isAccepted()) emit closed();
}

// --- Messages, and the controls while work runs ----------------------------------------------------------

void TMainForm::inform(const QString& text, const QString& detail, const QString& details) {
    // The detail texts exist only for the length of this call; clearing them afterwards keeps them
    // out of later boxes.
    informationDetail_ = detail;
    informationDetails_ = details;
    showInformation(text);
    informationDetail_.clear();
    informationDetails_.clear();
}

void TMainForm::warnOnceOf(const QString& warning) {
    // An empty text means there is nothing to warn of. A repeated warning, such as the same
    // unverified-TLS warning on a second connect, is skipped for the rest of the run.
    if (warning.isEmpty() || warned_.contains(warning)) return;
    warned_.insert(warning);
    inform(warning);
}

void TMainForm::informCancelled(const QString& text) {
    // Silent while closing_ is set.
    if (!closing_) inform(text);
}

// The controls that start work. The grids cannot be edited meanwhile either: the progress dialog is modal to
// the window, which keeps painting. Nor can the windows of this one (the register windows, the check's
// findings): they are disabled, so that nothing but the work reads or writes a table until it has ended.
void TMainForm::setWorkControlsEnabled(bool enabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{FStatus, connectionGroup, connectRegisterBox, connectEmsBox,
                                         includePersonsBox, prepareButton, exportButton, importButton})
        w->setEnabled(enabled);
    // Windows parented to this one are disabled, except the progress dialog, whose Cancel must
    // stay usable; so are the two dock panes.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if ((w->isWindow() && w != work_->dialog()) || w == findingsPane || w == changesPane)
            w->setEnabled(enabled);
    // Exit is not in this list: closing during work asks first and then cancels the work.
    for (QAction* a : {RegisterSettings1, ArachneNamespace1, CompareWithFile1, LastExportChanges1})
        a->setEnabled(enabled);
    if (enabled) updateActions(); // the buttons that still cannot run stay disabled
}

// A row being typed into a grid is stored before work reads the tables, as moving off it would.
void TMainForm::postPendingEdits() {
    // Called only after the save file is chosen, so a cancelled save dialog leaves a half-typed
    // row still in edit.
    for (StagingTable* t : data_->dataTables())
        if (t->state() == Dataset::State::Insert || t->state() == Dataset::State::Edit) t->post();
}

// "Include persons" opens emsPersons when the eMS database is connected, whichever box is ticked first.
void TMainForm::openPersonsIfWanted() {
    if (!includePersonsBox->isChecked() || !source().emsProject.isOpen()) return;
    try {
        // A cancel (false) or a failure unticks the box, so it does not stay ticked without the
        // persons open; a failure still reaches the caller's error guard.
        if (!openOnWorker(*work_, source(), QStringLiteral("Reading the persons..."), {&source().emsPersons}))
            includePersonsBox->setChecked(false);
    } catch (...) {
        includePersonsBox->setChecked(false);
        throw;
    }
}

// The boxes show what is open, also after a failure or a cancel.
void TMainForm::showConnectedBoxes() {
    // Follows the real connection state rather than the click, so a failed or cancelled connect
    // unticks the box.
    connectEmsBox->setChecked(source().emsProject.isOpen());
    connectRegisterBox->setChecked(data_->reg.DataConnection.isConnected());
    showConnections(*StatusConnection, source().emsProject.isOpen(), data_->reg.DataConnection.isConnected());
}

// A former document, which may be large, is freed on a pool thread rather than while the window waits.
void TMainForm::discardAside(exchange::XMLDocument& former) {
    // After the swap, former is empty and usable, and its old content lives in gone, which the
    // pool task deletes.
    auto* gone = new exchange::XMLDocument;
    gone->swap(former);
    QThreadPool::globalInstance()->start([gone] { delete gone; });
}

// --- Handlers --------------------------------------------------------------------------------------------

void TMainForm::FormShow() {
    // The first show connects with the remembered connection group when the eMS box is ticked, as
    // a click on it would.
    CheckBox2Click();
}

bool TMainForm::applyStatusCondition() {
    // One flag per list item, in list order, starting all false.
    ems::StatusTicks ticks{};
    for (int i = 0; i < FStatus->count(); ++i)
        ticks[static_cast<size_t>(i)] = FStatus->item(i)->checkState() == Qt::Checked;
    const QString condition = ems::statusCondition(ticks);
    ems::EmsSource& e = source();
    if (!e.emsProject.isOpen()) {
        e.setStatusCondition(condition); // kept for the next connect
        return true;
    }
    // The list of the new condition is read aside; until it is there, and after a failure or a cancel, the
    // list of the previous condition stays.
    auto rows = fetchProjectsOnWorker(*work_, e, condition);
    // An empty result is a cancel: the condition is not stored, so the source keeps the old
    // condition with its list.
    if (!rows) return false;
    e.setStatusCondition(condition, std::move(*rows));
    return true;
}

void TMainForm::FStatusClickCheck(QListWidgetItem* item) {
    // The project list kept its previous condition: so do the ticks.
    const auto putTickBack = [&] {
        // Blocks the list's signals so that restoring the tick does not trigger another check
        // change.
        const QSignalBlocker blocker(FStatus);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    };
    // Example: ticking a status while connected starts a read; a cancel undoes the tick and shows
    // the cancel message, and a failure undoes it before the guard shows the error.
    guarded(this, [&] {
        try {
            // True also when not connected, because then the condition is only stored.
            if (applyStatusCondition()) return;
        } catch (...) {
            putTickBack();
            throw;
        }
        putTickBack();
        informCancelled(cancelledMessage(QStringLiteral("Reading the projects")));
    });
}

void TMainForm::CheckBox1Click() {
    guarded(this, [&] {
        reg::RegisterToggle outcome{};
        try {
            outcome = reg::connectRegister(*data_, connectRegisterBox->isChecked(), this, work_);
        } catch (...) {
            // The boxes are resynced on both paths, so a failed connect unticks the register box
            // before the error is shown.
            showConnectedBoxes();
            throw;
        }
        showConnectedBoxes();
        // The TLS warning is checked only for a fresh open, and warnOnceOf drops it when it was
        // already shown.
        if (outcome == reg::RegisterToggle::Opened)
            warnOnceOf(data_->reg.DataConnection.unverifiedTlsWarning());
        // NoPassword is reported even while closing; only a cancel is silenced.
        if (outcome == reg::RegisterToggle::NoPassword)
            inform(QStringLiteral("The register is not connected: no password was given."));
        else if (outcome == reg::RegisterToggle::Cancelled)
            informCancelled(cancelledMessage(QStringLiteral("Connecting to the register")));
    });
}

void TMainForm::CheckBox2Click() {
    guarded(this, [&] {
        emsProtection.useTls = UseTls->isChecked();
        emsProtection.caFile = CaFile->text();
        const ems::ConnectionGroup group{serverEdit->text(),   portEdit->text(),     userEdit->text(),
                                         passwordEdit->text(), databaseEdit->text(), emsProtection};
        ems::EmsSource& e = source();
        try {
            e.applyConnectionGroup(group.server, group.port, group.user, group.password, group.database);
            e.emcConnection.settings.setProtection(group.protection);
            // Saved whether or not the box is ticked, so the typed values are kept for the next
            // run.
            saveConnectionGroup(group);
            // Only a ticked box connects; the connected datasets and the invoices dataset open
            // together on the worker.
            if (connectEmsBox->isChecked()) {
                const auto sets = e.connectedDatasets();
                if (!openOnWorker(*work_, e, QStringLiteral("Connecting to the eMS database..."),
                                  {sets.begin(), sets.end()}, &e.emsInvoices)) {
                    // After a cancel the connection is dropped, so nothing stays half open.
                    e.emcConnection.disconnect();
                    informCancelled(cancelledMessage(QStringLiteral("Connecting to the eMS database")));
                }
                // Also runs after a cancel; it does nothing unless the projects are open.
                openPersonsIfWanted();
                warnOnceOf(e.emcConnection.unverifiedTlsWarning());
            }
        } catch (...) {
            // On any failure the connection is dropped and the boxes resynced before the guard
            // shows the error.
            e.emcConnection.disconnect();
            showConnectedBoxes();
            throw;
        }
        showConnectedBoxes();
    });
}

void TMainForm::CheckBox3Click() {
    guarded(this, [&] {
        // Ticking opens the persons only if the eMS database is connected; unticking closes them
        // at once, without the worker.
        if (includePersonsBox->isChecked())
            openPersonsIfWanted();
        else
            source().setPersonsOpen(false);
    });
}

void TMainForm::Button2Click() {
    // Asked before the guard, so a No returns without touching anything.
    if (!confirmReplacingEdits(QStringLiteral("Preparing Arachne data"))) return;
    guarded(this, [&] {
        // The header carries today's date, taken on the GUI thread before the work starts.
        const PrepareHeader header{authorEdit->text(), countryEdit->text(), currencyEdit->text(),
                                   QDate::currentDate()};
        auto prepared = prepareOnWorker(*work_, source(), includePersonsBox->isChecked(), header);
        // A cancel commits nothing: the tables stay as they were.
        if (!prepared) return informCancelled(cancelledMessage(kPreparationStep));
        // The new tables replace the old ones here, in one step after the work has returned.
        prepared->tables.commitTo(*data_);
        // The Risks page reruns its tests the next time it is shown.
        risksPage->markStale(risk::Source::Preparation);
        edited_ = false;
        // The counts under the message, the items behind "Show Details..." when there are any: a thousand
        // of a kind at most, the command line's --verbose lists them all.
        const std::vector<PrepareReportGroup> report = prepareReport(prepared->summary, 1000);
        // When every item already appears among the counts, the two texts are equal and no Show
        // Details button is offered.
        const QString counts = prepareReportText(report, false), items = prepareReportText(report, true);
        inform(kPreparedMessage, counts, items == counts ? QString() : items);
    });
}

void TMainForm::Button1Click() {
    guarded(this, [&] {
        // Repeats the export button's enabling test, since this public handler can also be called
        // while the button is off.
        if (!data_->AHead.isOpen() || data_->AHead.recordCount() == 0)
            throw Error(QStringLiteral("Nothing to export yet.\nPrepare Arachne data on the first page, or "
                                       "import an Arachne XML file, then export."));
        // The header questions come before the review and the save dialog, so going back at any of
        // them writes nothing.
        if (!confirmExportHeader()) return;
        switch (reviewBeforeExport(*this, *data_)) {
        case ExportReview::Export:
            break;
        case ExportReview::GoBack: // nothing is written
            return;
        case ExportReview::Cancelled:
            return informCancelled(kExportCanceled);
        }
        const QString fileName = chooseSaveFile();
        // An empty name is the save dialog's cancel.
        if (fileName.isEmpty()) {
            showInformation(kExportCanceled);
            return;
        }
        postPendingEdits();
        // A cancel leaves the target and XMLDoc as they were; after the export XMLDoc is empty, like the
        // document the command line's export leaves.
        exchange::XMLDocument written;
        written.SetOptions(XMLDoc.options());
        written.SetTargetNamespace(XMLDoc.TargetNamespace());
        // On a cancel, XMLDoc and edited_ stay as they were.
        if (!exportOnWorker(*work_, *data_, written, fileName)) return informCancelled(kExportCanceled);
        // XMLDoc takes the written document; written then holds the former content, which is freed
        // on a pool thread.
        XMLDoc.swap(written);
        discardAside(written);
        edited_ = false;
        showLastFile(*StatusFile, QStringLiteral("Exported: "), fileName);
        // Remembered for this eMS database, which LastExportChanges1Click later compares with.
        saveLastExportFile(source().emcConnection.settings, fileName);
        // An open changes pane switches to comparing with the file just written.
        if (changesPane->isVisible()) changesPane->compareWith(fileName, XMLDoc.TargetNamespace());
        showInformation(kExportSaved);
    });
}

void TMainForm::Button3Click() {
    if (!confirmReplacingEdits(QStringLiteral("Importing an Arachne XML file"))) return;
    guarded(this, [&] {
        // The file is chosen inside the guard, after the question about edited tables.
        const QString fileName = chooseOpenFile();
        if (fileName.isEmpty()) {
            showInformation(kImportCancelled);
            return;
        }
        // The document is loaded and the tables built aside; both take their places together.
        exchange::XMLDocument loaded;
        loaded.SetOptions(XMLDoc.options());
        loaded.SetTargetNamespace(XMLDoc.TargetNamespace());
        auto imported = importOnWorker(*work_, data_->C, loaded, fileName);
        // On a cancel, nothing is committed and XMLDoc still holds the former document.
        if (!imported) return informCancelled(kImportCancelled);
        // The tables and the document change together, right after the work has returned.
        imported->commitTo(*data_);
        risksPage->markStale(risk::Source::Document);
        XMLDoc.swap(loaded);
        discardAside(loaded);
        edited_ = false;
        showLastFile(*StatusFile, QStringLiteral("Imported: "), fileName);
        // The full path is shown, with the import notes as the line below it.
        inform(kImportDonePrefix + QFileInfo(fileName).absoluteFilePath(), importNotes(imported->summary));
    });
}

void TMainForm::Exit1Click() {
    close();
}

void TMainForm::RegisterSettings1Click() {
    guarded(this, [this] { reg::showRegisterSettings(this); });
}

// The namespace URI that documents are written in and must be in to be read. The environment variable,
// when set, wins over what is remembered here.
void TMainForm::ArachneNamespace1Click() {
    guarded(this, [this] {
        bool ok = false;
        const QString uri = QInputDialog::getText(
            this, QStringLiteral("Arachne namespace"),
            QStringLiteral("Namespace URI of Arachne exchange documents (empty: the default):"),
            QLineEdit::Normal, arachneNamespace(), &ok);
        // Cancel keeps the setting; OK with an empty text stores empty, which the prompt calls the
        // default.
        if (!ok) return;
        saveArachneNamespace(uri);
        // Read back through arachneNamespace() rather than taken from uri, so XMLDoc gets the
        // effective value.
        XMLDoc.SetTargetNamespace(arachneNamespace());
    });
}

void TMainForm::Check1Click() {
    guarded(this, [this] { showCheck(*this); });
}

// Shows the changes pane comparing the tables with `fileName` from now on.
static void showChangesSince(ChangesPane& pane, const QString& fileName, const QString& namespaceUri) {
    pane.show();
    pane.raise();
    pane.compareWith(fileName, namespaceUri);
}

void TMainForm::CompareWithFile1Click() {
    guarded(this, [this] {
        const QString fileName = chooseCompareFile();
        // A cancelled choice does nothing.
        if (!fileName.isEmpty()) showChangesSince(*changesPane, fileName, XMLDoc.TargetNamespace());
    });
}

// The file last exported from the tables of the eMS database the connection group names.
void TMainForm::LastExportChanges1Click() {
    guarded(this, [this] {
        const db::ConnectionSettings& database = source().emcConnection.settings;
        const QString fileName = lastExportFile(database);
        // With no file remembered for this database, an information box points to exporting or
        // choosing a file, and nothing fails.
        if (fileName.isEmpty())
            return inform(QStringLiteral("No Arachne XML file was exported for the eMS database %1 yet.")
                              .arg(emsDatabaseIdentity(database)),
                          QStringLiteral("Export to XML file first, or choose a file under Program > Compare "
                                         "with a file..."));
        // A remembered file that no longer exists is an error, shown by the guard with its native
        // path.
        if (!QFileInfo::exists(fileName))
            throw Error(
                QStringLiteral("The file last exported for the eMS database %1, %2, is no longer there.\n"
                               "Choose another file under Program > Compare with a file...")
                    .arg(emsDatabaseIdentity(database), QDir::toNativeSeparators(fileName)));
        showChangesSince(*changesPane, fileName, XMLDoc.TargetNamespace());
    });
}

void TMainForm::showWindow(QWidget* window) {
    // Null until setWindows provides the window, in which case the menu item does nothing.
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
}

void TMainForm::Risks1Click() {
    showWindow(risks_);
}
void TMainForm::Controls1Click() {
    showWindow(controls_);
}
void TMainForm::Involvements1Click() {
    showWindow(involvements_);
}

void TMainForm::About1Click() {
    // Modal; skipped when setWindows gave no About box.
    if (about_) about_->exec();
}

} // namespace vantrel::app
