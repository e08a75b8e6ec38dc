#pragma once
// The order a grid shows its rows in (the dataset's rows and their order stay as they are). A header
// click cycles ascending, descending, unsorted; Shift+click keeps the other sort columns and cycles this
// one as a further key (ascending, descending, left out). The header's arrow shows a single key; with
// several, each caption carries its arrow and place.

#include <QObject>

namespace vantrel::grid {

class GridCurrentRow;
class GridFilterModel;
class GridView;

class GridSorting : public QObject {
    Q_OBJECT
public:
    GridSorting(GridFilterModel* filter, GridView* view, GridCurrentRow* currentRow, QObject* parent);

    void cycleSort(int column);
    void cycleSortKey(int column);
    void sortByColumn(int column, Qt::SortOrder order); // column -1: the dataset's own order
    bool isSorted() const;

private:
    void showSortKeys();

    GridFilterModel* filter_;
    GridView* view_;
    GridCurrentRow* currentRow_;
};

} // namespace vantrel::grid
