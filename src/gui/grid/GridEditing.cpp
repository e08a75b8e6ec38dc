/*
 * Routes the record navigator's buttons and the view's key requests to the dataset's own
 * operations, each run through grid::guarded with the parts' reporter so that an Error thrown by
 * the dataset is reported instead of leaving the slot. An open cell editor is stored before insert
 * and post, and dropped before delete and cancel. After an operation that can move or remove the
 * current row, syncViewToDataset puts the view's focus back on the dataset's current row.
 * updateNavigator reads the same state and the view's current index to enable only the buttons
 * whose action applies now.
 */
#include "grid/GridEditing.h"

#include "Dataset.h"
#include "Error.h"
#include "grid/GridCurrentRow.h"
#include "grid/GridMasterDetail.h"
#include "grid/GridRows.h"
#include "grid/GridView.h"
#include "grid/RecordNavigator.h"
#include "staging/StagingTable.h"

#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <utility>

namespace vantrel::grid {

GridEditing::GridEditing(Parts parts, QObject* parent) : QObject(parent), p_(std::move(parts)) {
    // Each navigator button maps to one operation; ButtonCount is not a button and does nothing.
    connect(p_.navigator, &RecordNavigator::pressed, this, [this](RecordNavigator::Button b) {
        switch (b) {
        case RecordNavigator::First:
            return moveFirst();
        case RecordNavigator::Prior:
            return movePrior();
        case RecordNavigator::Next:
            return moveNext();
        case RecordNavigator::Last:
            return moveLast();
        case RecordNavigator::Insert:
            return insertRecord();
        case RecordNavigator::Delete:
            return deleteRecords();
        case RecordNavigator::Edit:
            return editRecord();
        case RecordNavigator::Post:
            return postRecord();
        case RecordNavigator::Cancel:
            return cancelRecord();
        case RecordNavigator::Refresh:
            return refreshRecords();
        case RecordNavigator::ButtonCount:
            break;
        }
    });
    // The view's own requests reach the same slots, so the keys and the navigator's buttons behave
    // alike.
    connect(p_.view, &GridView::insertRequested, this, &GridEditing::insertRecord);
    connect(p_.view, &GridView::deleteRequested, this, &GridEditing::deleteRecords);
    connect(p_.view, &GridView::cancelRequested, this, &GridEditing::cancelRecord);
    connect(p_.view, &GridView::postRequested, this, &GridEditing::postRecord);
}

void GridEditing::moveFirst() {
    p_.rows->focusRow(p_.rows->first());
}
void GridEditing::moveLast() {
    p_.rows->focusRow(p_.rows->last());
}
// Steps are counted in rows as shown, from the view's current index, not in the dataset's row
// numbers.
void GridEditing::movePrior() {
    p_.rows->focusRow(p_.rows->next(p_.view->currentIndex(), -1));
}
void GridEditing::moveNext() {
    p_.rows->focusRow(p_.rows->next(p_.view->currentIndex(), +1));
}

void GridEditing::insertRecord() {
    // Nothing happens in a read-only grid or when the master-detail link refuses a new row.
    if (p_.readOnly || !p_.link->canAddRow()) return;
    // The open editor's text is stored first, so the row being left keeps what was typed.
    p_.view->commitEditor();
    const int focused = p_.rows->focusedRow();
    guarded([&] {
        // The dataset's current row is moved to the focused row first, because insert places the
        // new row in front of the current row; linkNewRow then ties the new row to the master.
        if (focused >= 0 && focused != p_.dataset->currentRow()) p_.dataset->setCurrentRow(focused);
        p_.dataset->insert();
        p_.link->linkNewRow();
    });
    // The view follows the dataset's new current row and takes the keyboard focus back from the
    // navigator.
    p_.currentRow->syncViewToDataset();
    p_.view->setFocus();
}

void GridEditing::deleteRecords() {
    Dataset* dataset = p_.dataset;
    if (p_.readOnly || !dataset->isOpen()) return;
    QList<int> rows = p_.rows->selectedRows();
    // With one selected row or none, the focused row is the one deleted, whatever the selection
    // holds.
    if (rows.size() <= 1) {
        const int focused = p_.rows->focusedRow();
        rows = focused >= 0 ? QList<int>{focused} : QList<int>{};
    }
    if (rows.isEmpty()) return;
    if (confirmDelete_) {
        const QString question =
            rows.size() == 1 ? tr("Delete record?") : tr("Delete %1 records?").arg(rows.size());
        if (QMessageBox::question(p_.grid, tr("Confirm"), question) != QMessageBox::Yes) return;
    }
    // The editor is dropped, not stored, since its row may be among those going.
    p_.view->revertEditor();
    guarded([&] {
        // When the only row to delete is the one being inserted, cancelling the insert discards it
        // and no rows are removed.
        if (dataset->state() == Dataset::State::Insert && rows == QList<int>{dataset->currentRow()})
            return dataset->cancel();
        // Any other pending insert or edit is cancelled first, so the removals run in browse
        // state.
        if (dataset->state() != Dataset::State::Browse) dataset->cancel();
        // One removal per run of adjacent rows, from the bottom up so the rows above keep their numbers.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        // Example: rows {7, 3, 4, 5} sorted as {7, 5, 4, 3}; the first run is 7 alone, so
        // removeRows(7, 1); the next run 5, 4, 3 ends at j = 4, so removeRows(3, 3).
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype j = i + 1;
            while (j < rows.size() && rows[j] == rows[j - 1] - 1)
                ++j;
            dataset->removeRows(rows[j - 1], static_cast<int>(j - i));
            i = j;
        }
    });
    p_.currentRow->syncViewToDataset();
}

void GridEditing::editRecord() {
    if (p_.readOnly) return;
    const QModelIndex current = p_.view->currentIndex();
    // Negative when the current index is on no data row; the dataset's current row is then edited
    // as it is.
    const int focused = p_.rows->datasetRow(current);
    const bool ok = guarded([&] {
        if (focused >= 0 && focused != p_.dataset->currentRow()) p_.dataset->setCurrentRow(focused);
        p_.dataset->edit();
    });
    // The cell editor opens only when the dataset entered edit state and the view has no editor
    // open already.
    if (ok && current.isValid() && !p_.view->isEditing()) p_.view->edit(current);
}

void GridEditing::postRecord() {
    // Storing the editor first makes the last typed value part of the posted row; in browse state
    // post is not called.
    p_.view->commitEditor();
    guarded([&] {
        const Dataset::State s = p_.dataset->state();
        if (s == Dataset::State::Insert || s == Dataset::State::Edit) p_.dataset->post();
    });
    p_.currentRow->syncViewToDataset();
}

void GridEditing::cancelRecord() {
    // Reverting before the dataset's cancel keeps the typed text from being stored into the row
    // being cancelled.
    p_.view->revertEditor();
    guarded([&] { p_.dataset->cancel(); });
    p_.currentRow->syncViewToDataset();
}

void GridEditing::refreshRecords() {
    guarded([&] { p_.dataset->refresh(); });
}

void GridEditing::updateNavigator() {
    const Dataset* dataset = p_.dataset;
    const GridRows& rows = *p_.rows;
    RecordNavigator* nav = p_.navigator;
    const bool open = dataset->isOpen();
    const Dataset::State s = dataset->state();
    const bool editing = s == Dataset::State::Insert || s == Dataset::State::Edit;
    const bool hasRow = open && dataset->currentRow() >= 0;
    const bool writable = !p_.readOnly;
    const QModelIndex current = p_.view->currentIndex();
    // False when the current index is on no data row, in which case First and Last stay enabled
    // whenever there is a row to go to.
    const bool onData = rows.datasetRow(current) >= 0;
    // First and Last compare at column 0 because first() and last() are compared with the current
    // index moved to column 0, so any cell of the first row counts as being there.
    nav->setButtonEnabled(RecordNavigator::First,
                          open && rows.first().isValid() &&
                              (!onData || rows.first() != current.siblingAtColumn(0)));
    nav->setButtonEnabled(RecordNavigator::Prior, open && rows.next(current, -1).isValid());
    nav->setButtonEnabled(RecordNavigator::Next, open && rows.next(current, +1).isValid());
    nav->setButtonEnabled(RecordNavigator::Last, open && rows.last().isValid() &&
                                                     (!onData || rows.last() != current.siblingAtColumn(0)));
    nav->setButtonEnabled(RecordNavigator::Insert, open && writable && p_.link->canAddRow());
    nav->setButtonEnabled(RecordNavigator::Delete, hasRow && writable);
    // Edit is offered only while browsing a row of a writable grid.
    nav->setButtonEnabled(RecordNavigator::Edit, hasRow && writable && !editing);
    nav->setButtonEnabled(RecordNavigator::Post, editing);
    nav->setButtonEnabled(RecordNavigator::Cancel, editing);
    nav->setButtonEnabled(RecordNavigator::Refresh, open);
}

QMenu* GridEditing::createRowMenu(int row, QWidget* parent) {
    // The caller owns showing the menu; parent owns the menu.
    auto* menu = new QMenu(parent);
    QAction* putBack =
        menu->addAction(tr("Put back as prepared"), this, [this, row] { putBackAsPrepared(row); });
    putBack->setObjectName(QStringLiteral("actionPutBack"));
    // Null for a dataset that is not a staging table, which disables the action and explains why
    // in its tooltip.
    const auto* staging = qobject_cast<const StagingTable*>(p_.dataset);
    const bool edited = staging && !p_.readOnly && staging->isRowEdited(row);
    putBack->setEnabled(edited);
    if (!edited)
        putBack->setToolTip(staging ? tr("The row is as it was prepared or imported.")
                                    : tr("Only the Arachne tables remember their rows as prepared."));
    menu->setToolTipsVisible(true);
    return menu;
}

void GridEditing::putBackAsPrepared(int row) {
    auto* staging = qobject_cast<StagingTable*>(p_.dataset);
    if (!staging || p_.readOnly) return;
    guarded([&] {
        // restorePrepared returning false means the row has no prepared values; the Error thrown
        // is reported by guarded.
        if (!staging->restorePrepared(row))
            throw Error(tr("This row was added after the tables were prepared or imported: it has no values "
                           "to be put back to.\nDelete the row instead if it should go."));
    });
}

} // namespace vantrel::grid
