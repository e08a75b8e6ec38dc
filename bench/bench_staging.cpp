// Staging table speed: a run of insert-and-posts at the cursor and a walk over the rows must stay linear.
// Reports times as a ratio to appending the same values to a plain std::vector in the same run, for
// 250,000 and 1,000,000 rows; a linear table keeps the ratio about the same at both sizes.
//   bench_staging [rows]

#include "data/DataF.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace vantrel;
using Clock = std::chrono::steady_clock;

static double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

static void run(int rows) {
    // Baseline: the same values appended to a vector of rows.
    auto t0 = Clock::now();
    std::vector<std::vector<QVariant>> plain;
    for (int i = 0; i < rows; ++i)
        plain.push_back({QVariant(i), QVariant(QStringLiteral("Invoice %1").arg(i)), QVariant(i * 1.5)});
    double sum = 0;
    for (const auto& r : plain)
        sum += r[2].toDouble();
    const double baseline = seconds(t0);

    TVantrelData data;
    StagingTable& t = data.AExpenses;
    t.open();
    t0 = Clock::now();
    for (int i = 0; i < rows; ++i) {
        t.insert();
        t.setValue(0, i);
        t.setValue(1, QStringLiteral("Invoice %1").arg(i));
        t.setValue(2, i * 1.5);
        t.post();
    }
    const double insert = seconds(t0);
    t0 = Clock::now();
    double walked = 0;
    const int n = t.recordCount();
    t.first();
    for (int i = 0; i < n; ++i) {
        walked += t.asFloat(QStringLiteral("amounteur"));
        t.next();
    }
    const double walk = seconds(t0);
    std::printf("%9d rows: baseline %.3f s, insert-and-post %.3f s (x%.1f), walk %.3f s (x%.1f)%s\n", rows,
                baseline, insert, insert / baseline, walk, walk / baseline,
                walked == sum ? "" : "  MISMATCH");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    run(rows / 4);
    run(rows);
    return 0;
}
