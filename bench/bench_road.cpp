// The whole road on a synthetic programme: preparation from eMS, export to a file, import back. Each step's
// time is given as a ratio to a bare baseline of the same run (the invoice statement read and summed
// straight from the database layer); at two sizes the ratios stay about the same when every step is
// linear in the invoices and partners.
//
//   bench_road [INVOICES]   (default 1000000 with 1,000 projects and 10,000 partners; needs
//                            VANTREL_TEST_DB_SOCKET, as scripts/dev-db start prints it)

#include "BenchSupport.h"
#include "data/DataF.h"
#include "db/Connection.h"
#include "ems/EmsSchema.h"
#include "ems/StatusFilter.h"
#include "exchange/XMLDocument.h"
#include "prepare/Export.h"
#include "prepare/Import.h"
#include "prepare/Prepare.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace vantrel;

namespace {

const QString kDatabase = QStringLiteral("ems_road_bench");

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString socket = qEnvironmentVariable("VANTREL_TEST_DB_SOCKET");
    if (socket.isEmpty()) {
        std::fprintf(stderr,
                     "VANTREL_TEST_DB_SOCKET is not set: start the server with scripts/dev-db start\n");
        return 2;
    }
    const long invoices = argc > 1 ? std::atol(argv[1]) : 1000000;
    QTemporaryDir dir;

    std::printf("%10s %9s %9s %12s %12s %12s %12s\n", "invoices", "generate", "baseline", "open/base",
                "prepare/base", "export/base", "import/base");
    for (long n : {invoices / 4, invoices}) {
        const double generate =
            bench::seconds([&] { bench::generateProgramme(socket, kDatabase, 1000, 10000, n); });
        db::ConnectionSettings settings;
        settings.socket = socket;
        settings.user = QStringLiteral("root");
        settings.database = kDatabase;

        double checksum = 0;
        const double baseline = bench::seconds([&] {
            db::Connection c;
            c.open(settings);
            const db::Result r = c.query(ems::schema::invoiceStatement());
            const int amount = r.requireColumn(QStringLiteral("declaredamountineur"));
            for (int row = 0; row < r.rowCount(); ++row)
                checksum += r.toDouble(row, amount);
        });

        TVantrelData data;
        data.ems.emcConnection.settings = settings;
        data.ems.setStatusCondition(ems::statusCondition(ems::defaultStatusTicks()));
        const double open = bench::seconds([&] { data.ems.setConnected(true); });
        PrepareSummary prepared;
        const double prepare =
            bench::seconds([&] { prepared = prepareArachneData(data, PrepareHeader{}, false); });
        const QString file = dir.filePath(QStringLiteral("road.xml"));
        exchange::XMLDocument doc;
        const double exported = bench::seconds([&] { exportArachneXml(data, doc, file); });
        TVantrelData other;
        ImportSummary imported;
        const double import = bench::seconds([&] { imported = importArachneXml(other, doc, file); });

        std::printf(
            "%10ld %8.1fs %8.2fs %12.2f %12.2f %12.2f %12.2f   (%d projects, %d entities, %d persons, "
            "%d expenses; %d read back)\n",
            n, generate, baseline, open / baseline, prepare / baseline, exported / baseline,
            import / baseline, prepared.projects, prepared.entities, prepared.persons, prepared.expenses,
            imported.expenses);
        std::fflush(stdout);
    }
    return 0;
}
