// The consistency check and the record-by-record diff on large exchange documents, as ratios to the bare
// baseline of loading the documents (XMLDocument::LoadFromFile) in the same run; and the check of the
// staging tables that the window runs before an export, as a ratio to that export, OLD.xml imported. The
// times are the process's processor time, of every thread (the checks read their records a block ahead on a
// second one): on a machine shared with other work, wall-clock time would measure the neighbours.
//
//   bench_check_diff OLD.xml NEW.xml [REPEATS]
//
// Make the files from a synthetic programme (sql/ems/generate.sql, see bench_generate_ems) with
// `vantrel-cli prepare ... --output OLD.xml` and, for a NEW.xml with every collection in reverse order,
// `vantrel-cli convert OLD.xml --output NEW.xml`.

#include "BenchSupport.h"
#include "check/Check.h"
#include "data/DataF.h"
#include "diff/Diff.h"
#include "exchange/XMLDocument.h"
#include "prepare/Export.h"
#include "prepare/Import.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace vantrel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_check_diff OLD.xml NEW.xml [REPEATS]\n");
        return 2;
    }
    const QString before = QString::fromLocal8Bit(argv[1]);
    const QString after = QString::fromLocal8Bit(argv[2]);
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const QString ns = QString::fromLatin1(exchange::kDefaultArachneNamespace);

    // The best of a few runs of each, in processor seconds.
    const auto best = [&](const std::function<void()>& work) {
        double t = 1e30;
        for (int i = 0; i < repeats; ++i) {
            const std::clock_t start = std::clock();
            work();
            t = std::min(t, double(std::clock() - start) / CLOCKS_PER_SEC);
        }
        return t;
    };
    const double loadOne = best([&] {
        exchange::XMLDocument d;
        d.LoadFromFile(before);
    });
    const double loadBoth = best([&] {
        exchange::XMLDocument a, b;
        a.LoadFromFile(before);
        b.LoadFromFile(after);
    });
    size_t findings = 0;
    const double check = best([&] { findings = check::checkFile(before, ns).size(); });
    bool same = false;
    size_t changed = 0;
    const double diff = best([&] {
        const diff::DocumentDiff d = diff::diffFiles(before, after, ns);
        same = d.same();
        changed = 0;
        for (const auto& s : d.sections)
            changed += s.added.size() + s.removed.size() + s.changed.size();
    });

    TVantrelData tables;
    {
        exchange::XMLDocument d;
        importArachneXml(tables, d, before);
    }
    QTemporaryDir dir;
    const double exportTables = best([&] {
        exchange::XMLDocument d;
        exportArachneXml(tables, d, dir.filePath(QStringLiteral("export.xml")));
    });
    size_t tableFindings = 0;
    const double checkTables = best([&] { tableFindings = check::checkStaging(tables).size(); });

    std::printf("files: %s (%.0f MB), %s (%.0f MB)\n", argv[1], double(QFileInfo(before).size()) / 1e6,
                argv[2], double(QFileInfo(after).size()) / 1e6);
    std::printf("%-28s %9s %9s\n", "", "cpu s", "ratio");
    std::printf("%-28s %9.2f %9s\n", "load OLD (baseline)", loadOne, "1.00");
    std::printf("%-28s %9.2f %9.2f   (%zu findings)\n", "check OLD (load included)", check, check / loadOne,
                findings);
    std::printf("%-28s %9.2f %9s\n", "load both (baseline)", loadBoth, "1.00");
    std::printf("%-28s %9.2f %9.2f   (%s, %zu records differ)\n", "diff (loads included)", diff,
                diff / loadBoth, same ? "same records" : "different", changed);
    std::printf("%-28s %9.2f %9s\n", "export OLD's tables", exportTables, "1.00");
    std::printf("%-28s %9.2f %9.2f   (%zu findings)\n", "check of the same tables", checkTables,
                checkTables / exportTables, tableFindings);
    return 0;
}
