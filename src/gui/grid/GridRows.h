#pragma once
// The rows as a grid shows them (filtered, sorted, grouped) and the dataset's rows behind them: mapping one
// to the other, walking the data rows in the order shown (inside collapsed groups too), the selected rows,
// the shown columns, and putting the focus on a cell.

#include <QList>
#include <QModelIndex>

namespace vantrel::grid {

class GridColumnsModel;
class GridFilterModel;
class GridGroupModel;
class GridView;

class GridRows {
public:
    GridRows(const GridColumnsModel* columns, const GridFilterModel* filter, const GridGroupModel* group,
             GridView* view);

    // The view's index of a dataset row (invalid when filtered out), and back (-1 for group rows).
    QModelIndex viewIndex(int datasetRow, int column = 0) const;
    int datasetRow(const QModelIndex& viewIndex) const;
    int focusedRow() const; // the dataset row of the view's current cell, or -1

    // The first and last data rows under `parent`, and the data row `step` (+1, -1) from `from`: invalid
    // past either end. From no row, +1 is the first and -1 the last.
    QModelIndex first(const QModelIndex& parent = {}) const;
    QModelIndex last(const QModelIndex& parent = {}) const;
    QModelIndex next(const QModelIndex& from, int step) const;

    // Dataset rows having at least one selected cell, in ascending order.
    QList<int> selectedRows() const;
    QList<int> shownColumns() const; // in their shown order

    // Focuses `index` (its groups opened, scrolled to); focusRow keeps the focused column.
    void focusCell(const QModelIndex& index) const;
    void focusRow(const QModelIndex& index) const;

private:
    const GridColumnsModel* columns_;
    const GridFilterModel* filter_;
    const GridGroupModel* group_;
    GridView* view_;
};

} // namespace vantrel::grid
