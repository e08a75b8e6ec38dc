#pragma once
// What one data grid shows: its dataset, columns in order, lookup columns, an optional linked detail
// level and the sums of its footer and group rows. A window declares each of its grids with one of these
// and hands it to DataGrid; the datasets are borrowed and must outlive the grid.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vantrel {
class Dataset;
}

namespace vantrel::grid {

// A lookup column stores the key and shows the first listed field of the list row whose key field equals
// it; its drop-down lists the list rows with the listed fields. Key and shown field may be the same field
// (a name that is stored as itself).
struct GridLookup {
    Dataset* list = nullptr;
    QString keyField;
    QStringList listFields;
};

struct GridColumn {
    GridColumn() = default;
    GridColumn(QString f, int w = 0) : field(std::move(f)), width(w) {}
    GridColumn(QString f, GridLookup l, int w = 0) : field(std::move(f)), width(w), lookup(std::move(l)) {}

    QString field;
    QString caption; // empty: the field name
    QString tooltip; // the header's tooltip; empty: none
    // A column whose values stay in this program (a file written from the dataset does not carry them):
    // its caption shows in italics.
    bool localOnly = false;
    int width = 0; // pixels; 0: the grid's default
    std::optional<GridLookup> lookup;
    // Money: right-aligned with two decimals and the user's locale grouping on screen; copies and
    // exported files keep the plain form ("1234.50").
    bool amount = false;
    // A code shown by its meaning ("Contracted" for CONTRACTED), the code itself in the cell's tooltip;
    // copies and exported files keep the code. Null where the column shows its values as they are; an
    // empty meaning shows the code.
    QString (*meaning)(const QString& code) = nullptr;
};

// A sum of one field's values, shown in the footer and in every group row. Empty values are skipped;
// values are rounded to the format's decimals and added exactly. Formats: "0.00", "#,##0.00", "0.##".
struct GridSum {
    GridSum() = default;
    GridSum(QString f, QString fmt = QStringLiteral("0.##"), bool under = true)
        : field(std::move(f)), format(std::move(fmt)), underColumn(under) {}

    QString field;
    QString format = QStringLiteral("0.##");
    bool underColumn = true; // false: a sum tied to no column, shown on its own footer line
};

struct GridDetail;

struct GridDeclaration {
    Dataset* dataset = nullptr;
    std::vector<GridColumn> columns; // empty: every field of the dataset, in its order
    std::vector<GridSum> sums;
    bool readOnly = false; // a read-only dataset makes the grid read-only anyway
    std::shared_ptr<const GridDetail> detail;
};

// A detail level: the rows of the detail dataset whose detailField equals the masterField of the
// master's current row, shown in a linked grid under the master.
struct GridDetail {
    GridDeclaration grid;
    QString masterField;
    QString detailField;
};

} // namespace vantrel::grid
