// Data grid speed on a large expense table: what a user does (open the grid, sort, filter, group, edit a
// cell, insert a row, select all) must stay responsive at a million rows. Each time is also given as a
// ratio to a bare baseline measured in the same run: a plain tree view with uniform rows showing the
// same table, shown and painted once. Single edits are reported in milliseconds; they must not grow with
// the table (no full re-sort or re-sum per change).
//   bench_grid [rows]        (runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise)

#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace vantrel;
using namespace vantrel::grid;
using Clock = std::chrono::steady_clock;

static double timed(const std::function<void()>& step) {
    const auto t0 = Clock::now();
    step();
    QApplication::processEvents(); // layout and paint
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

static void fillExpenses(TVantrelData& data, int rows) {
    StagingTable scratch(QStringLiteral("scratch"), [&] {
        std::vector<FieldDef> fields;
        for (int f = 0; f < data.AExpenses.fieldCount(); ++f)
            fields.push_back(data.AExpenses.fieldDef(f));
        return fields;
    }());
    scratch.open();
    for (int i = rows; i > 0; --i) {
        scratch.first();
        scratch.insert();
        scratch.setValue(QStringLiteral("id"), i);
        scratch.setValue(QStringLiteral("projectid"), QStringLiteral("P%1").arg(i % 977));
        scratch.setValue(QStringLiteral("amounteur"), (i % 100000) / 100.0);
        scratch.setValue(QStringLiteral("ExpType"), 1 + i % 9);
        scratch.setValue(QStringLiteral("description"), QStringLiteral("Invoice line %1").arg(i));
        scratch.post();
    }
    data.AExpenses.takeRowsFrom(scratch);
}

static void run(int rows) {
    TVantrelData data;
    fillExpenses(data, rows);
    StagingTable& t = data.AExpenses;

    QTreeView plain;
    plain.setUniformRowHeights(true);
    plain.setRootIsDecorated(false);
    plain.resize(1000, 600);
    const double baseline = timed([&] {
        plain.setModel(&t);
        plain.show();
    });
    plain.hide();

    GridDeclaration d;
    d.dataset = &t;
    d.columns = {{QStringLiteral("id")},
                 {QStringLiteral("projectid")},
                 {QStringLiteral("amounteur")},
                 {QStringLiteral("ExpType"),
                  GridLookup{&data.AExpenseT, QStringLiteral("id"), {QStringLiteral("name")}}},
                 {QStringLiteral("description")}};
    d.sums = {{QStringLiteral("amounteur"), QStringLiteral("0.00")}};
    std::unique_ptr<DataGrid> grid;
    struct Step {
        const char* name;
        std::function<void()> run;
        bool single; // one edit: reported in milliseconds
    };
    const int amount = 2, expType = 3, description = 4;
    std::vector<Step> steps{
        {"open the grid",
         [&] {
             grid = std::make_unique<DataGrid>(d);
             grid->resize(1000, 600);
             grid->show();
         },
         false},
        {"sort by amount", [&] { grid->cycleSort(amount); }, false},
        {"edit an amount (sorted)",
         [&] {
             t.setCurrentRow(rows / 2);
             t.edit();
             t.setValue(amount, 123.45);
             t.post();
         },
         true},
        {"insert and post a row (sorted)",
         [&] {
             t.insert();
             t.setValue(amount, 1.5);
             t.post();
         },
         true},
        {"unsort", [&] { grid->sortByColumn(-1, Qt::AscendingOrder); }, false},
        {"filter a column (contains)", [&] { grid->setFilterText(description, QStringLiteral("99")); },
         false},
        {"clear the filter", [&] { grid->setFilterText(description, QString()); }, false},
        {"group by expense type", [&] { grid->groupByColumn(expType); }, false},
        {"edit an amount (grouped)",
         [&] {
             t.setCurrentRow(rows / 3);
             t.edit();
             t.setValue(amount, 7.25);
             t.post();
         },
         false},
        {"ungroup", [&] { grid->ungroupColumn(expType); }, false},
        {"edit an amount",
         [&] {
             t.setCurrentRow(rows / 4);
             t.edit();
             t.setValue(amount, 8.75);
             t.post();
         },
         true},
        {"insert and post a row",
         [&] {
             t.insert();
             t.setValue(amount, 2.5);
             t.post();
         },
         true},
        {"select all (footer sums the selection)", [&] { grid->view()->selectAll(); }, false},
        {"scroll to the end", [&] { grid->moveLast(); }, false},
    };
    std::printf("%9d rows: baseline (plain view shown) %.3f s\n", rows, baseline);
    for (const Step& s : steps) {
        const double seconds = timed(s.run);
        if (s.single)
            std::printf("  %-40s %8.2f ms\n", s.name, seconds * 1000);
        else
            std::printf("  %-40s %8.3f s  (x%.1f)\n", s.name, seconds, seconds / baseline);
    }
    std::printf("  footer: %s\n", qPrintable(grid->footerText(QStringLiteral("amounteur"))));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    run(rows / 10);
    run(rows);
    return 0;
}
