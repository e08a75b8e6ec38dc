#pragma once
// The controls of a connection's protection beyond "Use TLS" and its CA file, shared by the main window's
// connection options and the register settings: verification against the system's CAs, the server's
// pinned public key, and the timeout. Made on the window's thread, owned by their parent widget.

#include "db/ConnectionSettings.h"

class QCheckBox;
class QSettings;
class QFormLayout;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace vantrel::app {

struct ProtectionFields {
    // Adds the controls as rows of `form`, showing `shown`. The system-CA check box is enabled while
    // `useTls` (a check box of the caller, may be null) is ticked.
    ProtectionFields(QWidget* parent, QFormLayout* form, const db::Protection& shown, QCheckBox* useTls);
    // Copies what the controls hold into `p`, leaving "Use TLS" and the CA file as they are.
    void store(db::Protection& p) const;

    QCheckBox* verifyWithSystemCas; // "VerifySystemCas"
    QLineEdit* serverPublicKey;     // "ServerPublicKey"
    QSpinBox* timeout;              // "Timeout", seconds
};

// The protection as remembered under the settings' current group (useTls, caFile, verifySystemCas,
// serverPublicKey, timeout), for the eMS connection and the register alike; a missing or zero timeout
// keeps the default.
db::Protection loadProtection(const QSettings& settings);
void saveProtection(QSettings& settings, const db::Protection& protection);

// The main window's "Connection options" dialog over the eMS connection's `protection`: true when OK
// stored the fields into it.
bool editConnectionOptions(QWidget* parent, db::Protection& protection);

} // namespace vantrel::app
