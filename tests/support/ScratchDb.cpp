/*
 * Gives each test its own database on the test server by piping SQL text to the mariadb
 * command-line client over the server's socket. The constructor drops and recreates the named
 * database, then loads the schema file through run(); the destructor drops it again. settings()
 * hands code under test the same server settings, aimed at the scratch name.
 */
#include "ScratchDb.h"

#include "TestDb.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace vantrel::test {

void runSql(const QString& sql, const QString& database) {
    const db::ConnectionSettings server = testServer(database);
    QStringList args{QStringLiteral("--no-defaults"),
                     QStringLiteral("--protocol=socket"),
                     QStringLiteral("-S"),
                     server.socket,
                     QStringLiteral("-u"),
                     server.user};
    // With no database named, the client selects none, which the CREATE and DROP statements need
    // because the database may not exist yet.
    if (!database.isEmpty()) args << database;
    QProcess client;
    client.start(QStringLiteral("mariadb"), args);
    if (!client.waitForStarted()) throw std::runtime_error("cannot start the mariadb client");
    client.write(sql.toUtf8());
    // Closing stdin ends the client's input; otherwise it would keep waiting for statements and
    // never exit.
    client.closeWriteChannel();
    client.waitForFinished(120000);
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        throw std::runtime_error("SQL failed: " + client.readAllStandardError().toStdString());
}

ScratchDb::ScratchDb(const QString& name) : name_(name) {
    runSql(QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1` CHARACTER SET utf8mb4 "
                          "COLLATE utf8mb4_unicode_ci;")
               .arg(name_));
    QFile schema(QStringLiteral(VANTREL_SOURCE_DIR "/sql/ems/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read sql/ems/schema.sql");
    run(QString::fromUtf8(schema.readAll()));
}

ScratchDb::~ScratchDb() {
    // A destructor must not throw, so a failed drop is ignored and the database stays behind.
    try {
        runSql(QStringLiteral("DROP DATABASE IF EXISTS `%1`;").arg(name_));
    } catch (...) {
    }
}

void ScratchDb::run(const QString& sql) const {
    runSql(sql, name_);
}

db::ConnectionSettings ScratchDb::settings() const {
    return testServer(name_);
}

} // namespace vantrel::test
