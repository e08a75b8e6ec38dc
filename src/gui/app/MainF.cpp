#include "app/MainF.h"

#include "Error.h"
#include "app/AboutF.h"
#include "app/ChangesPane.h"
#include "app/CheckF.h"
#include "app/ErrorGuard.h"
#include "app/FindingsPane.h"
#include "app/ProtectionFields.h"
#include "app/Settings.h"
#include "app/WindowMemory.h"
#include "app/WorkRunner.h"
#include "data/DataF.h"
#include "ems/EmsSource.h"
#include "ems/StatusFilter.h"
#include "grid/DataGrid.h"
#include "grid/GridFilterModel.h"
#include "grid/GridView.h"
#include "prepare/Export.h"
#include "prepare/HeaderCheck.h"
#include "prepare/Import.h"
#include "prepare/Prepare.h"
#include "register/RegisterSettings.h"
#include "risk/RisksPage.h"
#include "staging/Captions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel::app {

namespace {

using grid::GridColumn;
using grid::GridDeclaration;
using grid::GridDetail;
using grid::GridLookup;
using grid::GridSum;

const QString kArachneFilter = QStringLiteral("Arachne XML (*.xml)");

// --- The grids -------------------------------------------------------------------------------------------

// Columns that usually hold long texts start wider than the grid's default; the user's own widths are
// remembered by the grid.
int startWidth(const QString& field) {
    static const QHash<QString, int> widths{
        {QStringLiteral("acronym"), 90},       {QStringLiteral("status"), 100},
        {QStringLiteral("name"), 200},         {QStringLiteral("name_engl"), 200},
        {QStringLiteral("title"), 260},        {QStringLiteral("description"), 200},
        {QStringLiteral("OP"), 140},           {QStringLiteral("Source"), 200},
        {QStringLiteral("Authority"), 260},    {QStringLiteral("Author"), 140},
        {QStringLiteral("Name"), 220},         {QStringLiteral("Projecttype"), 230},
        {QStringLiteral("EType"), 230},        {QStringLiteral("Street"), 160},
        {QStringLiteral("City"), 120},         {QStringLiteral("ExtraInfo"), 120},
        {QStringLiteral("FirstName"), 110},    {QStringLiteral("LastName"), 110},
        {QStringLiteral("function"), 160},     {QStringLiteral("invoiceno"), 110},
        {QStringLiteral("ExpType"), 200},      {QStringLiteral("street"), 150},
        {QStringLiteral("city"), 120},         {QStringLiteral("web"), 160},
        {QStringLiteral("abbreviation"), 120}, {QStringLiteral("VAT"), 110}};
    return widths.value(field);
}

// Money columns: shown right-aligned with two decimals and the user's digit grouping.
bool isAmount(const QString& field) {
    static const QSet<QString> amounts{QStringLiteral("turnover"),  QStringLiteral("ERDF"),
                                       QStringLiteral("Other"),     QStringLiteral("Income"),
                                       QStringLiteral("total"),     QStringLiteral("TotalCost"),
                                       QStringLiteral("ECFinance"), QStringLiteral("OtherCont"),
                                       QStringLiteral("Turnover"),  QStringLiteral("amounteur")};
    return amounts.contains(field);
}

GridColumn plain(const QString& field) {
    GridColumn c;
    c.field = field;
    c.width = startWidth(field);
    c.amount = isAmount(field);
    return c;
}

GridColumn plain(const char* field) {
    return plain(QLatin1String(field));
}

// Every field of the dataset, in its order.
std::vector<GridColumn> everyField(const Dataset& dataset) {
    std::vector<GridColumn> columns;
    for (int f = 0; f < dataset.fieldCount(); ++f)
        columns.push_back(plain(dataset.fieldName(f)));
    return columns;
}

GridColumn lookup(const char* field, Dataset& list, const char* key,
                  std::initializer_list<const char*> shown) {
    GridLookup l;
    l.list = &list;
    l.keyField = QLatin1String(key);
    for (const char* f : shown)
        l.listFields << QLatin1String(f);
    GridColumn c = plain(field);
    c.lookup = l;
    return c;
}

std::vector<GridColumn> plain(std::initializer_list<const char*> fields) {
    std::vector<GridColumn> columns;
    for (const char* f : fields)
        columns.push_back(plain(f));
    return columns;
}

GridSum sum(const char* field, const char* format = "0.##", bool underColumn = true) {
    GridSum s;
    s.field = QLatin1String(field);
    s.format = QLatin1String(format);
    s.underColumn = underColumn;
    return s;
}

// A view over `dataset` with these columns (none: every field) and sums, captioned in plain words
// (staging/Captions.h); the field's own name goes into the header's tooltip, and fields the exchange
// document does not carry are marked: they stay in this program.
GridDeclaration view(Dataset& dataset, std::vector<GridColumn> columns, std::vector<GridSum> sums = {}) {
    for (GridColumn& c : columns) {
        c.tooltip = c.field;
        if (const captions::FieldCaption* k = captions::captionOf(dataset.name(), c.field)) {
            c.caption = QLatin1String(k->caption);
            c.localOnly = k->localOnly;
            if (k->localOnly) c.tooltip += QStringLiteral(": not written to the Arachne file");
        }
    }
    GridDeclaration g;
    g.dataset = &dataset;
    g.columns = std::move(columns);
    g.sums = std::move(sums);
    return g;
}

// `master` with `detail` under it: the detail rows whose detailField equals the master's masterField.
GridDeclaration withDetail(GridDeclaration master, GridDeclaration detail, const char* masterField,
                           const char* detailField) {
    GridDetail d;
    d.grid = std::move(detail);
    d.masterField = QLatin1String(masterField);
    d.detailField = QLatin1String(detailField);
    master.detail = std::make_shared<const GridDetail>(std::move(d));
    return master;
}

// The project columns, on "Project partners" and under the blocks of "Project types".
std::vector<GridColumn> projectColumns(TVantrelData& d) {
    return {plain("ID"),
            lookup("Status", d.AStatus, "ID", {"Status"}),
            plain("Name"),
            plain("Objective"),
            plain("TotalCost"),
            plain("ECFinance"),
            plain("OtherCont"),
            plain("Income"),
            plain("Start"),
            plain("End"),
            lookup("BeneficiaryID", d.AEntities, "ID", {"ID", "Name"}),
            lookup("PID", d.AHead, "ID", {"ID", "OP"})};
}

// Every grid of the window: its name, the page it fills, and what it shows. No grid is sorted at first:
// rows show in the order their dataset holds them.
struct GridPlace {
    const char* name;
    QWidget* TMainForm::*page;
    GridDeclaration declaration;
    const char* detailTitle = nullptr; // the master takes its page's caption
};

// An eMS project status in plain words; empty for a status the list does not know.
QString statusWords(const QString& code) {
    for (const ems::StatusItem& s : ems::statusItems)
        if (code == QLatin1String(s.text)) return QLatin1String(s.words);
    return {};
}

std::vector<GridPlace> gridTable(TVantrelData& d, ems::EmsSource& e) {
    std::vector<GridColumn> emsProjectColumns =
        plain({"projectid", "status", "acronym", "tocode_id", "partnerid", "turnover", "Employees",
               "startdate", "enddate", "ERDF", "Other", "Income", "total", "DG", "PT", "name", "description",
               "title", "OriginalProjectid"});
    emsProjectColumns[1].meaning = statusWords;
    GridDeclaration emsProjects =
        withDetail(view(e.emsProject, std::move(emsProjectColumns), {sum("total", "0.##", false)}),
                   view(e.emsPartner, everyField(e.emsPartner)), "projectid", "project_id");

    GridDeclaration header =
        view(d.AHead, plain({"Date", "OP", "Source", "Authority", "Author", "MS", "Currency", "ID"}));

    GridDeclaration projects = withDetail(
        view(d.AProject, projectColumns(d), {sum("TotalCost"), sum("OtherCont"), sum("ECFinance")}),
        view(d.AProjectPartner, {plain("PID"), lookup("ID", d.AEntities, "ID", {"ID"}),
                                 lookup("Name", d.AEntities, "Name", {"Name"})}),
        "ID", "PID");

    GridDeclaration blocks =
        withDetail(view(d.ABlock, {lookup("PID", d.AProject, "ID", {"ID", "Name"}), plain("DG"),
                                   lookup("Projecttype", d.AProjectType, "ID", {"Name"})}),
                   view(d.AProject, projectColumns(d)), "PID", "ID");

    GridDeclaration entities = view(
        d.AEntities, {plain("ID"), plain("Name"), plain("VAT"), lookup("EType", d.AEType, "ID", {"Name"}),
                      plain("Correction"), plain("Turnover"), plain("Street"), plain("Number"),
                      plain("ExtraInfo"), plain("ZipCode"), plain("City"), plain("Country")});

    GridDeclaration persons =
        withDetail(view(d.APersons, plain({"id", "FirstName", "LastName", "Birthdate"})),
                   view(d.ARoles, {lookup("pid", d.APersons, "id", {"ID", "FirstName", "Lastname"}),
                                   lookup("projectid", d.AProject, "ID", {"ID", "Name"}), plain("function")}),
                   "id", "pid");

    GridDeclaration expenses =
        view(d.AExpenses,
             {plain("id"), lookup("projectid", d.AProject, "ID", {"ID", "Name"}), plain("invoiceno"),
              plain("amounteur"), lookup("Contractor", d.AEntities, "ID", {"ID", "Name"}),
              plain("partnerprogress"), lookup("ExpType", d.AExpenseT, "id", {"name"}), plain("invoicedate"),
              plain("paymentdate"), plain("description")},
             {sum("amounteur", "0.00")});

    return {{"cxGrid1", &TMainForm::statusPage, std::move(emsProjects), "eMS partners"},
            {"cxGrid2", &TMainForm::headerPage, std::move(header)},
            {"cxGrid3", &TMainForm::partnersPage, std::move(projects), "Partners"},
            {"cxGrid4", &TMainForm::projectTypesPage, std::move(blocks), "Projects"},
            {"cxGrid5", &TMainForm::Entities, std::move(entities)},
            {"cxGrid6", &TMainForm::personsPage, std::move(persons), "Roles"},
            {"cxGrid7", &TMainForm::expensesPage, std::move(expenses)}};
}

// Check boxes and texts of a check list packed closely, as in a list of short codes.
class CompactCheckListStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_FocusFrameHMargin:
            return 0;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return 13;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

// --- Controls in layouts ------------------------------------------------------------------------------
// Each control keeps its specified width (and the buttons their height); layouts place them, so the pages
// follow the window and nothing is cut off at the window's minimum size. A caption's '&' marks its access
// key (Alt and the underlined letter), used once in the window, the menu titles' included; a label's key
// focuses its buddy box.

template <class Widget> Widget* named(Widget* w, const char* name, int width = 0, int height = 0) {
    w->setObjectName(QLatin1String(name));
    if (width > 0) w->setFixedWidth(width);
    if (height > 0) w->setFixedHeight(height);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* text) {
    return named(new QLabel(QLatin1String(text), parent), name);
}

QLineEdit* edit(QWidget* parent, const char* name, int width) {
    return named(new QLineEdit(parent), name, width);
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption) {
    return named(new QCheckBox(QLatin1String(caption), parent), name);
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int width, int height) {
    return named(new QPushButton(QLatin1String(caption), parent), name, width, height);
}

QWidget* page(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

// A panel across the top of a page: its specified height at least, more when its controls need it (an
// explicit minimum height would hide what they need from the page's layout).
class Panel : public QWidget {
public:
    Panel(QWidget* parent, int height) : QWidget(parent), height_(height) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return atLeast(QWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return atLeast(QWidget::minimumSizeHint()); }

private:
    QSize atLeast(QSize s) const { return {s.width(), std::max(s.height(), height_)}; }
    int height_;
};

QWidget* panel(QWidget* parent, const char* name, int height) {
    return named(new Panel(parent, height), name);
}

// A failure's message with a second line saying what it means for `file`, for the failures of reading
// or writing an exchange document.
QString explainedFileFailure(const QString& message, const QString& file, bool reading) {
    const QString name = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    if (message.startsWith(QLatin1String("Interface not supported")))
        return message + QLatin1Char('\n') +
               QStringLiteral(
                   "The file %1 is not an Arachne exchange document in the namespace %2. Check the "
                   "file, or set the namespace under Program > Arachne namespace. The tables are "
                   "as they were.")
                   .arg(name, arachneNamespace());
    if (reading && message.contains(QLatin1String("\nLine: ")))
        return message + QLatin1Char('\n') +
               QStringLiteral("The file %1 is not well-formed XML: it may be cut off or damaged. Check the "
                              "file or export it again. The tables are as they were.")
                   .arg(name);
    return message + QLatin1Char('\n') +
           (reading ? QStringLiteral("The file %1 was not imported; the tables are as they were.").arg(name)
                    : QStringLiteral(
                          "The file %1 was not written; check the folder and the disk, then export again.")
                          .arg(name));
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("MainForm"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    XMLDoc.SetTargetNamespace(arachneNamespace());
    ask = [this](const QString& text, QMessageBox::StandardButtons buttons) {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, buttons, this);
        // The first line is the message, the rest the explanation.
        box.setText(text.section(QLatin1Char('\n'), 0, 0));
        box.setInformativeText(text.section(QLatin1Char('\n'), 1));
        box.setDefaultButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No);
        const int pressed = box.exec();
        return pressed == QMessageBox::Yes || pressed == QMessageBox::No || pressed == QMessageBox::Cancel ||
                       pressed == QMessageBox::Ok
                   ? static_cast<QMessageBox::StandardButton>(pressed)
                   : QMessageBox::Cancel;
    };

    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(pages);
    buildStatusPage();
    buildPreparationPage();
    buildMenu();
    resize(803, 560 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    updateActions();

    chooseSaveFile = [this] {
        QFileDialog dialog(this, QStringLiteral("Save Arachne XML to file"), QDir::currentPath(),
                           kArachneFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        dialog.selectFile(suggestedExportFileName(QDate::currentDate()));
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    chooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QDir::currentPath(), kArachneFilter);
    };
    chooseCompareFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Compare the tables with a file"),
                                            QDir::currentPath(), kArachneFilter);
    };
    showInformation = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                        this);
        box.setInformativeText(informationDetail_);
        box.setDetailedText(informationDetails_);
        box.exec();
    };
    confirmCloseDuringWork = [this] {
        return QMessageBox::question(
                   this, QCoreApplication::applicationName(),
                   QStringLiteral("Work is still running. Cancel it and close the window?")) ==
               QMessageBox::Yes;
    };
    work_ = new WorkRunner(this);
    connect(work_, &WorkRunner::busyChanged, this, [this](bool busy) { setWorkControlsEnabled(!busy); });
}

TMainForm::~TMainForm() {
    // The grids go after this object's members: no focus change may reach the status bar meanwhile.
    disconnect(qApp, nullptr, this, nullptr);
}

void TMainForm::buildStatusPage() {
    statusPage = page("TabSheet1");
    pages->addTab(statusPage, QStringLiteral("Project statuses in eMS"));
    statusPanel = panel(statusPage, "Panel2", 97);
    statusPage->layout()->addWidget(statusPanel);

    FStatus = named(new QListWidget(statusPanel), "FStatus", 318, 84);
    // Three columns of six: the items run down each column and wrap into the next. The compact style keeps
    // the longest status with its check box inside a third of the list.
    auto* compact = new CompactCheckListStyle;
    compact->setParent(FStatus);
    FStatus->setStyle(compact);
    FStatus->setFlow(QListView::TopToBottom);
    FStatus->setWrapping(true);
    FStatus->setResizeMode(QListView::Adjust);
    FStatus->setUniformItemSizes(true);
    FStatus->setGridSize(QSize((FStatus->width() - 2 * FStatus->frameWidth()) / 3, 13));
    FStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each status as eMS stores it (the condition is built from these texts), its meaning in plain words in
    // the tooltip; the code also in the item's data.
    for (const ems::StatusItem& s : ems::statusItems) {
        auto* item = new QListWidgetItem(QLatin1String(s.text), FStatus);
        item->setData(Qt::UserRole, QLatin1String(s.text));
        item->setToolTip(QStringLiteral("%1 (%2)").arg(QLatin1String(s.words), QLatin1String(s.text)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(s.tickedAtStart ? Qt::Checked : Qt::Unchecked);
    }
    connect(FStatus, &QListWidget::itemChanged, this, &TMainForm::FStatusClickCheck);

    // The connection group: the server row, then user and password beside the database name. Its layout
    // takes further rows below these (the group grows, the panel with it).
    connectionGroup = named(new QGroupBox(QStringLiteral("MariaDB connection"), statusPanel), "GroupBox1");
    connectionGroup->setMinimumWidth(282);
    serverLabel = label(connectionGroup, "Label4", "Ser&ver:");
    serverEdit = edit(connectionGroup, "Edit4", 150);
    portLabel = label(connectionGroup, "Label5", "P&ort:");
    portLabel->hide();                             // the port edit is shown without its label
    portEdit = edit(connectionGroup, "Edit6", 42); // wide enough for a five-digit port
    databaseLabel = label(connectionGroup, "Label8", "&Database name:");
    databaseEdit = edit(connectionGroup, "Edit8", 86);
    userLabel = label(connectionGroup, "Label6", "&Username:");
    userEdit = edit(connectionGroup, "Edit5", 95);
    passwordLabel = label(connectionGroup, "Label7", "Pass&word:");
    passwordEdit = edit(connectionGroup, "Edit7", 95);
    passwordEdit->setEchoMode(QLineEdit::Password);
    for (auto [l, e] : {std::pair{serverLabel, serverEdit},
                        {portLabel, portEdit},
                        {databaseLabel, databaseEdit},
                        {userLabel, userEdit},
                        {passwordLabel, passwordEdit}})
        l->setBuddy(e);
    passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    auto* connection = new QVBoxLayout(connectionGroup);
    connection->setContentsMargins(3, 2, 3, 3);
    connection->setSpacing(2);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(serverLabel);
    serverRow->addWidget(serverEdit);
    serverRow->addStretch(1);
    serverRow->addWidget(portLabel);
    serverRow->addWidget(portEdit);
    connection->addLayout(serverRow);
    auto* accountRows = new QGridLayout;
    accountRows->setHorizontalSpacing(6);
    accountRows->setVerticalSpacing(2);
    accountRows->addWidget(databaseLabel, 0, 0);
    accountRows->addWidget(userLabel, 0, 2);
    accountRows->addWidget(userEdit, 0, 3);
    accountRows->addWidget(databaseEdit, 1, 0);
    accountRows->addWidget(passwordLabel, 1, 2);
    accountRows->addWidget(passwordEdit, 1, 3);
    UseTls = checkBox(connectionGroup, "UseTls", "Use T&LS");
    auto* caFileLabel = label(connectionGroup, "CaFileLabel", "CA &file:");
    // The CA file and the options button take the width of the edits above them.
    CaFile = edit(connectionGroup, "CaFile", 73);
    caFileLabel->setBuddy(CaFile);
    CaFile->setToolTip(
        QStringLiteral("With \"Use TLS\": the CA that must have signed the server's certificate"));
    connect(UseTls, &QCheckBox::toggled, CaFile, &QWidget::setEnabled);
    ConnectionOptions = named(new QToolButton(connectionGroup), "ConnectionOptions", 20);
    ConnectionOptions->setText(QStringLiteral("..."));
    ConnectionOptions->setToolTip(
        QStringLiteral("Connection options: verification against the system's CAs, the server's public key, "
                       "the timeout"));
    connect(ConnectionOptions, &QToolButton::clicked, this,
            [this] { editConnectionOptions(this, emsProtection); });
    accountRows->addWidget(UseTls, 2, 0);
    accountRows->addWidget(caFileLabel, 2, 2);
    auto* caFileRow = new QHBoxLayout;
    caFileRow->setSpacing(2);
    caFileRow->addWidget(CaFile, 1);
    caFileRow->addWidget(ConnectionOptions);
    accountRows->addLayout(caFileRow, 2, 3);
    accountRows->setColumnStretch(1, 1);
    connection->addLayout(accountRows);

    const ems::ConnectionGroup remembered = loadConnectionGroup();
    serverEdit->setText(remembered.server);
    portEdit->setText(remembered.port);
    userEdit->setText(remembered.user);
    passwordEdit->setText(remembered.password);
    databaseEdit->setText(remembered.database);
    emsProtection = remembered.protection;
    UseTls->setChecked(emsProtection.useTls);
    CaFile->setText(emsProtection.caFile);
    CaFile->setEnabled(emsProtection.useTls);

    connectRegisterBox = checkBox(statusPanel, "CheckBox1", "Connect Ris&k/Control");
    connectEmsBox = checkBox(statusPanel, "CheckBox2", "Connect &eMS database");
    includePersonsBox = checkBox(statusPanel, "CheckBox3", "Include perso&ns");
    prepareButton = button(statusPanel, "Button2", "Prepare Arac&hne data", 137, 25);
    connect(connectRegisterBox, &QCheckBox::clicked, this, &TMainForm::CheckBox1Click);
    connect(connectEmsBox, &QCheckBox::clicked, this, &TMainForm::CheckBox2Click);
    connect(includePersonsBox, &QCheckBox::clicked, this, &TMainForm::CheckBox3Click);
    connect(prepareButton, &QPushButton::clicked, this, &TMainForm::Button2Click);
    auto* switches = new QVBoxLayout;
    switches->setSpacing(0);
    switches->addWidget(connectRegisterBox);
    switches->addWidget(connectEmsBox);
    switches->addWidget(includePersonsBox);
    switches->addStretch(1);
    switches->addWidget(prepareButton);

    auto* row = new QHBoxLayout(statusPanel);
    row->setContentsMargins(19, 5, 8, 6);
    row->setSpacing(6);
    row->addWidget(FStatus, 0, Qt::AlignTop);
    row->addSpacing(8);
    row->addWidget(connectionGroup);
    row->addLayout(switches);
    row->addStretch(1);
}

void TMainForm::buildPreparationPage() {
    preparationPage = page("TabSheet2");
    pages->addTab(preparationPage, QStringLiteral("Arachne data preparation"));
    preparationPanel = panel(preparationPage, "Panel1", 65);
    preparationPage->layout()->addWidget(preparationPanel);

    authorLabel = label(preparationPanel, "Label1", "Author e-&mail:");
    authorEdit = edit(preparationPanel, "Edit1", 121);
    countryLabel = label(preparationPanel, "Label2", "&Country code");
    countryEdit = edit(preparationPanel, "Edit2", 26);
    currencyLabel = label(preparationPanel, "Label3", "Currenc&y");
    currencyEdit = edit(preparationPanel, "Edit3", 41);
    for (auto [l, e] :
         {std::pair{authorLabel, authorEdit}, {countryLabel, countryEdit}, {currencyLabel, currencyEdit}})
        l->setBuddy(e);
    importButton = button(preparationPanel, "Button3", "&Import data from XML file", 145, 25);
    exportButton = button(preparationPanel, "Button1", "E&xport to XML file", 121, 25);
    connect(importButton, &QPushButton::clicked, this, &TMainForm::Button3Click);
    connect(exportButton, &QPushButton::clicked, this, &TMainForm::Button1Click);
    // The header fields as last typed; each change is remembered at once.
    const HeaderFields header = loadHeaderFields();
    authorEdit->setText(header.author);
    countryEdit->setText(header.country);
    currencyEdit->setText(header.currency);
    for (QLineEdit* e : {authorEdit, countryEdit, currencyEdit})
        connect(e, &QLineEdit::textChanged, this, [this] {
            saveHeaderFields({authorEdit->text(), countryEdit->text(), currencyEdit->text()});
        });
    auto* fields = new QHBoxLayout;
    fields->setSpacing(5);
    for (QWidget* w : std::initializer_list<QWidget*>{authorLabel, authorEdit, countryLabel, countryEdit,
                                                      currencyLabel, currencyEdit})
        fields->addWidget(w);
    fields->addSpacing(24);
    fields->addWidget(importButton);
    fields->addSpacing(12);
    fields->addWidget(exportButton);
    fields->addStretch(1);
    auto* panelLayout = new QVBoxLayout(preparationPanel);
    panelLayout->setContentsMargins(8, 3, 8, 3);
    panelLayout->addLayout(fields);
    panelLayout->addStretch(1);

    // The pages below take all the room the window gives them.
    tablePages = new QTabWidget(preparationPage);
    tablePages->setObjectName(QStringLiteral("PageControl2"));
    preparationPage->layout()->addWidget(tablePages);
    static_cast<QVBoxLayout*>(preparationPage->layout())->setStretchFactor(tablePages, 1);
    struct Tab {
        QWidget* TMainForm::*page;
        const char* name;
        const char* caption;
    };
    for (const Tab& t : {Tab{&TMainForm::headerPage, "TabSheet4", "Header"},
                         Tab{&TMainForm::partnersPage, "TabSheet5", "Project partners"},
                         Tab{&TMainForm::projectTypesPage, "TabSheet6", "Project types"},
                         Tab{&TMainForm::Entities, "Entities", "Entities"},
                         Tab{&TMainForm::personsPage, "TabSheet3", "Persons and roles"},
                         Tab{&TMainForm::expensesPage, "TabSheet7", "Expenses"}}) {
        this->*t.page = page(t.name);
        tablePages->addTab(this->*t.page, QLatin1String(t.caption));
    }
}

void TMainForm::buildMenu() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    auto action = [this](QMenu* menu, const char* name, const char* caption, void (TMainForm::*handler)()) {
        QAction* a =
            menu ? menu->addAction(QLatin1String(caption)) : menuBar()->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    Program1 = menuBar()->addMenu(QStringLiteral("&Program"));
    Program1->setObjectName(QStringLiteral("Program1"));
    RegisterSettings1 =
        action(Program1, "RegisterSettings1", "&Register settings...", &TMainForm::RegisterSettings1Click);
    ArachneNamespace1 =
        action(Program1, "ArachneNamespace1", "Arachne &namespace...", &TMainForm::ArachneNamespace1Click);
    Check1 = action(Program1, "Check1", "&Check", &TMainForm::Check1Click);
    CompareWithFile1 =
        action(Program1, "CompareWithFile1", "Compare with a &file...", &TMainForm::CompareWithFile1Click);
    LastExportChanges1 = action(Program1, "LastExportChanges1", "Changes since the last &export",
                                &TMainForm::LastExportChanges1Click);
    Program1->addSeparator();
    Exit1 = action(Program1, "Exit1", "E&xit", &TMainForm::Exit1Click);
    Tables1 = menuBar()->addMenu(QStringLiteral("&Tables"));
    Tables1->setObjectName(QStringLiteral("Tables1"));
    Risks1 = action(Tables1, "Risks1", "&Risks", &TMainForm::Risks1Click);
    Controls1 = action(Tables1, "Controls1", "&Controls", &TMainForm::Controls1Click);
    Involvements1 = action(Tables1, "Involvements1", "&Involvements", &TMainForm::Involvements1Click);
    About1 = action(nullptr, "About1", "&About", &TMainForm::About1Click);
}

// The "Risks" page: its tests run when it is shown after a preparation or an import, and on request; a
// double click on a finding focuses its record on the preparation page.
void TMainForm::buildRisksPage() {
    risksPage = new risk::RisksPage(*data_, *work_, pages);
    pages->addTab(risksPage, QStringLiteral("Risks"));
    risksPage->focusRecord = [this](const QString& table, int row) {
        focusStagingRow(*this, *data_, table, row);
    };
    connect(risksPage->runButton, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { risksPage->runTests(risksPage->source()); }); });
    connect(risksPage->saveButton, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { risksPage->saveReport(); }); });
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (pages->widget(index) != risksPage || !risksPage->isStale()) return;
        QTimer::singleShot(0, this, [this] {
            if (pages->currentWidget() == risksPage && risksPage->isStale() && !work_->isBusy())
                guarded(this, [this] { risksPage->runTests(risksPage->source()); });
        });
    });
}

void TMainForm::bindData(TVantrelData& dataModule) {
    Q_ASSERT(!data_);
    data_ = &dataModule;
    for (GridPlace& place : gridTable(dataModule, source())) {
        auto* g = new grid::DataGrid(place.declaration, this->*place.page);
        g->setObjectName(QLatin1String(place.name));
        if (place.detailTitle) g->detailGrid()->setWindowTitle(QLatin1String(place.detailTitle));
        connect(g, &grid::DataGrid::errorOccurred, this,
                [this](const QString& message) { reportError(this, message); });
        (this->*place.page)->layout()->addWidget(g);
        grids_.push_back(g);
    }
    buildRisksPage();
    findingsPane = new FindingsPane(*this, dataModule);
    addDockWidget(Qt::BottomDockWidgetArea, findingsPane);
    findingsPane->hide();
    changesPane = new ChangesPane(*this, dataModule);
    addDockWidget(Qt::BottomDockWidgetArea, changesPane);
    changesPane->hide();
    buildStatusBar();
    showConnectedBoxes();
    watchEdits();
    // Preparing needs the eMS projects; exporting needs a header row, prepared or imported.
    connect(&source().emsProject, &Dataset::stateChanged, this, &TMainForm::updateActions);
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
        auto edited = [this] {
            edited_ = true;
            showEditedCount();
        };
        connect(table, &Dataset::dataChanged, this, edited);
        connect(table, &Dataset::rowsInserted, this, edited);
        connect(table, &Dataset::rowsRemoved, this, edited);
        connect(table, &Dataset::modelReset, this, &TMainForm::showEditedCount);
    }
    showEditedCount();
}

void TMainForm::updateActions() {
    if (work_ && work_->isBusy()) return; // everything that starts work waits for the running work
    const bool connected = data_ && source().emsProject.isOpen();
    prepareButton->setEnabled(connected);
    prepareButton->setToolTip(connected
                                  ? QStringLiteral("Fill the tables of \"Arachne data preparation\" from the "
                                                   "eMS projects of the ticked statuses")
                                  : QStringLiteral("Connect the eMS database first: fill in the connection "
                                                   "and tick \"Connect eMS database\"."));
    const bool prepared = data_ && data_->AHead.isOpen() && data_->AHead.recordCount() > 0;
    exportButton->setEnabled(prepared);
    exportButton->setToolTip(prepared
                                 ? QStringLiteral("Write the tables below as an Arachne XML file")
                                 : QStringLiteral("Nothing to export yet: prepare Arachne data on the first "
                                                  "page, or import an Arachne XML file."));
}

bool TMainForm::confirmReplacingEdits(const QString& action) {
    if (!edited_) return true;
    return ask(action + QStringLiteral(" replaces the tables, which have changes that are not exported.\n"
                                       "Replace them and lose the changes? Choose No to keep them and export "
                                       "them first."),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TMainForm::confirmExportHeader() {
    StagingTable& head = data_->AHead;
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
        const QString prepared = head.valueAt(0, head.requireField(QLatin1String(f.column))).toString();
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
        if (answer == QMessageBox::Cancel) return false;
        if (answer == QMessageBox::Yes) {
            head.setCurrentRow(0);
            head.edit();
            for (const Field& f : fields)
                head.setValue(QLatin1String(f.column), f.edit->text());
            head.post();
        }
    }
    auto text = [&](const char* column) {
        return head.valueAt(0, head.requireField(QLatin1String(column))).toString();
    };
    for (const QString& warning : headerWarnings(text("Author"), text("MS"), text("Currency")))
        if (ask(warning + QStringLiteral(" Export anyway? No goes back."),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
    return true;
}

void TMainForm::setWindows(QWidget* risks, QWidget* controls, QWidget* involvements, TAboutForm* about) {
    risks_ = risks;
    controls_ = controls;
    involvements_ = involvements;
    about_ = about;
}

grid::DataGrid* TMainForm::grid(const QString& name) const {
    for (grid::DataGrid* g : grids_)
        if (g->objectName() == name) return g;
    return nullptr;
}

ems::EmsSource& TMainForm::source() const {
    return data_->ems;
}

void TMainForm::showEvent(QShowEvent* event) {
    if (!shown_) restoreWindow(this);
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (work_->isBusy()) {
        if (!confirmCloseDuringWork()) {
            event->ignore();
            return;
        }
        closing_ = true;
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
    if (event->isAccepted()) emit closed();
}

// --- Work ------------------------------------------------------------------------------------------------

void TMainForm::inform(const QString& text, const QString& detail, const QString& details) {
    informationDetail_ = detail;
    informationDetails_ = details;
    showInformation(text);
    informationDetail_.clear();
    informationDetails_.clear();
}

void TMainForm::warnOnceOf(const QString& warning) {
    if (warning.isEmpty() || warned_.contains(warning)) return;
    warned_.insert(warning);
    inform(warning);
}

void TMainForm::informCancelled(const QString& text) {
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
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if ((w->isWindow() && w != work_->dialog()) || w == findingsPane || w == changesPane)
            w->setEnabled(enabled);
    for (QAction* a : {RegisterSettings1, ArachneNamespace1, CompareWithFile1, LastExportChanges1})
        a->setEnabled(enabled);
    if (enabled) updateActions(); // the buttons that still cannot run stay disabled
}

// A row being typed into a grid is stored before work reads the tables, as moving off it would.
void TMainForm::postPendingEdits() {
    for (StagingTable* t : data_->dataTables())
        if (t->state() == Dataset::State::Insert || t->state() == Dataset::State::Edit) t->post();
}

// Opens the closed ones of `datasets`: their rows are fetched on the worker thread, in order, and put in
// place here together; then checks the fields of `checked` there, reading no row. All or nothing: a failure
// (thrown) or a cancel (false) opens none of them.
bool TMainForm::openOnWorker(const QString& step, const std::vector<ems::EmsDataset*>& datasets,
                             const ems::EmsDataset* checked) {
    std::vector<ems::EmsDataset*> closed;
    for (ems::EmsDataset* d : datasets)
        if (!d->isOpen()) closed.push_back(d);
    if (closed.empty() && !checked) return true;
    auto fetched = work_->run(step, [&](WorkRunner::Job& job) {
        const auto interrupt = source().emcConnection.interruptWith(job.interrupt());
        std::vector<ems::EmsDataset::Fetched> rows;
        const int count = static_cast<int>(closed.size());
        for (int i = 0; i < count && job.report(i, count + 1); ++i)
            rows.push_back(closed[static_cast<size_t>(i)]->fetch());
        if (checked && job.report(count, count + 1)) checked->checkFields();
        return rows;
    });
    if (!fetched) return false;
    for (size_t i = 0; i < closed.size(); ++i)
        closed[i]->install(std::move((*fetched)[i]));
    return true;
}

// "Include persons" opens emsPersons when the eMS database is connected, whichever box is ticked first.
void TMainForm::openPersonsIfWanted() {
    if (!includePersonsBox->isChecked() || !source().emsProject.isOpen()) return;
    try {
        if (!openOnWorker(QStringLiteral("Reading the persons..."), {&source().emsPersons}))
            includePersonsBox->setChecked(false);
    } catch (...) {
        includePersonsBox->setChecked(false);
        throw;
    }
}

// The boxes show what is open, also after a failure or a cancel.
void TMainForm::showConnectedBoxes() {
    connectEmsBox->setChecked(source().emsProject.isOpen());
    connectRegisterBox->setChecked(data_->reg.DataConnection.isConnected());
    StatusConnection->setText(
        QStringLiteral("eMS: %1; register: %2")
            .arg(source().emsProject.isOpen() ? u"connected"_qs : u"not connected"_qs,
                 data_->reg.DataConnection.isConnected() ? u"connected"_qs : u"not connected"_qs));
}

// --- The status bar ----------------------------------------------------------------------------------------
// The focused grid's rows ("12 of 300 rows") and selection, the file last exported or imported, and the
// connections.

void TMainForm::buildStatusBar() {
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    StatusRows = label("StatusRows");
    StatusSelection = label("StatusSelection");
    StatusEdited = label("StatusEdited");
    StatusFile = label("StatusFile");
    StatusConnection = label("StatusConnection");
    statusBar()->addWidget(StatusRows);
    statusBar()->addWidget(StatusSelection);
    statusBar()->addPermanentWidget(StatusEdited);
    statusBar()->addPermanentWidget(StatusFile);
    statusBar()->addPermanentWidget(StatusConnection);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w; w = w->parentWidget())
            if (auto* g = qobject_cast<grid::DataGrid*>(w)) return followGrid(g);
    });
}

void TMainForm::followGrid(grid::DataGrid* g) {
    if (g != statusGrid_) {
        for (const QMetaObject::Connection& c : std::as_const(statusConnections_))
            disconnect(c);
        statusConnections_.clear();
        statusGrid_ = g;
        const auto update = [this] { showGridStatus(); };
        QAbstractItemModel* shown = g->filterModel();
        statusConnections_ = {
            connect(shown, &QAbstractItemModel::rowsInserted, this, update),
            connect(shown, &QAbstractItemModel::rowsRemoved, this, update),
            connect(shown, &QAbstractItemModel::modelReset, this, update),
            connect(shown, &QAbstractItemModel::layoutChanged, this, update),
            connect(g->view()->selectionModel(), &QItemSelectionModel::selectionChanged, this, update)};
    }
    showGridStatus();
}

void TMainForm::showGridStatus() {
    if (!statusGrid_) return;
    const int all = statusGrid_->dataset()->recordCount(), shown = statusGrid_->filterModel()->rowCount();
    StatusRows->setText(QStringLiteral("%1 of %2 rows").arg(shown).arg(all));
    const qsizetype selected = statusGrid_->selectedRows().size();
    StatusSelection->setText(selected > 1 ? QStringLiteral("%1 selected").arg(selected) : QString());
}

// The rows of the staging tables edited since they were prepared or imported (those added since included).
void TMainForm::showEditedCount() {
    int rows = 0;
    for (const StagingTable* table : data_->dataTables())
        rows += table->editedRowCount();
    StatusEdited->setText(rows == 0   ? QString()
                          : rows == 1 ? QStringLiteral("1 edited row")
                                      : QStringLiteral("%1 edited rows").arg(rows));
    StatusEdited->setToolTip(
        QStringLiteral("Rows changed since the tables were prepared or imported; the "
                       "grids tint their cells, and a row's context menu puts it back."));
}

void TMainForm::showLastFile(const QString& what, const QString& fileName) {
    StatusFile->setText(what + QFileInfo(fileName).fileName());
    StatusFile->setToolTip(QFileInfo(fileName).absoluteFilePath());
}

// A former document, which may be large, is freed on a pool thread rather than while the window waits.
void TMainForm::discardAside(exchange::XMLDocument& former) {
    auto* gone = new exchange::XMLDocument;
    gone->swap(former);
    QThreadPool::globalInstance()->start([gone] { delete gone; });
}

// --- Handlers --------------------------------------------------------------------------------------------

void TMainForm::FormShow() {
    CheckBox2Click();
}

bool TMainForm::applyStatusCondition() {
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
    auto rows = work_->run(QStringLiteral("Reading the projects..."), [&](WorkRunner::Job& job) {
        const auto interrupt = e.emcConnection.interruptWith(job.interrupt());
        return e.fetchProjects(condition);
    });
    if (!rows) return false;
    e.setStatusCondition(condition, std::move(*rows));
    return true;
}

void TMainForm::FStatusClickCheck(QListWidgetItem* item) {
    // The project list kept its previous condition: so do the ticks.
    const auto putTickBack = [&] {
        const QSignalBlocker blocker(FStatus);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    };
    guarded(this, [&] {
        try {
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
            showConnectedBoxes();
            throw;
        }
        showConnectedBoxes();
        if (outcome == reg::RegisterToggle::Opened)
            warnOnceOf(data_->reg.DataConnection.unverifiedTlsWarning());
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
            saveConnectionGroup(group);
            if (connectEmsBox->isChecked()) {
                const auto sets = e.connectedDatasets();
                if (!openOnWorker(QStringLiteral("Connecting to the eMS database..."),
                                  {sets.begin(), sets.end()}, &e.emsInvoices)) {
                    e.emcConnection.disconnect();
                    informCancelled(cancelledMessage(QStringLiteral("Connecting to the eMS database")));
                }
                openPersonsIfWanted();
                warnOnceOf(e.emcConnection.unverifiedTlsWarning());
            }
        } catch (...) {
            e.emcConnection.disconnect();
            showConnectedBoxes();
            throw;
        }
        showConnectedBoxes();
    });
}

void TMainForm::CheckBox3Click() {
    guarded(this, [&] {
        if (includePersonsBox->isChecked())
            openPersonsIfWanted();
        else
            source().setPersonsOpen(false);
    });
}

void TMainForm::Button2Click() {
    if (!confirmReplacingEdits(QStringLiteral("Preparing Arachne data"))) return;
    guarded(this, [&] {
        ems::EmsSource& e = source();
        const bool persons = includePersonsBox->isChecked();
        // eMS as it is now, read in one snapshot; the first page then shows these rows. Reading and building
        // are two pieces of work, since the datasets take the rows on this thread; the user sees one step.
        const QString step = QStringLiteral("Preparing Arachne data...");
        std::optional<ems::PreparationRead> read;
        try {
            read = work_->run(step, [&](WorkRunner::Job& job) {
                const auto interrupt = e.emcConnection.interruptWith(job.interrupt());
                job.progress().enter(QStringLiteral("Reading eMS in one snapshot..."));
                return e.readForPreparation(persons);
            });
        } catch (const Error& failure) {
            if (e.emsProject.isOpen()) throw;
            throw Error(failure.message() +
                        QStringLiteral("\nThe eMS database is not connected: fill in \"MariaDB connection\", "
                                       "tick \"Connect eMS database\", then prepare again."));
        }
        if (!read) return informCancelled(cancelledMessage(step));
        e.install(*read);
        const PrepareSources sources{
            e.emsProgramme, e.emsProject, e.AemsPartner, e.emsInvoices, persons ? &e.emsPersons : nullptr,
            &*read};
        const PrepareHeader header{authorEdit->text(), countryEdit->text(), currencyEdit->text(),
                                   QDate::currentDate()};
        auto prepared = work_->run(
            step, [&](WorkRunner::Job& job) { return buildArachneData(sources, header, job.progress()); });
        if (!prepared) return informCancelled(cancelledMessage(step));
        prepared->tables.commitTo(*data_);
        risksPage->markStale(risk::Source::Preparation);
        edited_ = false;
        // The counts under the message, the items behind "Show Details..." when there are any: a thousand
        // of a kind at most, the command line's --verbose lists them all.
        const std::vector<PrepareReportGroup> report = prepareReport(prepared->summary, 1000);
        const QString counts = prepareReportText(report, false), items = prepareReportText(report, true);
        inform(kPreparedMessage, counts, items == counts ? QString() : items);
    });
}

void TMainForm::Button1Click() {
    guarded(this, [&] {
        if (!data_->AHead.isOpen() || data_->AHead.recordCount() == 0)
            throw Error(QStringLiteral("Nothing to export yet.\nPrepare Arachne data on the first page, or "
                                       "import an Arachne XML file, then export."));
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
        if (fileName.isEmpty()) {
            showInformation(kExportCanceled);
            return;
        }
        postPendingEdits();
        // The document is written to a file beside the target as it is built, never held whole; the target
        // is replaced only at the end. A cancel before that end leaves the target and XMLDoc as they were;
        // after the export XMLDoc is empty, like the document the command line's export leaves.
        exchange::XMLDocument written;
        written.SetOptions(XMLDoc.options());
        written.SetTargetNamespace(XMLDoc.TargetNamespace());
        bool saved = false;
        try {
            saved = work_->runVoid(QStringLiteral("Exporting Arachne XML..."), [&](WorkRunner::Job& job) {
                exportArachneXml(*data_, written, fileName, job.progress(),
                                 [&job] { return job.enterFinalStep(QStringLiteral("Saving the file...")); });
            });
        } catch (const Error& e) {
            throw Error(explainedFileFailure(e.message(), fileName, false));
        }
        if (!saved) return informCancelled(kExportCanceled);
        XMLDoc.swap(written);
        discardAside(written);
        edited_ = false;
        showLastFile(QStringLiteral("Exported: "), fileName);
        saveLastExportFile(source().emcConnection.settings, fileName);
        if (changesPane->isVisible()) changesPane->compareWith(fileName, XMLDoc.TargetNamespace());
        showInformation(kExportSaved);
    });
}

void TMainForm::Button3Click() {
    if (!confirmReplacingEdits(QStringLiteral("Importing an Arachne XML file"))) return;
    guarded(this, [&] {
        const QString fileName = chooseOpenFile();
        if (fileName.isEmpty()) {
            showInformation(kImportCancelled);
            return;
        }
        // The document is loaded and the tables built aside; both take their places together.
        exchange::XMLDocument loaded;
        loaded.SetOptions(XMLDoc.options());
        loaded.SetTargetNamespace(XMLDoc.TargetNamespace());
        const int personCounter = data_->C;
        std::optional<ImportedData> imported;
        try {
            imported = work_->run(QStringLiteral("Importing Arachne XML..."), [&](WorkRunner::Job& job) {
                return loadArachneXml(personCounter, loaded, fileName, job.progress());
            });
        } catch (const Error& e) {
            throw Error(explainedFileFailure(e.message(), fileName, true));
        }
        if (!imported) return informCancelled(kImportCancelled);
        imported->commitTo(*data_);
        risksPage->markStale(risk::Source::Document);
        XMLDoc.swap(loaded);
        discardAside(loaded);
        edited_ = false;
        showLastFile(QStringLiteral("Imported: "), fileName);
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
        if (!ok) return;
        saveArachneNamespace(uri);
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
        if (!fileName.isEmpty()) showChangesSince(*changesPane, fileName, XMLDoc.TargetNamespace());
    });
}

// The file last exported from the tables of the eMS database the connection group names.
void TMainForm::LastExportChanges1Click() {
    guarded(this, [this] {
        const db::ConnectionSettings& database = source().emcConnection.settings;
        const QString fileName = lastExportFile(database);
        if (fileName.isEmpty())
            return inform(QStringLiteral("No Arachne XML file was exported for the eMS database %1 yet.")
                              .arg(emsDatabaseIdentity(database)),
                          QStringLiteral("Export to XML file first, or choose a file under Program > Compare "
                                         "with a file..."));
        if (!QFileInfo::exists(fileName))
            throw Error(
                QStringLiteral("The file last exported for the eMS database %1, %2, is no longer there.\n"
                               "Choose another file under Program > Compare with a file...")
                    .arg(emsDatabaseIdentity(database), QDir::toNativeSeparators(fileName)));
        showChangesSince(*changesPane, fileName, XMLDoc.TargetNamespace());
    });
}

void TMainForm::showWindow(QWidget* window) {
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
    if (about_) about_->exec();
}

} // namespace vantrel::app
