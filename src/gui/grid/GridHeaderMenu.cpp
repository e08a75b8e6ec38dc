/*
 * Builds the context menu of one column's header. Each action's slot is connected with the grid as
 * context object, so destroying the grid disconnects it. Actions that cannot run now are disabled,
 * with a tooltip giving the reason. Enablement is judged once, when the menu is built, not each
 * time it opens.
 */
#include "grid/GridHeaderMenu.h"

#include "Dataset.h"
#include "grid/DataGrid.h"
#include "grid/GridFilterModel.h"
#include "grid/GridGrouping.h"

#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

namespace vantrel::grid {

namespace {
// A free function has no QObject::tr, so translations are looked up under this fixed context.
QString tr(const char* text) {
    return QCoreApplication::translate("vantrel::grid::GridHeaderMenu", text);
}
} // namespace

QMenu* createHeaderMenu(DataGrid& grid, GridGrouping& grouping, int column, QWidget* parent) {
    // The slots capture these pointers, since capturing the references by value would copy the
    // grid and the grouping.
    DataGrid* g = &grid;
    GridGrouping* groups = &grouping;
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    auto add = [&](const QString& name, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        QObject::connect(a, &QAction::triggered, g, slot);
        return a;
    };
    // The reason is set only on disabled actions; setToolTipsVisible makes the menu show it.
    auto onlyIf = [](QAction* a, bool can, const QString& why) {
        a->setEnabled(can);
        if (!can) a->setToolTip(why);
    };
    const bool grouped = !grouping.groupColumns().isEmpty();
    const QString notGrouped =
        tr("The rows are not grouped: drag a column header onto the panel above them.");
    add(QStringLiteral("actionSortAscending"), tr("Sort ascending"),
        [g, column] { g->sortByColumn(column, Qt::AscendingOrder); });
    add(QStringLiteral("actionSortDescending"), tr("Sort descending"),
        [g, column] { g->sortByColumn(column, Qt::DescendingOrder); });
    // Column -1 asks the grid to clear sorting; the action is enabled only while sort keys exist.
    onlyIf(add(QStringLiteral("actionClearSorting"), tr("Clear sorting"),
               [g] { g->sortByColumn(-1, Qt::AscendingOrder); }),
           !grid.filterModel()->sortKeys().isEmpty(), tr("The rows are not sorted."));
    menu->addSeparator();
    // One action toggles with membership: a grouped column offers its removal, any other offers
    // grouping by it.
    if (grouping.groupColumns().contains(column))
        add(QStringLiteral("actionUngroup"), tr("Remove from grouping"),
            [groups, column] { groups->ungroupColumn(column); });
    else
        add(QStringLiteral("actionGroupBy"), tr("Group by this column"),
            [groups, column] { groups->groupByColumn(column); });
    onlyIf(add(QStringLiteral("actionClearGrouping"), tr("Clear grouping"),
               [groups] { groups->clearGrouping(); }),
           grouped, notGrouped);
    onlyIf(add(QStringLiteral("actionExpandAll"), tr("Expand all groups"),
               [groups] { groups->expandAllGroups(); }),
           grouped, notGrouped);
    onlyIf(add(QStringLiteral("actionCollapseAll"), tr("Collapse all groups"),
               [groups] { groups->collapseAllGroups(); }),
           grouped, notGrouped);
    menu->addSeparator();
    add(QStringLiteral("actionBestFit"), tr("Best fit"), [g, column] { g->bestFit(column); });
    add(QStringLiteral("actionBestFitAll"), tr("Best fit (all columns)"), [g] { g->bestFit(-1); });
    // Hiding is refused for the last shown column, which would otherwise leave no header to open
    // this menu on.
    onlyIf(add(QStringLiteral("actionHideColumn"), tr("Hide this column"),
               [g, column] { g->setColumnHidden(column, true); }),
           grid.shownColumns().size() > 1, tr("The last shown column stays."));
    add(QStringLiteral("actionColumnChooser"), tr("Column chooser..."), [g] { g->showColumnChooser(); });
    menu->addSeparator();
    QAction* find = add(QStringLiteral("actionFind"), tr("Find..."), [g] { g->openFind(); });
    find->setShortcut(QKeySequence::Find);
    QMenu* footerMenu = grid.createFooterMenu(column, menu);
    footerMenu->setTitle(tr("Footer summary"));
    menu->addMenu(footerMenu);
    QMenu* exportMenu = menu->addMenu(tr("Export"));
    // addActions shares the export button's own QAction objects rather than copying them, so both
    // menus trigger the same exports.
    exportMenu->addActions(grid.exportButton()->menu()->actions());
    QAction* pasteAction = add(QStringLiteral("actionPaste"), tr("Paste rows"), [g] { g->paste(); });
    pasteAction->setShortcut(QKeySequence::Paste);
    // When both reasons hold, the read-only tooltip wins.
    onlyIf(pasteAction, !grid.isReadOnly() && grid.dataset()->isOpen(),
           grid.isReadOnly() ? tr("This grid is read-only.") : tr("The table is not open yet."));
    return menu;
}

} // namespace vantrel::grid
