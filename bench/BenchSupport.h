#pragma once
// What the database benchmarks share: timing, the test server from the environment, and a synthetic
// eMS programme made with sql/ems/generate.sql.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace bench {

inline double seconds(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// An environment variable that scripts/dev-db's output gives; ends the program when it is not set.
inline QString requiredEnv(const char* name) {
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty()) {
        std::fprintf(stderr, "%s is not set: start the server with scripts/dev-db start\n", name);
        std::exit(2);
    }
    return v;
}

// A file of sql/ems, found above the program.
inline QByteArray emsSql(const QString& name) {
    for (QDir dir(QCoreApplication::applicationDirPath()); !dir.isRoot(); dir.cdUp()) {
        QFile f(dir.filePath(QStringLiteral("sql/ems/") + name));
        if (f.open(QIODevice::ReadOnly)) return f.readAll();
    }
    std::fprintf(stderr, "sql/ems/%s not found above the program\n", qPrintable(name));
    std::exit(2);
}

// Runs SQL text through the mariadb client as root over the socket; ends the program when it fails.
inline void mariadb(const QString& socket, const QByteArray& sql, const QString& database = {}) {
    QProcess p;
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("-S"), socket, QStringLiteral("-u"),
                     QStringLiteral("root")};
    if (!database.isEmpty()) args << database;
    p.start(QStringLiteral("mariadb"), args);
    p.write(sql);
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

// (Re)creates `database` holding a synthetic programme of the given size.
inline void generateProgramme(const QString& socket, const QString& database, long projects, long partners,
                              long invoices) {
    mariadb(socket, QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 CHARACTER SET utf8mb4 "
                                   "COLLATE utf8mb4_unicode_ci;")
                        .arg(database)
                        .toUtf8());
    mariadb(socket, emsSql(QStringLiteral("schema.sql")), database);
    mariadb(socket,
            QStringLiteral("SET @projects = %1, @partners = %2, @invoices = %3;\n")
                    .arg(projects)
                    .arg(partners)
                    .arg(invoices)
                    .toUtf8() +
                emsSql(QStringLiteral("generate.sql")),
            database);
}

} // namespace bench
