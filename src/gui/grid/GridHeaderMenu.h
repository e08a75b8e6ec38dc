#pragma once
// The context menu of a grid's column header: sorting, grouping, the columns, find, the footer's figure,
// export and paste, each item an operation of the grid. An item that cannot run now is disabled, its
// tooltip saying why.

class QMenu;
class QWidget;

namespace vantrel::grid {

class DataGrid;
class GridGrouping;

// The caller owns the menu.
QMenu* createHeaderMenu(DataGrid& grid, GridGrouping& grouping, int column, QWidget* parent);

} // namespace vantrel::grid
