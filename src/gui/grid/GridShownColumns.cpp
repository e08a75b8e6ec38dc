/*
 * Hides and shows a grid's columns through the view's header, keeps at least one column shown,
 * repaints the widgets drawn along the columns and saves the layout after each change. It also
 * opens the grid's one column chooser and fits column widths to their contents.
 */
#include "grid/GridShownColumns.h"

#include "grid/ColumnChooser.h"
#include "grid/DataGrid.h"
#include "grid/GridLayoutMemory.h"
#include "grid/GridRows.h"
#include "grid/GridView.h"

#include <QHeaderView>

#include <utility>

namespace vantrel::grid {

GridShownColumns::GridShownColumns(DataGrid* grid, GridView* view, const GridRows* rows,
                                   GridLayoutMemory* layout, QList<QWidget*> alongColumns)
    : QObject(grid), grid_(grid), view_(view), rows_(rows), layout_(layout),
      alongColumns_(std::move(alongColumns)) {}

void GridShownColumns::setColumnHidden(int column, bool hidden) {
    // Columns out of range and calls that would change nothing return here, so the layout is saved
    // only on a real change.
    if (column < 0 || column >= view_->header()->count() || isColumnHidden(column) == hidden) return;
    // Hiding is refused while one column or fewer is listed as shown, so the grid can never hide
    // every column.
    if (hidden && rows_->shownColumns().size() <= 1) return;
    view_->header()->setSectionHidden(column, hidden);
    for (QWidget* w : std::as_const(alongColumns_))
        w->update();
    layout_->save();
}

bool GridShownColumns::isColumnHidden(int column) const {
    return view_->header()->isSectionHidden(column);
}

ColumnChooser* GridShownColumns::showColumnChooser() {
    auto* chooser = grid_->findChild<ColumnChooser*>(QString(), Qt::FindDirectChildrenOnly);
    if (!chooser) {
        chooser = new ColumnChooser(grid_);
        chooser->setAttribute(Qt::WA_DeleteOnClose);
    }
    chooser->show();
    chooser->raise();
    return chooser;
}

void GridShownColumns::bestFit(int column) {
    const QList<int> columns = column < 0 ? rows_->shownColumns() : QList<int>{column};
    for (int c : columns)
        view_->resizeColumnToContents(c);
}

} // namespace vantrel::grid
