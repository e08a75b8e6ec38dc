#pragma once
// A master grid and its detail grid: the detail shows the rows of the master's focused row, and none
// while the master's filter hides that row or shows no row at all; a row added to the detail belongs to
// the master's focused row. Each of the two grids has one of these; a grid with neither side has one too,
// which links nothing.

#include <QObject>
#include <QVariant>

namespace vantrel {
class Dataset;
}

namespace vantrel::grid {

class GridFilterModel;
class GridRows;

class GridMasterDetail : public QObject {
    Q_OBJECT
public:
    GridMasterDetail(Dataset* dataset, GridFilterModel* filter, const GridRows* rows, QObject* parent);

    // Makes `detail` this grid's detail, its rows those whose `detailField` equals this grid's
    // `masterField` in the focused row.
    void linkDetail(GridMasterDetail* detail, int masterField, int detailField);
    // Stops following the master (a detail grid going away before its master's dataset).
    void unlink();

    // Whether this grid shows its dataset's current row.
    bool currentRowShown() const;
    // Whether a row may be added here: a detail row needs a master row to belong to.
    bool canAddRow() const;
    // The dataset's row being inserted takes the master's link value, unless the table's own rule linked
    // it already.
    void linkNewRow();
    // After the user's filter changed: a focused row the filter hides gives the focus to the first row
    // shown, and the detail follows (showing no rows when none is left).
    void followFilter();

Q_SIGNALS:
    void linkChanged(); // the detail's rows are now those of another master row (or none)

private:
    void updateLink();

    Dataset* dataset_;
    GridFilterModel* filter_;
    const GridRows* rows_;
    GridMasterDetail* master_ = nullptr; // of a detail grid
    GridMasterDetail* detail_ = nullptr; // of a master grid
    int masterField_ = -1;
    int detailField_ = -1;
};

} // namespace vantrel::grid
