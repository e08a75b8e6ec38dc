// The register's settings and password on the real test server, as a user with a password of its own: the
// password box asks once per run and again after a refused login, a cancelled box opens nothing, the
// settings dialog stores server, port, user and database, and no password reaches the settings file or
// an error message.

#include "Error.h"
#include "data/DataF.h"
#include "db/Connection.h"
#include "register/RegisterSettings.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QInputDialog>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace vantrel;
using namespace vantrel::reg;

namespace {

const QString kUser = QStringLiteral("register_pw_test");
const QString kPassword = QStringLiteral("Rg7-kept-in-memory-only");
const QString kWrong = QStringLiteral("Rg7-wrong-guess");

} // namespace

class TestRegisterSettings : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TVantrelData> data;
    db::Connection admin;
    QStringList asked; // the password box's texts, one per time it was shown

    // Answers the next password box with `answer` (nullopt: cancels it) while `action` runs.
    void whileAnswering(std::optional<QString> answer, const std::function<void()>& action) {
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QInputDialog*>(w);
                if (!box || !box->isVisible() || box->objectName() != QStringLiteral("RegisterPassword"))
                    continue;
                poll.stop();
                asked.append(box->labelText());
                QCOMPARE(box->textEchoMode(), QLineEdit::Password);
                if (answer) {
                    box->setTextValue(*answer);
                    box->accept();
                } else {
                    box->reject();
                }
            }
        });
        poll.start();
        action();
    }
    QString connectError(std::optional<QString> answer) {
        QString message;
        whileAnswering(answer, [&] {
            try {
                connectRegister(*data, true, nullptr);
            } catch (const Error& e) {
                message = e.message();
            }
        });
        return message;
    }
    bool anyTableOpen() {
        for (RegisterTable* t : data->reg.tables())
            if (t->isOpen()) return true;
        return false;
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_register_settings"));
        QSettings().clear();
        qunsetenv("VANTREL_REGISTER_PASSWORD");

        admin.open(test::testServer(QString()));
        admin.execute(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(kUser));
        admin.execute(
            QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(kUser, kPassword));
        admin.execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON vantrel.* TO '%1'@'127.0.0.1'")
                          .arg(kUser));
        data = std::make_unique<TVantrelData>();
    }

    void cleanupTestCase() {
        data.reset();
        admin.execute(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(kUser));
        QSettings().clear();
    }

    void defaultsAreTheLocalRegister() {
        const RegisterServer s = loadRegisterServer();
        QCOMPARE(s.server, QStringLiteral("localhost"));
        QCOMPARE(s.port, 3306);
        QCOMPARE(s.user, QStringLiteral("vantrel"));
        QCOMPARE(s.database, QStringLiteral("vantrel"));
    }

    void settingsDialogStoresTheServer() {
        const db::ConnectionSettings tcp = test::testServerTcp(QStringLiteral("vantrel"));
        RegisterSettingsDialog dialog;
        QCOMPARE(dialog.Server->text(), QStringLiteral("localhost")); // shows what is stored
        dialog.Server->setText(tcp.host);
        dialog.Port->setValue(static_cast<int>(tcp.port));
        dialog.User->setText(kUser);
        dialog.Database->setText(QStringLiteral("vantrel"));
        dialog.accept();
        const RegisterServer s = loadRegisterServer();
        QCOMPARE(s.server, tcp.host);
        QCOMPARE(s.port, static_cast<int>(tcp.port));
        QCOMPARE(s.user, kUser);

        RegisterSettingsDialog cancelled;
        cancelled.User->setText(QStringLiteral("someone else"));
        cancelled.reject();
        QCOMPARE(loadRegisterServer().user, kUser);
    }

    void passwordIsAskedOncePerRunAndAgainAfterARefusal() {
        // A cancelled box opens nothing and reports nothing.
        QCOMPARE(connectError(std::nullopt), QString());
        QCOMPARE(asked.size(), 1);
        QVERIFY(!anyTableOpen());

        // A refused login: the client's message, no table, and the typed password is not kept.
        connectRegister(*data, false, nullptr);
        const QString refused = connectError(kWrong);
        QVERIFY2(refused.contains(QStringLiteral("Access denied")), qPrintable(refused));
        QVERIFY(!refused.contains(kWrong));
        QVERIFY(!anyTableOpen());
        QCOMPARE(asked.size(), 2);

        connectRegister(*data, false, nullptr);
        QCOMPARE(connectError(kPassword), QString());
        QCOMPARE(asked.size(), 3);
        for (RegisterTable* t : data->reg.tables())
            QVERIFY(t->isOpen());
        QVERIFY(asked.last().contains(kUser));

        // Once given, the password is not asked again in this run.
        connectRegister(*data, false, nullptr);
        QVERIFY(!anyTableOpen());
        QCOMPARE(connectError(kPassword), QString());
        QCOMPARE(asked.size(), 3);
        QVERIFY(data->reg.Risks.isOpen());
    }

    void environmentPasswordIsNeverAsked() {
        connectRegister(*data, false, nullptr);
        forgetRegisterPassword();
        qputenv("VANTREL_REGISTER_PASSWORD", kPassword.toUtf8());
        QCOMPARE(connectError(kWrong), QString()); // a box would answer wrongly: none is shown
        QCOMPARE(asked.size(), 3);
        QVERIFY(data->reg.Involvement.isOpen());
        qunsetenv("VANTREL_REGISTER_PASSWORD");
    }

    // "Use TLS" with a CA file: the register session is encrypted, against a server whose certificate
    // that CA signed; against a server without TLS the connection is refused saying so.
    void useTlsWithACaFileVerifiesTheServer() {
        connectRegister(*data, false, nullptr);
        qputenv("VANTREL_REGISTER_PASSWORD", QByteArray()); // root has no password on the test servers
        const db::ConnectionSettings tls = test::tlsServer();
        RegisterSettingsDialog dialog;
        QVERIFY(!dialog.UseTls->isChecked());
        QVERIFY(!dialog.CaFile->isEnabled());
        dialog.Server->setText(tls.host);
        dialog.Port->setValue(static_cast<int>(tls.port));
        dialog.User->setText(tls.user);
        dialog.UseTls->click();
        QVERIFY(dialog.CaFile->isEnabled());
        dialog.CaFile->setText(test::tlsCa());
        dialog.accept();
        QCOMPARE(loadRegisterServer().protection.caFile, test::tlsCa());
        QCOMPARE(connectError(std::nullopt), QString());
        QVERIFY(data->reg.Risks.isOpen());
        QVERIFY(!data->reg.DataConnection.connect().tlsCipher().isEmpty());

        connectRegister(*data, false, nullptr);
        const db::ConnectionSettings plain = test::testServerTcp();
        db::Protection requireTls;
        requireTls.useTls = true;
        saveRegisterServer(
            {plain.host, static_cast<int>(plain.port), plain.user, QStringLiteral("vantrel"), requireTls});
        QCOMPARE(connectError(std::nullopt),
                 QStringLiteral("TLS is required, but the server does not offer it"));
        QVERIFY(!anyTableOpen());

        // The system's CAs (which do not hold the test CA), a pinned key and the timeout, as the dialog
        // stores them and the connection takes them.
        RegisterSettingsDialog more;
        more.Server->setText(tls.host);
        more.Port->setValue(static_cast<int>(tls.port));
        more.User->setText(tls.user);
        more.UseTls->setChecked(true);
        more.CaFile->clear();
        more.findChild<QCheckBox*>(QStringLiteral("VerifySystemCas"))->setChecked(true);
        more.findChild<QSpinBox*>(QStringLiteral("Timeout"))->setValue(9);
        more.accept();
        const db::Protection stored = loadRegisterServer().protection;
        QVERIFY(stored.verifyWithSystemCas);
        QCOMPARE(stored.timeoutSeconds, 9u);
        QVERIFY(connectError(std::nullopt)
                    .startsWith(QStringLiteral("The server's certificate does not verify: ")));
        QCOMPARE(data->reg.DataConnection.settings.timeoutSeconds, 9u);
        qunsetenv("VANTREL_REGISTER_PASSWORD");
    }

    // Runs last: after every run above, nothing under the settings folder holds a password.
    void noPasswordReachesTheSettingsFiles() {
        QSettings settings;
        settings.sync();
        QVERIFY(QFile::exists(settings.fileName()));
        QVERIFY(settings.contains(QStringLiteral("register/server")));
        int files = 0;
        QDirIterator it(QFileInfo(settings.fileName()).absolutePath(), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++files;
            for (const QString& secret : {kPassword, kWrong})
                QVERIFY2(!content.contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
        QVERIFY(files > 0);
    }
};

QTEST_MAIN(TestRegisterSettings)
#include "test_register_settings.moc"
