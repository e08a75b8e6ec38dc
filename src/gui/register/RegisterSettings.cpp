/*
 * Stores the register connection's server, port, user, database and protection in QSettings under
 * the "register" group, supplies the password, and opens or closes the register for the main
 * window's toggle. connectRegister reads the stored settings only when no connection is up. The
 * settings dialog reads them to fill its fields and writes them on OK. The typed password lives in
 * a function-local static, so every call in one run shares it until forgetRegisterPassword clears
 * it. connectRegister clears it when opening throws while the connection is still down.
 */
#include "register/RegisterSettings.h"

#include "app/ProtectionFields.h"
#include "app/WorkRunner.h"
#include "data/DataF.h"
#include "register/Register.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace vantrel::reg {

namespace {

// When this variable is set, it is used ahead of any typed password and the box, and nothing is
// remembered from it.
constexpr char kPasswordVariable[] = "VANTREL_REGISTER_PASSWORD";

// The password typed in this run; in memory only.
std::optional<QString>& typedPassword() {
    // Created on the first call and kept for the rest of the run. nullopt means nothing has been
    // typed yet, which differs from an empty password that was typed and accepted; that empty
    // password is remembered like any other.
    static std::optional<QString> password;
    return password;
}

} // namespace

RegisterServer loadRegisterServer() {
    // Each key falls back to the connection's own default. A machine that never saved settings
    // therefore gets RegisterConnection's defaults, not RegisterServer's member initialisers.
    const db::ConnectionSettings defaults = RegisterConnection::defaultSettings();
    QSettings settings;
    settings.beginGroup(QStringLiteral("register"));
    RegisterServer s;
    s.server = settings.value(QStringLiteral("server"), defaults.host).toString();
    s.port = settings.value(QStringLiteral("port"), defaults.port).toInt();
    s.user = settings.value(QStringLiteral("user"), defaults.user).toString();
    s.database = settings.value(QStringLiteral("database"), defaults.database).toString();
    s.protection = app::loadProtection(settings);
    return s;
}

// Every field is written, so a field emptied in the dialog is stored as empty and no longer falls
// back to the default when read.
void saveRegisterServer(const RegisterServer& s) {
    QSettings settings;
    settings.beginGroup(QStringLiteral("register"));
    settings.setValue(QStringLiteral("server"), s.server);
    settings.setValue(QStringLiteral("port"), s.port);
    settings.setValue(QStringLiteral("user"), s.user);
    settings.setValue(QStringLiteral("database"), s.database);
    app::saveProtection(settings, s.protection);
}

std::optional<QString> registerPassword(QWidget* parent, const RegisterServer& server) {
    // The environment is checked first on every call, ahead of the remembered password.
    if (qEnvironmentVariableIsSet(kPasswordVariable)) return qEnvironmentVariable(kPasswordVariable);
    if (typedPassword()) return typedPassword();
    QInputDialog box(parent);
    box.setObjectName(QStringLiteral("RegisterPassword"));
    box.setWindowTitle(QStringLiteral("Register database"));
    box.setLabelText(QStringLiteral("Password of %1 for the register database %2 on %3:")
                         .arg(server.user, server.database, server.server));
    box.setTextEchoMode(QLineEdit::Password);
    // On cancel nothing is remembered, so the next call opens the box again.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    typedPassword() = box.textValue();
    return typedPassword();
}

void forgetRegisterPassword() {
    typedPassword().reset();
}

RegisterToggle connectRegister(TVantrelData& data, bool ticked, QWidget* parent, app::WorkRunner* work) {
    Register& r = data.reg;
    // Unticking only calls setConnected(false). The remembered password stays in place for the
    // next tick.
    if (!ticked) {
        r.setConnected(false);
        return RegisterToggle::Closed;
    }
    // Settings and password are loaded only when no connection is up. An open connection is reused
    // with the settings it was opened with, so changes made in the dialog wait for a reconnect.
    if (!r.DataConnection.isConnected()) {
        const RegisterServer server = loadRegisterServer();
        const std::optional<QString> password = registerPassword(parent, server);
        if (!password) return RegisterToggle::NoPassword;
        db::ConnectionSettings& s = r.DataConnection.settings;
        s.host = server.server;
        s.port = static_cast<unsigned>(server.port);
        s.user = server.user;
        s.database = server.database;
        s.password = *password;
        s.setProtection(server.protection);
    }
    try {
        // Without a runner, setConnected(true) does the whole open on the calling thread, and
        // anything it throws reaches the catch below.
        if (!work) {
            r.setConnected(true);
            return RegisterToggle::Opened;
        }
        auto fetched =
            work->run(QStringLiteral("Connecting to the register..."), [&](app::WorkRunner::Job& job) {
                // The result of interruptWith is kept in a local so that it stays alive while
                // fetch runs on the job.
                const auto interrupt = r.DataConnection.interruptWith(job.interrupt());
                return r.fetch();
            });
        // An empty result from run ends the attempt: the connection is set unconnected and nothing
        // is installed.
        if (!fetched) {
            r.setConnected(false);
            return RegisterToggle::Cancelled;
        }
        // install runs after the worker finishes, so the tables open together from the fetched
        // result.
        r.install(std::move(*fetched));
    } catch (...) {
        // A refused login must not be retried with the same typed password for the rest of the run.
        if (!r.DataConnection.isConnected()) forgetRegisterPassword();
        // The original exception goes on unchanged to the caller's error guard.
        throw;
    }
    return RegisterToggle::Opened;
}

// The fields start from loadRegisterServer, so the dialog shows the defaults until something has
// been saved.
RegisterSettingsDialog::RegisterSettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RegisterSettings"));
    setWindowTitle(QStringLiteral("Register connection"));
    const RegisterServer s = loadRegisterServer();
    Server = new QLineEdit(s.server, this);
    Server->setObjectName(QStringLiteral("Server"));
    Port = new QSpinBox(this);
    Port->setObjectName(QStringLiteral("Port"));
    Port->setRange(1, 65535);
    Port->setValue(s.port);
    User = new QLineEdit(s.user, this);
    User->setObjectName(QStringLiteral("User"));
    Database = new QLineEdit(s.database, this);
    Database->setObjectName(QStringLiteral("Database"));
    UseTls = new QCheckBox(QStringLiteral("Use TLS"), this);
    UseTls->setObjectName(QStringLiteral("UseTls"));
    UseTls->setChecked(s.protection.useTls);
    CaFile = new QLineEdit(s.protection.caFile, this);
    CaFile->setObjectName(QStringLiteral("CaFile"));
    CaFile->setToolTip(
        QStringLiteral("With \"Use TLS\": the CA that must have signed the server's certificate"));
    CaFile->setEnabled(s.protection.useTls);
    // The CA file can be edited only while "Use TLS" is ticked. Its first state is set above
    // because toggled fires only on a change.
    connect(UseTls, &QCheckBox::toggled, CaFile, &QWidget::setEnabled);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Server:"), Server);
    form->addRow(QStringLiteral("Port:"), Port);
    form->addRow(QStringLiteral("Username:"), User);
    form->addRow(QStringLiteral("Database name:"), Database);
    form->addRow(QString(), UseTls);
    form->addRow(QStringLiteral("CA file:"), CaFile);
    // Gets the form, the loaded protection and the UseTls box for the further protection settings.
    // Its store call in accept completes the Protection that gets saved.
    protectionFields = std::make_unique<app::ProtectionFields>(this, form, s.protection, UseTls);
    auto* note = new QLabel(QStringLiteral("The password is taken from %1 or asked once per run; it is never "
                                           "stored. Changes apply when the register is next connected.")
                                .arg(QLatin1String(kPasswordVariable)),
                            this);
    note->setWordWrap(true);
    form->addRow(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

RegisterSettingsDialog::~RegisterSettingsDialog() = default;

// A new Protection is built from the TLS tick and the trimmed CA path, then completed by
// protectionFields. The text fields are trimmed, so " host " is stored as "host". The dialog
// closes only after the save.
void RegisterSettingsDialog::accept() {
    db::Protection protection;
    protection.useTls = UseTls->isChecked();
    protection.caFile = CaFile->text().trimmed();
    protectionFields->store(protection);
    saveRegisterServer({Server->text().trimmed(), Port->value(), User->text().trimmed(),
                        Database->text().trimmed(), protection});
    QDialog::accept();
}

// exec makes the dialog modal; any changes have already been saved by accept before it returns.
void showRegisterSettings(QWidget* parent) {
    RegisterSettingsDialog dialog(parent);
    dialog.exec();
}

} // namespace vantrel::reg
