/*
 * Turns header clicks into sort keys on the filter model and mirrors them on the header's sort
 * indicator after every change. A plain click replaces all keys with one; a Shift+click edits a
 * single key in a list of several.
 */
#include "grid/GridSorting.h"

#include "grid/GridCurrentRow.h"
#include "grid/GridFilterModel.h"
#include "grid/GridView.h"

#include <QGuiApplication>
#include <QHeaderView>

#include <algorithm>

namespace vantrel::grid {

GridSorting::GridSorting(GridFilterModel* filter, GridView* view, GridCurrentRow* currentRow, QObject* parent)
    : QObject(parent), filter_(filter), view_(view), currentRow_(currentRow) {
    connect(view_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The modifier is read from the application at the time of the click signal, because the
        // signal carries no event.
        if (QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier))
            cycleSortKey(column);
        else
            cycleSort(column);
    });
}

void GridSorting::cycleSort(int column) {
    const QList<GridFilterModel::SortKey> keys = filter_->sortKeys();
    // Any state other than a single key on this column starts over with ascending. For example,
    // with keys on columns 2 and 5, a click on 2 leaves an ascending key on 2 alone.
    if (keys.size() != 1 || keys.front().column != column)
        sortByColumn(column, Qt::AscendingOrder);
    else if (keys.front().order == Qt::AscendingOrder)
        sortByColumn(column, Qt::DescendingOrder);
    else
        sortByColumn(-1, Qt::AscendingOrder);
}

void GridSorting::cycleSortKey(int column) {
    QList<GridFilterModel::SortKey> keys = filter_->sortKeys();
    auto it = std::find_if(keys.begin(), keys.end(), [column](const auto& k) { return k.column == column; });
    if (it == keys.end())
        keys.append({column, Qt::AscendingOrder});
    else if (it->order == Qt::AscendingOrder)
        it->order = Qt::DescendingOrder;
    else
        keys.erase(it);
    filter_->setSortKeys(keys);
    showSortKeys();
}

void GridSorting::sortByColumn(int column, Qt::SortOrder order) {
    filter_->sort(column, order);
    showSortKeys();
}

bool GridSorting::isSorted() const {
    return !filter_->sortKeys().isEmpty();
}

void GridSorting::showSortKeys() {
    const QList<GridFilterModel::SortKey>& keys = filter_->sortKeys();
    // One arrow per header: Qt's for a single key; with several, the captions' arrows and places alone.
    view_->header()->setSortIndicatorShown(keys.size() == 1);
    // With no keys the indicator is left where it was; it is hidden anyway, since the key count is
    // not one.
    if (!keys.isEmpty()) view_->header()->setSortIndicator(keys.front().column, keys.front().order);
    currentRow_->syncViewToDataset();
}

} // namespace vantrel::grid
