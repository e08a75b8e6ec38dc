// Generates synthetic eMS programmes with sql/ems/generate.sql on the test server and measures what the
// preparation does with them: opening the five datasets, walking every invoice while locating its
// project, and walking every project's partners. Times are given as ratios to a bare baseline of the
// same run (the invoice statement read and summed straight from the database layer); two sizes show
// that the cost per invoice stays flat.
//
//   bench_generate_ems [INVOICES]     (default 1000000; needs VANTREL_TEST_DB_SOCKET and _PORT, as
//                                      scripts/dev-db start prints them)

#include "db/Connection.h"
#include "ems/EmsSchema.h"
#include "ems/EmsSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <functional>

using namespace vantrel;

namespace {

const QString database = QStringLiteral("ems_bench");

QString env(const char* name) {
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty()) {
        std::fprintf(stderr, "%s is not set: start the server with scripts/dev-db start\n", name);
        std::exit(2);
    }
    return v;
}

QString sqlDir() {
    for (QDir dir(QCoreApplication::applicationDirPath()); !dir.isRoot(); dir.cdUp())
        if (QFile::exists(dir.filePath(QStringLiteral("sql/ems/generate.sql"))))
            return dir.filePath(QStringLiteral("sql/ems"));
    std::fprintf(stderr, "sql/ems/generate.sql not found above the program\n");
    std::exit(2);
}

double seconds(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

void mariadb(const QString& socket, const QByteArray& input, const QString& db = QString()) {
    QProcess p;
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("-S"), socket, QStringLiteral("-u"),
                     QStringLiteral("root")};
    if (!db.isEmpty()) args << db;
    p.start(QStringLiteral("mariadb"), args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::exit(2);
    return f.readAll();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString socket = env("VANTREL_TEST_DB_SOCKET");
    const QString port = env("VANTREL_TEST_DB_PORT");
    const long invoices = argc > 1 ? std::atol(argv[1]) : 1000000;
    const QString sql = sqlDir();

    std::printf("%10s %10s %10s %12s %12s %12s %14s\n", "invoices", "generate", "baseline", "open/base",
                "walk/base", "partners/base", "walk us/inv");
    for (long n : {invoices / 4, invoices}) {
        const double generate = seconds([&] {
            mariadb(socket,
                    QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 CHARACTER SET utf8mb4 "
                                   "COLLATE utf8mb4_unicode_ci;")
                        .arg(database)
                        .toUtf8());
            mariadb(socket, readFile(sql + QStringLiteral("/schema.sql")), database);
            mariadb(
                socket,
                QStringLiteral("SET @projects = 1000, @partners = 10000, @invoices = %1;\n").arg(n).toUtf8() +
                    readFile(sql + QStringLiteral("/generate.sql")),
                database);
        });

        double checksum = 0;
        const double baseline = seconds([&] {
            db::ConnectionSettings s;
            s.socket = socket;
            s.user = QStringLiteral("root");
            s.database = database;
            db::Connection c;
            c.open(s);
            const db::Result r = c.query(ems::schema::invoiceStatement());
            const int project = r.requireColumn(QStringLiteral("project_id"));
            const int amount = r.requireColumn(QStringLiteral("declaredamountineur"));
            for (int row = 0; row < r.rowCount(); ++row)
                checksum += r.toInt(row, project) + r.toDouble(row, amount);
        });

        ems::EmsSource source;
        ems::ConnectionGroup group;
        group.server = QStringLiteral("127.0.0.1");
        group.port = port;
        group.user = QStringLiteral("root");
        group.database = database;
        const double open = seconds([&] { source.CheckBox2Click(group, true); });

        double sum = 0;
        const double walk = seconds([&] {
            ems::EmsDataset& inv = source.emsInvoices;
            for (inv.first(); !inv.eof(); inv.next()) {
                const int project = inv.asInteger(QStringLiteral("project_id"));
                sum += project + inv.asFloat(QStringLiteral("declaredamountineur"));
                if (source.emsProject.locate(QStringLiteral("projectid"), project))
                    sum += source.emsProject.asInteger(QStringLiteral("OriginalProjectid")) * 0.0;
            }
        });
        long partners = 0;
        const double partnerWalk = seconds([&] {
            ems::EmsDataset& p = source.emsProject;
            for (p.first(); !p.eof(); p.next())
                for (source.AemsPartner.first(); !source.AemsPartner.eof(); source.AemsPartner.next())
                    partners += source.AemsPartner.asString(QStringLiteral("name")).size() > 0;
        });
        if (std::abs(sum - checksum) > 1e-3 * std::abs(checksum)) std::fprintf(stderr, "checksums differ\n");
        std::printf("%10ld %9.1fs %9.2fs %12.2f %12.2f %12.2f %14.2f   (%ld partner rows walked)\n", n,
                    generate, baseline, open / baseline, walk / baseline, partnerWalk / baseline,
                    walk * 1e6 / double(n), partners);
    }
    return 0;
}
