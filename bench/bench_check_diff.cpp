// The consistency check and the record-by-record diff on large exchange documents, as ratios to the bare
// baseline of loading the documents (XMLDocument::LoadFromFile) in the same run; and the check of the
// staging tables that the window runs before an export, as a ratio to that export, OLD.xml imported. Each
// is timed twice, as the best of a few runs: in the process's processor time, of every thread, which the
// neighbours on a shared machine leave alone, and in wall-clock time, which is what the user waits (the
// checks share their work among threads).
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

#include <QElapsedTimer>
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

    // The best of a few runs of each, in processor and in wall-clock seconds.
    struct Seconds {
        double cpu = 1e30;
        double wall = 1e30;
    };
    const auto best = [&](const std::function<void()>& work) {
        Seconds t;
        for (int i = 0; i < repeats; ++i) {
            const std::clock_t start = std::clock();
            QElapsedTimer wall;
            wall.start();
            work();
            t.cpu = std::min(t.cpu, double(std::clock() - start) / CLOCKS_PER_SEC);
            t.wall = std::min(t.wall, double(wall.nsecsElapsed()) / 1e9);
        }
        return t;
    };
    const Seconds loadOne = best([&] {
        exchange::XMLDocument d;
        d.LoadFromFile(before);
    });
    const Seconds loadBoth = best([&] {
        exchange::XMLDocument a, b;
        a.LoadFromFile(before);
        b.LoadFromFile(after);
    });
    size_t findings = 0;
    const Seconds check = best([&] { findings = check::checkFile(before, ns).size(); });
    bool same = false;
    size_t changed = 0;
    const Seconds diff = best([&] {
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
    const Seconds exportTables = best([&] {
        exchange::XMLDocument d;
        exportArachneXml(tables, d, dir.filePath(QStringLiteral("export.xml")));
    });
    size_t tableFindings = 0;
    const Seconds checkTables = best([&] { tableFindings = check::checkStaging(tables).size(); });

    std::printf("files: %s (%.0f MB), %s (%.0f MB)\n", argv[1], double(QFileInfo(before).size()) / 1e6,
                argv[2], double(QFileInfo(after).size()) / 1e6);
    std::printf("%-28s %9s %9s %9s %9s\n", "", "cpu s", "ratio", "wall s", "ratio");
    const auto row = [](const char* what, Seconds t, Seconds base, const QString& note = {}) {
        std::printf("%-28s %9.2f %9.2f %9.2f %9.2f   %s\n", what, t.cpu, t.cpu / base.cpu, t.wall,
                    t.wall / base.wall, qPrintable(note));
    };
    row("load OLD (baseline)", loadOne, loadOne);
    row("check OLD (load included)", check, loadOne, QStringLiteral("(%1 findings)").arg(findings));
    row("load both (baseline)", loadBoth, loadBoth);
    row("diff (loads included)", diff, loadBoth,
        QStringLiteral("(%1, %2 records differ)").arg(same ? "same records" : "different").arg(changed));
    row("export OLD's tables", exportTables, exportTables);
    row("check of the same tables", checkTables, exportTables,
        QStringLiteral("(%1 findings)").arg(tableFindings));
    return 0;
}
