#pragma once
// The main window: page "Project statuses in eMS" (status check list, connection group, the eMS projects
// with their partners) and page "Arachne data preparation" (header fields, import and export, the six
// staging-table grids), the main menu, and the exchange document object XMLDoc that export and import
// share.
//
// The window's parts each live in a file of their own: the pages (app/StatusPage.h, app/PreparationPage.h),
// the menu (app/MainMenu.h), the grids' table (app/MainGrids.h), the status bar (app/MainStatusBar.h), the
// standard dialogs (app/MainDialogs.h) and the long work (app/MainWork.h); this class wires them, and its
// handlers call the core or the long work.
//
// Created before the data module: the constructor builds the controls only. bindData() then creates the
// grids over the data module's datasets and sets the project list's status condition from the ticks;
// setWindows() gives the menu the register windows and the About box. Everything is borrowed and must
// outlive the window. Showing the window the first time runs FormShow.
//
// Every handler runs inside the error guard (app/ErrorGuard.h): a failure is shown in the error dialog
// and the window stays usable. File dialogs, information boxes and questions go through the replaceable
// functions chooseSaveFile, chooseOpenFile, showInformation and ask.
//
// Long work (connecting, a re-run after a status tick, preparation, export, import) runs on a worker
// thread through the window's WorkRunner (app/WorkRunner.h): the window keeps painting, a progress dialog
// offers Cancel, and the result is put in place here in one step; a cancel or a failure changes nothing.
// While work runs, the controls that would start other work are disabled; closing the window asks, then
// cancels the work and waits for it.
//
// Nothing is lost without a word: preparing or importing over edited tables, and closing the window with
// edits not exported, ask first; an export whose header fields differ from the prepared header asks
// whether to apply them, and one with an empty or non-ISO author, country or currency warns. Buttons whose
// action cannot run are disabled, their tooltip saying why. The window's size, position, pages and
// splitters, and the header fields, are remembered between runs.

#include "db/ConnectionSettings.h"
#include "exchange/XMLDocument.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace vantrel {
class TVantrelData;
namespace ems {
class EmsSource;
}
class Dataset;
namespace grid {
class DataGrid;
struct GridDetail;
} // namespace grid
} // namespace vantrel

namespace vantrel::risk {
class RisksPage;
}

namespace vantrel::app {

class ChangesPane;
class FindingsPane;
class TAboutForm;
class WorkRunner;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Creates the grids over the data module's datasets and applies the ticked statuses to the project list.
    // Once.
    void bindData(TVantrelData& dataModule);
    // The windows of the "Tables" and "About" menus.
    void setWindows(QWidget* risks, QWidget* controls, QWidget* involvements, TAboutForm* about);

    // The exchange document of export and import, in the Arachne namespace of the settings.
    exchange::XMLDocument XMLDoc;

    // The file name chosen in the save dialog of the export; empty when cancelled.
    std::function<QString()> chooseSaveFile;
    // The existing file chosen in the open dialog of the import; empty when cancelled.
    std::function<QString()> chooseOpenFile;
    // The existing file chosen to compare the tables with ("Compare with a file..."); empty when cancelled.
    std::function<QString()> chooseCompareFile;
    // A plain information box with the text, below it informationDetail() when that is not empty, and
    // informationDetails() behind its "Show Details..." button when that is not empty.
    std::function<void(const QString&)> showInformation;
    // A question or warning (what on the first line, why or what to do on the second) with these buttons;
    // returns the one pressed, Cancel or No when the box is closed.
    std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons buttons)> ask;

    // Whether the staging tables were changed by hand since they were last prepared, imported or exported.
    bool tablesEdited() const { return edited_; }

    // The line shown below the text of the information box now being shown (empty for most boxes).
    QString informationDetail() const { return informationDetail_; }
    // The list of items behind the box now being shown (the prepared message's items left out or changed).
    QString informationDetails() const { return informationDetails_; }
    // Whether to cancel running work and close the window; asked when the window closes during work.
    std::function<bool()> confirmCloseDuringWork;

    // The runner of the window's long work.
    WorkRunner& work() const { return *work_; }

    // The grids, by their names cxGrid1 ... cxGrid7; nullptr before bindData.
    grid::DataGrid* grid(const QString& name) const;
    // Where the rows of `dataset` show: the first grid that shows it, as its own level or (with `detail`,
    // the link to the master's rows) as its detail level; no grid when none does.
    struct GridPlace {
        grid::DataGrid* grid = nullptr;
        const grid::GridDetail* detail = nullptr;
    };
    GridPlace placeOf(const Dataset& dataset) const;

    // Handlers.
    void FormShow();
    void FStatusClickCheck(QListWidgetItem* item);
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Exit1Click();
    void RegisterSettings1Click();
    void ArachneNamespace1Click();
    void Check1Click();
    void CompareWithFile1Click();
    void LastExportChanges1Click();
    void Risks1Click();
    void Controls1Click();
    void Involvements1Click();
    void About1Click();

    // Controls, named for what they hold; each keeps its documented objectName (given after it), by which
    // tools and tests find it.
    QTabWidget* pages;                    // PageControl1
    risk::RisksPage* risksPage = nullptr; // the third page of pages, "Risks"
    FindingsPane* findingsPane = nullptr; // docked beside the pages, hidden until the check is asked for
    // Docked beside the pages, hidden until a comparison is asked for. After each export the file is
    // remembered for the eMS database (Settings.h, lastExportFile), and compared with when the pane is shown.
    ChangesPane* changesPane = nullptr;
    // The status bar: the focused grid's rows and selection, the rows edited since the tables were
    // prepared or imported, the last file, the connections.
    QLabel *StatusRows = nullptr, *StatusSelection = nullptr, *StatusEdited = nullptr, *StatusFile = nullptr,
           *StatusConnection = nullptr;
    QWidget* statusPage;                                                         // TabSheet1
    QWidget* statusPanel;                                                        // Panel2
    QListWidget* FStatus;                                                        // FStatus
    QGroupBox* connectionGroup;                                                  // GroupBox1
    QLabel *serverLabel, *portLabel, *userLabel, *passwordLabel, *databaseLabel; // Label4, 5, 6, 7, 8
    QLineEdit *serverEdit, *userEdit, *portEdit, *passwordEdit, *databaseEdit;   // Edit4, 5, 6, 7, 8
    QCheckBox *connectRegisterBox, *connectEmsBox, *includePersonsBox;           // CheckBox1, 2, 3
    QCheckBox* UseTls; // in connectionGroup: the eMS connection's TLS choice, with the CA file
    QLineEdit* CaFile;
    QToolButton* ConnectionOptions; // beside CaFile: the rest of the eMS connection's protection
    db::Protection emsProtection;   // what the connection group and its options hold
    QPushButton* prepareButton;     // Button2

    QWidget* preparationPage;                           // TabSheet2
    QWidget* preparationPanel;                          // Panel1
    QLabel *authorLabel, *countryLabel, *currencyLabel; // Label1, 2, 3
    QLineEdit *authorEdit, *countryEdit, *currencyEdit; // Edit1, 2, 3
    QPushButton *importButton, *exportButton;           // Button3, Button1
    QTabWidget* tablePages;                             // PageControl2
    // TabSheet4, TabSheet5, TabSheet6, Entities, TabSheet3, TabSheet7
    QWidget *headerPage, *partnersPage, *projectTypesPage, *Entities, *personsPage, *expensesPage;

    QMenu *Program1, *Tables1;
    QAction *RegisterSettings1, *ArachneNamespace1, *Check1, *CompareWithFile1, *LastExportChanges1, *Exit1,
        *Risks1, *Controls1, *Involvements1, *About1;

Q_SIGNALS:
    void closed(); // the window was closed: the program ends

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool applyStatusCondition(); // false when cancelled
    void watchEdits();
    void buildRisksPage();
    void updateActions();
    // Asks before `action` replaces edited tables; true when the tables were not edited or the user agrees.
    bool confirmReplacingEdits(const QString& action);
    // Asks whether to apply header fields that differ from the prepared header, and warns about empty or
    // non-ISO ones; false when the user goes back.
    bool confirmExportHeader();
    void showWindow(QWidget* window);
    ems::EmsSource& source() const;
    void inform(const QString& text, const QString& detail = {}, const QString& details = {});
    void informCancelled(const QString& text);
    void setWorkControlsEnabled(bool enabled);
    void postPendingEdits();
    void openPersonsIfWanted();
    void showConnectedBoxes();
    static void discardAside(exchange::XMLDocument& former);

    TVantrelData* data_ = nullptr;
    struct PlacedGrid {
        grid::DataGrid* grid;
        std::shared_ptr<const grid::GridDetail> detail; // null: none
    };
    std::vector<PlacedGrid> grids_;
    QWidget* risks_ = nullptr;
    QWidget* controls_ = nullptr;
    QWidget* involvements_ = nullptr;
    TAboutForm* about_ = nullptr;
    bool shown_ = false;
    WorkRunner* work_ = nullptr;
    QString informationDetail_;
    QString informationDetails_;
    QSet<QString> warned_; // the warnings shown in this run, each shown once
    void warnOnceOf(const QString& warning);
    bool closing_ = false; // closing during work: the cancelled work says nothing
    bool edited_ = false;
};

} // namespace vantrel::app
