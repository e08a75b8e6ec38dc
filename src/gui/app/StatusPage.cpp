/*
 * Builds the status page of the main form: a page added to the form's page control, holding a
 * compact three-column check list of eMS statuses, the MariaDB connection group and a column of
 * switches with the prepare button. Every widget is stored in a TMainForm member, so w.pages must
 * exist before the call, and the handlers it connects to live on the form. The connection group is
 * filled from the remembered connection only after all its widgets are laid out. w.emsProtection
 * takes the remembered protection settings that the options button later edits.
 */
#include "app/StatusPage.h"

#include "app/FormControls.h"
#include "app/MainF.h"
#include "app/ProtectionFields.h"
#include "app/Settings.h"
#include "ems/StatusFilter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel::app {

namespace {

// Check boxes and texts of a check list packed closely, as in a list of short codes.
class CompactCheckListStyle : public QProxyStyle {
public:
    // A zero horizontal focus margin and a 13-pixel indicator pack the check boxes tight. The 13
    // matches the cell height the status list sets in its grid size, so each box fills its row.
    // Every other metric comes from the base style.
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

} // namespace

void buildStatusPage(TMainForm& w) {
    w.statusPage = page("TabSheet1");
    w.pages->addTab(w.statusPage, QStringLiteral("Project statuses in eMS"));
    w.statusPanel = panel(w.statusPage, "Panel2", 97);
    w.statusPage->layout()->addWidget(w.statusPanel);

    w.FStatus = named(new QListWidget(w.statusPanel), "FStatus", 318, 84);
    // Three columns of six: the items run down each column and wrap into the next. The compact style keeps
    // the longest status with its check box inside a third of the list.
    auto* compact = new CompactCheckListStyle;
    // The list owns the style, so the style goes when the list does; setStyle by itself does not
    // take ownership.
    compact->setParent(w.FStatus);
    w.FStatus->setStyle(compact);
    w.FStatus->setFlow(QListView::TopToBottom);
    w.FStatus->setWrapping(true);
    w.FStatus->setResizeMode(QListView::Adjust);
    w.FStatus->setUniformItemSizes(true);
    // The cell width is a third of the list's inside width, taken once from the width the list has
    // at this moment: a list 300 wide with a 2-pixel frame gives (300 − 4) / 3 = 98. A later
    // resize does not change the cells.
    w.FStatus->setGridSize(QSize((w.FStatus->width() - 2 * w.FStatus->frameWidth()) / 3, 13));
    // With both scroll bars off, any item beyond what the three columns hold could not be scrolled
    // to.
    w.FStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w.FStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each status as eMS stores it (the condition is built from these texts), its meaning in plain words in
    // the tooltip; the code also in the item's data.
    for (const ems::StatusItem& s : ems::statusItems) {
        auto* item = new QListWidgetItem(QLatin1String(s.text), w.FStatus);
        item->setData(Qt::UserRole, QLatin1String(s.text));
        item->setToolTip(QStringLiteral("%1 (%2)").arg(QLatin1String(s.words), QLatin1String(s.text)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(s.tickedAtStart ? Qt::Checked : Qt::Unchecked);
    }
    // This is connected after the loop, so the ticks set from tickedAtStart do not reach
    // FStatusClickCheck. From here on, itemChanged fires for each tick the user toggles.
    QObject::connect(w.FStatus, &QListWidget::itemChanged, &w, &TMainForm::FStatusClickCheck);

    // The connection group: the server row, then user and password beside the database name. Its layout
    // takes further rows below these (the group grows, the panel with it).
    w.connectionGroup =
        named(new QGroupBox(QStringLiteral("MariaDB connection"), w.statusPanel), "GroupBox1");
    w.connectionGroup->setMinimumWidth(282);
    w.serverLabel = label(w.connectionGroup, "Label4", "Ser&ver:");
    w.serverEdit = edit(w.connectionGroup, "Edit4", 150);
    w.portLabel = label(w.connectionGroup, "Label5", "P&ort:");
    w.portLabel->hide();                               // the port edit is shown without its label
    w.portEdit = edit(w.connectionGroup, "Edit6", 42); // wide enough for a five-digit port
    w.databaseLabel = label(w.connectionGroup, "Label8", "&Database name:");
    w.databaseEdit = edit(w.connectionGroup, "Edit8", 86);
    w.userLabel = label(w.connectionGroup, "Label6", "&Username:");
    w.userEdit = edit(w.connectionGroup, "Edit5", 95);
    w.passwordLabel = label(w.connectionGroup, "Label7", "Pass&word:");
    w.passwordEdit = edit(w.connectionGroup, "Edit7", 95);
    w.passwordEdit->setEchoMode(QLineEdit::Password);
    for (auto [l, e] : {std::pair{w.serverLabel, w.serverEdit},
                        {w.portLabel, w.portEdit},
                        {w.databaseLabel, w.databaseEdit},
                        {w.userLabel, w.userEdit},
                        {w.passwordLabel, w.passwordEdit}})
        l->setBuddy(e);
    w.passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    auto* connection = new QVBoxLayout(w.connectionGroup);
    connection->setContentsMargins(3, 2, 3, 3);
    connection->setSpacing(2);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(w.serverLabel);
    serverRow->addWidget(w.serverEdit);
    serverRow->addStretch(1);
    serverRow->addWidget(w.portLabel);
    serverRow->addWidget(w.portEdit);
    connection->addLayout(serverRow);
    // The database label and edit share column 0, label above edit. Column 1 is an empty gap that
    // takes the spare width (see setColumnStretch below), pushing the user and password labels in
    // column 2 and their edits in column 3 to the right.
    auto* accountRows = new QGridLayout;
    accountRows->setHorizontalSpacing(6);
    accountRows->setVerticalSpacing(2);
    accountRows->addWidget(w.databaseLabel, 0, 0);
    accountRows->addWidget(w.userLabel, 0, 2);
    accountRows->addWidget(w.userEdit, 0, 3);
    accountRows->addWidget(w.databaseEdit, 1, 0);
    accountRows->addWidget(w.passwordLabel, 1, 2);
    accountRows->addWidget(w.passwordEdit, 1, 3);
    w.UseTls = checkBox(w.connectionGroup, "UseTls", "Use T&LS");
    auto* caFileLabel = label(w.connectionGroup, "CaFileLabel", "CA &file:");
    // The CA file and the options button take the width of the edits above them.
    w.CaFile = edit(w.connectionGroup, "CaFile", 73);
    caFileLabel->setBuddy(w.CaFile);
    w.CaFile->setToolTip(
        QStringLiteral("With \"Use TLS\": the CA that must have signed the server's certificate"));
    // The CA edit is enabled only while TLS is ticked. The signal covers user changes, and the
    // explicit setEnabled after loading covers the start, where setChecked emits nothing if the
    // box already has that state.
    QObject::connect(w.UseTls, &QCheckBox::toggled, w.CaFile, &QWidget::setEnabled);
    w.ConnectionOptions = named(new QToolButton(w.connectionGroup), "ConnectionOptions", 20);
    w.ConnectionOptions->setText(QStringLiteral("..."));
    w.ConnectionOptions->setToolTip(
        QStringLiteral("Connection options: verification against the system's CAs, the server's public key, "
                       "the timeout"));
    // The lambda reads w.emsProtection when clicked, not when connected, so it sees the settings
    // loaded below and any change made since.
    QObject::connect(w.ConnectionOptions, &QToolButton::clicked, &w,
                     [&w] { editConnectionOptions(&w, w.emsProtection); });
    accountRows->addWidget(w.UseTls, 2, 0);
    accountRows->addWidget(caFileLabel, 2, 2);
    auto* caFileRow = new QHBoxLayout;
    caFileRow->setSpacing(2);
    caFileRow->addWidget(w.CaFile, 1);
    caFileRow->addWidget(w.ConnectionOptions);
    accountRows->addLayout(caFileRow, 2, 3);
    accountRows->setColumnStretch(1, 1);
    connection->addLayout(accountRows);

    // The edits show the remembered connection. The protection settings are kept whole in
    // w.emsProtection, with the TLS box and the CA edit mirroring only two of its fields.
    const ems::ConnectionGroup remembered = loadConnectionGroup();
    w.serverEdit->setText(remembered.server);
    w.portEdit->setText(remembered.port);
    w.userEdit->setText(remembered.user);
    w.passwordEdit->setText(remembered.password);
    w.databaseEdit->setText(remembered.database);
    w.emsProtection = remembered.protection;
    w.UseTls->setChecked(w.emsProtection.useTls);
    w.CaFile->setText(w.emsProtection.caFile);
    w.CaFile->setEnabled(w.emsProtection.useTls);

    w.connectRegisterBox = checkBox(w.statusPanel, "CheckBox1", "Connect Ris&k/Control");
    w.connectEmsBox = checkBox(w.statusPanel, "CheckBox2", "Connect &eMS database");
    w.includePersonsBox = checkBox(w.statusPanel, "CheckBox3", "Include perso&ns");
    w.prepareButton = button(w.statusPanel, "Button2", "Prepare Arac&hne data", 137, 25);
    // Unlike toggled, clicked is not emitted by setChecked, so setting these boxes from code does
    // not run the handlers.
    QObject::connect(w.connectRegisterBox, &QCheckBox::clicked, &w, &TMainForm::CheckBox1Click);
    QObject::connect(w.connectEmsBox, &QCheckBox::clicked, &w, &TMainForm::CheckBox2Click);
    QObject::connect(w.includePersonsBox, &QCheckBox::clicked, &w, &TMainForm::CheckBox3Click);
    QObject::connect(w.prepareButton, &QPushButton::clicked, &w, &TMainForm::Button2Click);
    auto* switches = new QVBoxLayout;
    switches->setSpacing(0);
    switches->addWidget(w.connectRegisterBox);
    switches->addWidget(w.connectEmsBox);
    switches->addWidget(w.includePersonsBox);
    // The stretch pushes the prepare button down to the bottom of the switches column.
    switches->addStretch(1);
    switches->addWidget(w.prepareButton);

    auto* row = new QHBoxLayout(w.statusPanel);
    row->setContentsMargins(19, 5, 8, 6);
    row->setSpacing(6);
    // AlignTop keeps the list at its own height at the top of the panel, and the final stretch
    // keeps all three parts to the left.
    row->addWidget(w.FStatus, 0, Qt::AlignTop);
    row->addSpacing(8);
    row->addWidget(w.connectionGroup);
    row->addLayout(switches);
    row->addStretch(1);
}

} // namespace vantrel::app
