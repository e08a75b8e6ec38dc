// Generates synthetic eMS programmes with sql/ems/generate.sql on the test server and measures what the
// preparation does with them: opening the five datasets, walking every invoice while locating its
// project, and walking every project's partners. Times are given as ratios to a bare baseline of the
// same run (the invoice statement read and summed straight from the database layer); two sizes show
// that the cost per invoice stays flat.
//
//   bench_generate_ems [INVOICES]     (default 1000000; needs VANTREL_TEST_DB_SOCKET and _PORT, as
//                                      scripts/dev-db start prints them)

#include "BenchSupport.h"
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString socket = bench::requiredEnv("VANTREL_TEST_DB_SOCKET");
    const QString port = bench::requiredEnv("VANTREL_TEST_DB_PORT");
    const long invoices = argc > 1 ? std::atol(argv[1]) : 1000000;

    std::printf("%10s %10s %10s %12s %12s %12s %14s\n", "invoices", "generate", "baseline", "open/base",
                "walk/base", "partners/base", "walk us/inv");
    for (long n : {invoices / 4, invoices}) {
        const double generate =
            bench::seconds([&] { bench::generateProgramme(socket, database, 1000, 10000, n); });

        double checksum = 0;
        const double baseline = bench::seconds([&] {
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
        const double open = bench::seconds([&] {
            source.switchConnection(group, true);
            source.emsInvoices.open(); // connecting only checks its fields
        });

        double sum = 0;
        const double walk = bench::seconds([&] {
            ems::EmsDataset& inv = source.emsInvoices;
            for (inv.first(); !inv.eof(); inv.next()) {
                const int project = inv.asInteger(QStringLiteral("project_id"));
                sum += project + inv.asFloat(QStringLiteral("declaredamountineur"));
                if (source.emsProject.locate(QStringLiteral("projectid"), project))
                    sum += source.emsProject.asInteger(QStringLiteral("OriginalProjectid")) * 0.0;
            }
        });
        long partners = 0;
        const double partnerWalk = bench::seconds([&] {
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
