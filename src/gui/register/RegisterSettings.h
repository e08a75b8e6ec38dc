#pragma once
// Where the register database is and how the window side reaches it, and the "Connect Risk/Control"
// toggle of the main window.
//
// Server, port, user, database and the TLS choice are preferences in QSettings (under the application's
// organisation and name), edited in the register settings dialog:
//
//   register/server, register/port, register/user, register/database, register/useTls, register/caFile,
//   register/verifySystemCas, register/serverPublicKey, register/timeout
//
// defaulting to the local machine, port 3306, user "vantrel", database "vantrel", TLS when the server
// offers it. "Use TLS" requires TLS; a CA file given with it also verifies the server's certificate. The
// password is never stored: it comes from VANTREL_REGISTER_PASSWORD or, when that is unset, is asked once per
// run in a password box and kept in memory only; a connection that fails makes it be asked again.

#include "db/ConnectionSettings.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace vantrel {
class TVantrelData;
}
namespace vantrel::app {
class WorkRunner;
struct ProtectionFields;
} // namespace vantrel::app

namespace vantrel::reg {

struct RegisterServer {
    QString server;
    int port = 3306;
    QString user;
    QString database;
    db::Protection protection;
};

// The remembered settings, with the defaults for those never saved.
RegisterServer loadRegisterServer();
void saveRegisterServer(const RegisterServer& server);

// The password for `server`: VANTREL_REGISTER_PASSWORD when set; else the one typed earlier in this run;
// else asked in a password box (object name "RegisterPassword"). nullopt when the box is cancelled.
std::optional<QString> registerPassword(QWidget* parent, const RegisterServer& server);
// Drops the password typed in this run, so that the next connection asks again.
void forgetRegisterPassword();

// What connectRegister did.
enum class RegisterToggle { Opened, Closed, NoPassword, Cancelled };

// The main window's "Connect Risk/Control" toggle (CheckBox1Click). Ticked: takes the settings and the
// password (asking for it when needed; a cancelled box opens nothing) and opens the register tables in
// order; a failure is thrown, for the window's error guard to show. With `work`, connecting and reading
// run on its worker thread and the tables open together afterwards; a cancel there opens nothing and
// ends the connection. Cleared: closes the tables and ends the connection.
RegisterToggle connectRegister(TVantrelData& data, bool ticked, QWidget* parent,
                               app::WorkRunner* work = nullptr);

// The settings dialog: server, port, user, database, "Use TLS", the CA file and the further protection
// (system CAs, pinned key, timeout); OK stores them. Changes take effect at the next connection.
class RegisterSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit RegisterSettingsDialog(QWidget* parent = nullptr);
    ~RegisterSettingsDialog() override;

    void accept() override; // stores the fields, then closes

    QLineEdit* Server;
    QSpinBox* Port;
    QLineEdit* User;
    QLineEdit* Database;
    QCheckBox* UseTls;
    QLineEdit* CaFile;
    std::unique_ptr<app::ProtectionFields> protectionFields; // system CAs, pinned key, timeout
};

// Shows the settings dialog, modal.
void showRegisterSettings(QWidget* parent);

} // namespace vantrel::reg
