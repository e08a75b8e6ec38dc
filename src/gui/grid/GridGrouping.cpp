/*
 * Keeps a grid's list of group columns and the set of open groups, each stored as its path of
 * values. A grouping change goes to the group model, the view, the group panel and the current row
 * in that order. Paths are kept rather than indexes, because the group model resets on every
 * rebuild and its indexes die with it; restoreExpansion reopens after each reset the groups whose
 * paths still exist.
 */
#include "grid/GridGrouping.h"

#include "grid/GridColumnsModel.h"
#include "grid/GridCurrentRow.h"
#include "grid/GridGroupModel.h"
#include "grid/GridView.h"
#include "grid/GroupPanel.h"

#include <functional>

namespace vantrel::grid {

GridGrouping::GridGrouping(const GridColumnsModel* columns, GridGroupModel* group, GridView* view,
                           GroupPanel* panel, GridCurrentRow* currentRow, QObject* parent)
    : QObject(parent), columns_(columns), group_(group), view_(view), panel_(panel), currentRow_(currentRow) {
    // The set follows the user's expanding and collapsing, so it holds the paths open just before
    // a rebuild.
    connect(view_, &QTreeView::expanded, this,
            [this](const QModelIndex& i) { expanded_.insert(group_->groupPath(i)); });
    connect(view_, &QTreeView::collapsed, this,
            [this](const QModelIndex& i) { expanded_.remove(group_->groupPath(i)); });
    connect(group_, &QAbstractItemModel::modelReset, this, &GridGrouping::restoreExpansion);
    connect(panel_, &GroupPanel::groupRequested, this, &GridGrouping::groupByColumn);
    connect(panel_, &GroupPanel::ungroupRequested, this, &GridGrouping::ungroupColumn);
}

void GridGrouping::groupByColumn(int column) {
    // Columns out of range or already grouped are ignored, so each column appears at most once.
    if (column < 0 || column >= columns_->columnCount() || levels_.contains(column)) return;
    levels_.append(column);
    applyGrouping();
}

void GridGrouping::ungroupColumn(int column) {
    if (levels_.removeOne(column)) applyGrouping();
}

void GridGrouping::clearGrouping() {
    levels_.clear();
    applyGrouping();
}

void GridGrouping::applyGrouping() {
    view_->commitEditor();
    // Old paths would name other groups under the new grouping; the set is cleared before
    // setGroupColumns, whose reset runs restoreExpansion, so nothing is reopened.
    expanded_.clear();
    group_->setGroupColumns(levels_);
    view_->setRootIsDecorated(!levels_.isEmpty());
    QList<GroupPanel::Level> shown;
    for (int c : std::as_const(levels_))
        shown.append({c, columns_->fieldName(c), columns_->headerData(c, Qt::Horizontal).toString()});
    panel_->setLevels(shown);
    // Runs after the tree is rebuilt, so the current row is looked up in the new layout.
    currentRow_->syncViewToDataset();
    emit regrouped();
}

// After the group tree was rebuilt: the groups the user had open are open again.
void GridGrouping::restoreExpansion() {
    if (levels_.isEmpty()) return;
    // A copy is walked because expand emits expanded, whose handler inserts into expanded_ during
    // the loop.
    const QSet<QStringList> paths = expanded_;
    for (const QStringList& path : paths) {
        const QModelIndex i = group_->groupIndex(path);
        if (i.isValid()) view_->expand(i);
    }
}

void GridGrouping::expandAllGroups() {
    // Stops at a level's first data row; each expand emits expanded, so every opened group's path
    // is also recorded.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < group_->rowCount(parent); ++r) {
            const QModelIndex i = group_->index(r, 0, parent);
            if (!group_->isGroup(i)) return; // the rows of a group are all data rows or all groups
            view_->expand(i);
            walk(i);
        }
    };
    walk({});
}

void GridGrouping::collapseAllGroups() {
    view_->collapseAll();
    // Cleared directly, so a later rebuild reopens nothing.
    expanded_.clear();
}

} // namespace vantrel::grid
