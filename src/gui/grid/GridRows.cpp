/*
 * Translates between dataset rows and view rows by going through the filter model and then the
 * group model, and back again in reverse order. first, last and next walk down into group rows so
 * that they only ever return data rows. focusCell opens the groups a row sits in before focusing
 * it.
 */
#include "grid/GridRows.h"

#include "grid/GridColumnsModel.h"
#include "grid/GridFilterModel.h"
#include "grid/GridGroupModel.h"
#include "grid/GridView.h"

#include <QHeaderView>

#include <algorithm>

namespace vantrel::grid {

GridRows::GridRows(const GridColumnsModel* columns, const GridFilterModel* filter,
                   const GridGroupModel* group, GridView* view)
    : columns_(columns), filter_(filter), group_(group), view_(view) {}

QModelIndex GridRows::viewIndex(int datasetRow, int column) const {
    // A row outside the dataset gives an invalid index rather than asking the columns model for
    // one.
    if (datasetRow < 0 || datasetRow >= columns_->rowCount()) return {};
    return group_->mapFromSource(filter_->mapFromSource(columns_->index(datasetRow, column)));
}

int GridRows::datasetRow(const QModelIndex& index) const {
    const QModelIndex f = group_->mapToSource(index);
    // A group row has no source in the filter model, so it gives -1.
    return f.isValid() ? filter_->mapToSource(f).row() : -1;
}

int GridRows::focusedRow() const {
    return datasetRow(view_->currentIndex());
}

QModelIndex GridRows::first(const QModelIndex& parent) const {
    if (group_->rowCount(parent) == 0) return {};
    QModelIndex i = group_->index(0, 0, parent);
    while (group_->isGroup(i))
        i = group_->index(0, 0, i);
    return i;
}

QModelIndex GridRows::last(const QModelIndex& parent) const {
    const int n = group_->rowCount(parent);
    if (n == 0) return {};
    QModelIndex i = group_->index(n - 1, 0, parent);
    // Descends through nested groups, each time taking the last child, until a data row is
    // reached.
    while (group_->isGroup(i))
        i = group_->index(group_->rowCount(i) - 1, 0, i);
    return i;
}

QModelIndex GridRows::next(const QModelIndex& from, int step) const {
    if (!from.isValid()) return step > 0 ? first() : last();
    // Column 0 is used because the group model's children hang under column 0 of their parents.
    QModelIndex i = from.siblingAtColumn(0);
    // Stepping forward from a group heading enters the group. Stepping backward passes over the
    // heading to the row before it.
    if (group_->isGroup(i) && step > 0) return first(i);
    for (;;) {
        const int n = i.row() + step;
        if (n >= 0 && n < group_->rowCount(i.parent())) {
            const QModelIndex s = group_->index(n, 0, i.parent());
            // A sibling that is a group gives its first or its last data row, depending on the
            // direction. Past the end of a group, the walk continues from the group's own position
            // among its siblings. For example, -1 from a group's first row reaches the data row
            // just before that group.
            return group_->isGroup(s) ? (step > 0 ? first(s) : last(s)) : s;
        }
        i = i.parent();
        if (!i.isValid()) return {};
    }
}

QList<int> GridRows::selectedRows() const {
    QList<int> rows;
    // Group rows in the selection map to -1 and are dropped. A row selected in several ranges
    // appears only once after sorting and unique.
    for (const QItemSelectionRange& range : view_->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const int row = datasetRow(group_->index(r, 0, range.parent()));
            if (row >= 0) rows.append(row);
        }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<int> GridRows::shownColumns() const {
    QList<int> columns;
    const QHeaderView* header = view_->header();
    // Walks the header in visual order and collects logical indices, so the result matches the
    // model's column numbers.
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            columns.append(header->logicalIndex(visual));
    return columns;
}

void GridRows::focusCell(const QModelIndex& index) const {
    if (!index.isValid()) return;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        view_->expand(p);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(index);
}

void GridRows::focusRow(const QModelIndex& index) const {
    if (!index.isValid()) return;
    const QModelIndex current = view_->currentIndex();
    // Keeps the column that is focused now, and uses the given index's column only when no cell is
    // focused.
    focusCell(index.sibling(index.row(), current.isValid() ? current.column() : index.column()));
}

} // namespace vantrel::grid
