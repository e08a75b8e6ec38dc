/*
 * Lists the grid's columns in header order as checkable items, each carrying its logical column in
 * Qt::UserRole. A tick change hides or shows that column on the grid and rebuilds the list, so the
 * lock on the last shown column follows at once.
 */
#include "grid/ColumnChooser.h"

#include "grid/DataGrid.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridView.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantrel::grid {

ColumnChooser::ColumnChooser(DataGrid* grid) : QDialog(grid), grid_(grid) {
    setObjectName(QStringLiteral("columnChooser"));
    setWindowTitle(tr("Columns"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("columnList"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        grid_->setColumnHidden(item->data(Qt::UserRole).toInt(), item->checkState() != Qt::Checked);
        refresh();
    });
    refresh();
}

void ColumnChooser::refresh() {
    // Signals are blocked while rebuilding, so filling the list with ticks does not feed back into
    // the itemChanged handler.
    const QSignalBlocker blocker(list_);
    const int current = list_->currentRow();
    list_->clear();
    const QHeaderView* header = grid_->view()->header();
    int shown = 0;
    // The first pass counts the shown columns, so the second pass can lock the last of them.
    for (int visual = 0; visual < header->count(); ++visual)
        shown += header->isSectionHidden(header->logicalIndex(visual)) ? 0 : 1;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        auto* item =
            new QListWidgetItem(grid_->columnsModel()->headerData(column, Qt::Horizontal).toString(), list_);
        item->setData(Qt::UserRole, column);
        const bool hidden = header->isSectionHidden(column);
        item->setCheckState(hidden ? Qt::Unchecked : Qt::Checked);
        // The last shown column stays: a grid without columns could not be given any back.
        if (!hidden && shown == 1)
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable & ~Qt::ItemIsEnabled);
    }
    // The current row is kept by position, which holds because the list always has one item per
    // header section.
    list_->setCurrentRow(current);
}

} // namespace vantrel::grid
