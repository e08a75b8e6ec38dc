#include "grid/GridCurrentRow.h"

#include "Dataset.h"
#include "grid/GridRows.h"
#include "grid/GridView.h"

#include <QHeaderView>

#include <utility>

namespace vantrel::grid {

GridCurrentRow::GridCurrentRow(Dataset* dataset, ErrorReporter report, QObject* parent)
    : QObject(parent), dataset_(dataset), report_(std::move(report)) {}

void GridCurrentRow::watchChangeStart(QAbstractItemModel* model) {
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &GridCurrentRow::beginChange);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &GridCurrentRow::beginChange);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &GridCurrentRow::beginChange);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &GridCurrentRow::beginChange);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &GridCurrentRow::beginChange);
    // A changed value can move or hide the row: the dataset says so only once it has changed.
    if (model == dataset_) connect(dataset_, &Dataset::dataChanged, this, &GridCurrentRow::beginChange);
}

void GridCurrentRow::watchChangeEnd(QAbstractItemModel* model, const GridRows* rows, GridView* view) {
    rows_ = rows;
    view_ = view;
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridCurrentRow::endChange);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridCurrentRow::endChange);
    connect(model, &QAbstractItemModel::rowsMoved, this, &GridCurrentRow::endChange);
    connect(model, &QAbstractItemModel::modelReset, this, [this, model] {
        resetting_ = model == dataset_; // its rows were replaced, not regrouped
        endChange();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, &GridCurrentRow::endChange);
    if (model != dataset_) return;
    connect(dataset_, &Dataset::dataChanged, this, &GridCurrentRow::endChange);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onViewCurrentChanged(current); });
}

void GridCurrentRow::beginChange() {
    ++busy_;
}

void GridCurrentRow::endChange() {
    if (busy_ > 0) --busy_;
    if (busy_ > 0) return;
    // After its rows were replaced a shown view of many rows focuses the current row, which lays out every
    // row, in the next turn of the event loop: that pause then does not add to the rest of the reset's
    // work. A view of fewer rows does it at once, as every other change.
    constexpr int kManyRows = 20000;
    if (std::exchange(resetting_, false) && view_->isVisible() && dataset_->rowCount() >= kManyRows)
        inNextTurn(this, syncQueued_,
                   [this] { syncViewToDataset(); }); // takes up a move of the row meanwhile
    else
        syncViewToDataset();
    emit changeEnded();
}

void GridCurrentRow::syncViewToDataset() {
    if (busy_ > 0 || syncing_ || syncQueued_) return;
    const int row = dataset_->currentRow();
    if (row < 0) return;
    const QModelIndex current = view_->currentIndex();
    if (rows_->datasetRow(current) == row) return;
    int column = current.isValid() ? current.column() : view_->header()->logicalIndex(0);
    if (column < 0) column = 0;
    const QModelIndex target = rows_->viewIndex(row, column);
    if (!target.isValid()) return;
    syncing_ = true;
    for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
        view_->expand(p);
    view_->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollWhenShown_ = !view_->isVisible();
    if (!scrollWhenShown_) view_->scrollTo(target);
    syncing_ = false;
}

void GridCurrentRow::scrollIfPutOff() {
    if (!std::exchange(scrollWhenShown_, false)) return;
    if (view_->currentIndex().isValid()) view_->scrollTo(view_->currentIndex());
}

void GridCurrentRow::onViewCurrentChanged(const QModelIndex& current) {
    if (busy_ > 0 || syncing_) return;
    const int row = rows_->datasetRow(current);
    if (row >= 0 && row != dataset_->currentRow()) {
        syncing_ = true;
        guarded(report_, [&] { dataset_->setCurrentRow(row); });
        syncing_ = false;
        syncViewToDataset(); // a failed post keeps the dataset on its row: so does the view
    }
    emit focusSettled();
}

} // namespace vantrel::grid
