/*
 * Builds and persists the protection options other than TLS itself and its CA file. A constructor
 * adds three rows to a caller's form, and store() copies them back into a db::Protection. Load and
 * save use whatever QSettings group the caller has begun. A modal dialog combines the two. The
 * controls are parented to the given widget, and the struct only holds pointers to them; store()
 * is meant to run only when the user accepts, so the shown Protection is otherwise left untouched.
 */
#include "app/ProtectionFields.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace vantrel::app {

ProtectionFields::ProtectionFields(QWidget* parent, QFormLayout* form, const db::Protection& shown,
                                   QCheckBox* useTls) {
    verifyWithSystemCas =
        new QCheckBox(QStringLiteral("&Verify the server against the system's CAs"), parent);
    verifyWithSystemCas->setObjectName(QStringLiteral("VerifySystemCas"));
    verifyWithSystemCas->setToolTip(
        QStringLiteral("With \"Use TLS\" and no CA file: the server's certificate "
                       "must be signed by a CA the system trusts"));
    verifyWithSystemCas->setChecked(shown.verifyWithSystemCas);
    serverPublicKey = new QLineEdit(shown.serverPublicKeyFile, parent);
    serverPublicKey->setObjectName(QStringLiteral("ServerPublicKey"));
    serverPublicKey->setToolTip(
        QStringLiteral("A PEM file with the server's RSA public key: a login that must "
                       "send the password encrypts it with this key"));
    timeout = new QSpinBox(parent);
    timeout->setObjectName(QStringLiteral("Timeout"));
    // setValue comes after setRange, so the shown value is clamped into 1..3600; a stored 7200,
    // for example, appears as 3600 and is stored back as such.
    timeout->setRange(1, 3600);
    timeout->setSuffix(QStringLiteral(" s"));
    timeout->setValue(static_cast<int>(shown.timeoutSeconds));
    // The empty label puts the check box in the field column, in line with the other controls.
    form->addRow(QString(), verifyWithSystemCas);
    form->addRow(QStringLiteral("Server public &key:"), serverPublicKey);
    form->addRow(QStringLiteral("&Timeout:"), timeout);
    // Without a TLS box, as in the options dialog, the system-CA box stays enabled; with one, it
    // follows the box's state now and on every toggle.
    if (useTls) {
        verifyWithSystemCas->setEnabled(useTls->isChecked());
        QObject::connect(useTls, &QCheckBox::toggled, verifyWithSystemCas, &QWidget::setEnabled);
    }
}

void ProtectionFields::store(db::Protection& p) const {
    p.verifyWithSystemCas = verifyWithSystemCas->isChecked();
    // The key file path is trimmed, so spaces typed around it are not kept as part of the name.
    p.serverPublicKeyFile = serverPublicKey->text().trimmed();
    p.timeoutSeconds = static_cast<unsigned>(timeout->value());
}

db::Protection loadProtection(const QSettings& settings) {
    db::Protection p;
    // Keys with no stored value read as false or empty; only the timeout keeps the struct's
    // default.
    p.useTls = settings.value(QStringLiteral("useTls"), false).toBool();
    p.caFile = settings.value(QStringLiteral("caFile")).toString();
    p.verifyWithSystemCas = settings.value(QStringLiteral("verifySystemCas"), false).toBool();
    p.serverPublicKeyFile = settings.value(QStringLiteral("serverPublicKey")).toString();
    // toUInt gives 0 for a missing or non-numeric value, so only a positive stored timeout
    // replaces the default.
    if (const unsigned timeout = settings.value(QStringLiteral("timeout")).toUInt(); timeout > 0)
        p.timeoutSeconds = timeout;
    return p;
}

void saveProtection(QSettings& settings, const db::Protection& p) {
    settings.setValue(QStringLiteral("useTls"), p.useTls);
    settings.setValue(QStringLiteral("caFile"), p.caFile);
    settings.setValue(QStringLiteral("verifySystemCas"), p.verifyWithSystemCas);
    settings.setValue(QStringLiteral("serverPublicKey"), p.serverPublicKeyFile);
    // Written as unsigned, and read back by loadProtection with toUInt.
    settings.setValue(QStringLiteral("timeout"), p.timeoutSeconds);
}

bool editConnectionOptions(QWidget* parent, db::Protection& protection) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ConnectionOptions"));
    dialog.setWindowTitle(QStringLiteral("Connection options"));
    auto* form = new QFormLayout(&dialog);
    // fields can be const because store() is const; its controls are children of the dialog and go
    // with it when the function returns.
    const ProtectionFields fields(&dialog, form, protection, nullptr);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // On cancel or close, protection stays as passed in; store() runs only after acceptance, while
    // the dialog's controls still exist.
    if (dialog.exec() != QDialog::Accepted) return false;
    fields.store(protection);
    return true;
}

} // namespace vantrel::app
