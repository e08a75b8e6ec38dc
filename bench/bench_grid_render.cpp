// Renders the expenses grid, grouped by project with group and footer sums, to a PNG for a look by eye:
//   bench_grid_render [out.png]        (default: grid_render.png in the working folder)
// Runs on whatever platform Qt picks (xcb under xvfb-run, or QT_QPA_PLATFORM=offscreen).

#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/GridGroupModel.h"
#include "grid/GridView.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>

using namespace vantrel;
using namespace vantrel::grid;

// Builds a seven-row expense table, shows it in a grouped grid with two amounts selected, and
// saves a screenshot to the path given, returning 1 when the picture cannot be written.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grid_render.png");

    TVantrelData data;
    StagingTable& t = data.AExpenses;
    t.open();
    struct Row {
        int id;
        const char* project;
        double amount;
        int type;
        const char* invoice;
        const char* description;
    };
    const Row rows[] = {
        {1, "HUSK-1601", 1250.50, 4, "INV-2019/041", "Project manager, March"},
        {2, "HUSK-1601", 380.00, 5, "TR-88", "Train tickets to the kick-off meeting"},
        {3, "HUSK-1601", 99.99, 8, "S-1002", "Printer paper and toner"},
        {4, "HUSK-1702", 15000.00, 3, "FA-7", "Laboratory equipment"},
        {5, "HUSK-1702", 0.10, 1, "B-1", "Bank charge"},
        {6, "HUSK-1702", 2400.75, 7, "PUB-3", "Brochure, 2000 copies"},
        {7, "HUSK-1803", 560.40, 6, "R-12", "Survey of cross-border commuters"},
    };
    // Each row is inserted at the first row after first(), so walking the array backwards leaves
    // the table in the array's order, with id 1 on top.
    for (auto r = std::rbegin(rows); r != std::rend(rows); ++r) {
        t.first();
        t.insert();
        t.setValue(QStringLiteral("id"), r->id);
        t.setValue(QStringLiteral("projectid"), QString::fromUtf8(r->project));
        t.setValue(QStringLiteral("amounteur"), r->amount);
        t.setValue(QStringLiteral("ExpType"), r->type);
        t.setValue(QStringLiteral("invoiceno"), QString::fromUtf8(r->invoice));
        t.setValue(QStringLiteral("description"), QString::fromUtf8(r->description));
        t.post();
    }
    // Puts the cursor back on the first row before the grid opens on the table.
    t.first();

    GridDeclaration d;
    d.dataset = &t;
    const GridLookup types{&data.AExpenseT, QStringLiteral("id"), {QStringLiteral("name")}};
    // The numbers add up to 770, which fits inside the 840-wide grid resized below.
    d.columns = {{QStringLiteral("id"), 40},
                 {QStringLiteral("projectid"), 90},
                 {QStringLiteral("invoiceno"), 100},
                 {QStringLiteral("amounteur"), 90},
                 {QStringLiteral("ExpType"), types, 190},
                 {QStringLiteral("description"), 260}};
    // Sums amounteur in the footer with the format "0.00".
    d.sums = {{QStringLiteral("amounteur"), QStringLiteral("0.00")}};
    DataGrid grid(d);
    grid.setObjectName(QStringLiteral("cxGrid7"));
    grid.resize(840, 420);
    grid.show();
    // The rows fall into three projects: HUSK-1601 and HUSK-1702 with three expenses each, and
    // HUSK-1803 with one.
    grid.groupByColumn(grid.columnOf(QStringLiteral("projectid")));
    GridGroupModel* groups = grid.groupModel();
    // Only the first two groups are opened; the third stays collapsed in the picture.
    grid.view()->expand(groups->index(0, 0));
    grid.view()->expand(groups->index(1, 0));
    // Two selected rows: the footer sums just those.
    grid.view()->selectionModel()->select(grid.viewIndex(0, 3), QItemSelectionModel::Select);
    // Column 3 is amounteur, the fourth entry of the column declaration.
    grid.view()->selectionModel()->select(grid.viewIndex(3, 3), QItemSelectionModel::Select);
    // Lets layout, painting and the footer's selection sum happen before grab() takes the picture.
    QApplication::processEvents();

    const QPixmap shot = grid.grab();
    // QPixmap::save picks the image format from the file's suffix.
    if (!shot.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("written: %s (%dx%d); footer amounteur = %s\n", qPrintable(out), shot.width(), shot.height(),
                qPrintable(grid.footerText(QStringLiteral("amounteur"))));
    return 0;
}
