/*
 * Keeps a detail grid's filter tied to its master's focused row. linkDetail connects the master
 * dataset's row, state, reset, removal and data signals to the detail's updateLink. updateLink
 * hands the master row's field value to the detail's filter, or an empty QVariant when that row is
 * not shown, and then emits linkChanged. linkNewRow writes the same value into a row being
 * inserted in the detail. followFilter moves the focus off a row the filter hid and then refreshes
 * the detail.
 */
#include "grid/GridMasterDetail.h"

#include "Dataset.h"
#include "Keys.h"
#include "grid/GridFilterModel.h"
#include "grid/GridRows.h"

namespace vantrel::grid {

GridMasterDetail::GridMasterDetail(Dataset* dataset, GridFilterModel* filter, const GridRows* rows,
                                   QObject* parent)
    : QObject(parent), dataset_(dataset), filter_(filter), rows_(rows) {}

void GridMasterDetail::linkDetail(GridMasterDetail* detail, int masterField, int detailField) {
    detail_ = detail;
    detail->master_ = this;
    detail->masterField_ = masterField;
    detail->detailField_ = detailField;
    Dataset* master = dataset_;
    connect(master, &Dataset::currentRowChanged, detail, &GridMasterDetail::updateLink);
    connect(master, &Dataset::stateChanged, detail, &GridMasterDetail::updateLink);
    connect(master, &Dataset::modelReset, detail, &GridMasterDetail::updateLink);
    connect(master, &Dataset::rowsRemoved, detail, &GridMasterDetail::updateLink);
    // Only an edit whose range covers both the master's current row and the link column can change
    // which rows the detail shows; any other edit leaves the link alone.
    connect(master, &Dataset::dataChanged, detail,
            [detail, master](const QModelIndex& tl, const QModelIndex& br) {
                const int row = master->currentRow();
                if (detail->masterField_ >= tl.column() && detail->masterField_ <= br.column() &&
                    row >= tl.row() && row <= br.row())
                    detail->updateLink();
            });
    // The detail is filtered at once, without waiting for a first signal from the master.
    detail->updateLink();
}

void GridMasterDetail::unlink() {
    // Disconnecting with this object as receiver also drops the dataChanged lambda, because that
    // connection has the detail as its context object.
    if (master_) disconnect(master_->dataset_, nullptr, this, nullptr);
}

bool GridMasterDetail::currentRowShown() const {
    return rows_->viewIndex(dataset_->currentRow()).isValid();
}

bool GridMasterDetail::canAddRow() const {
    return !master_ || master_->currentRowShown();
}

void GridMasterDetail::updateLink() {
    // master_ is set by linkDetail before any connection to updateLink exists, and followFilter
    // calls it only through detail_.
    const Dataset* master = master_->dataset_;
    const int row = master->currentRow();
    // A master row that the master's own filter hides gives an invalid value, so the detail shows
    // no rows instead of that hidden row's details.
    const bool shown = row >= 0 && master_->currentRowShown();
    filter_->setLink(dataset_, detailField_, shown ? master->valueAt(row, masterField_) : QVariant());
    emit linkChanged();
}

void GridMasterDetail::linkNewRow() {
    if (!master_) return;
    const Dataset* master = master_->dataset_;
    if (master->currentRow() < 0) return;
    const QVariant link = master->valueAt(master->currentRow(), masterField_);
    // The link is written only when its key text differs from what the new row already holds, so a
    // value that is already linked is left untouched.
    if (keyText(dataset_->value(detailField_)) != keyText(link)) dataset_->setValue(detailField_, link);
}

void GridMasterDetail::followFilter() {
    const int row = dataset_->currentRow();
    // If the focused row is hidden, the focus goes to the first data row shown. When no row is
    // shown, first() is invalid and focusRow does nothing.
    if (row >= 0 && !rows_->viewIndex(row).isValid()) rows_->focusRow(rows_->first());
    if (detail_) detail_->updateLink();
}

} // namespace vantrel::grid
