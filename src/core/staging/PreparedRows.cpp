/*
 * Tracks which rows of a staging table differ from their prepared values. noteEdit keeps a row's
 * prepared values for as long as the row holds something else, and added rows are listed apart.
 * The StagingTable methods below compare what each row shows against those values, and can write a
 * row's prepared values back through the usual edit and post.
 */
#include "staging/PreparedRows.h"

#include "staging/StagingRows.h"

namespace vantrel {

namespace staging {

void PreparedRows::noteEdit(Row& r, const RowValues& now, const std::vector<CellType>& types) {
    // An added row counts as edited in every field, so no prepared values are kept for it.
    if (!tracking_ || added_.contains(&r)) return;
    const auto before = prepared_.find(&r);
    const RowValues& prepared = before != prepared_.end() ? before->second : r.values;
    // When the row goes back to its prepared values, the kept copy is dropped, so editedCount goes
    // down again.
    if (prepared.unpack(types) == now.unpack(types)) {
        if (before != prepared_.end()) prepared_.erase(before);
    } else if (before == prepared_.end()) {
        // On the first change, the row's current values are the prepared ones and are moved out of
        // the row. The caller must give r its new values after this call.
        prepared_.emplace(&r, std::move(r.values));
    }
}

} // namespace staging

// ---- a staging table's edits since its rows were prepared or imported -------------------------------

const Row* StagingTable::shownRow(int row) const {
    // While inserting, the shown row at editedRow is the new row, which is not yet stored, so it
    // has no Row. The rows after it shift by one: if the insert is at 2, shown row 3 is stored row
    // 2.
    if (state() == State::Insert) {
        if (row == editedRow()) return nullptr;
        if (row > editedRow()) --row;
    }
    return d_->view().at(row);
}

bool StagingTable::isCellEdited(int row, int field) const {
    if (!d_->prepared.tracking() || !isOpen() || row < 0 || row >= rowCount() || field < 0 ||
        field >= fieldCount())
        return false;
    const Row* r = shownRow(row);
    // A row that is being inserted, or was added since tracking began, counts as edited in every
    // cell.
    if (!r || d_->prepared.isAdded(r)) return true;
    const RowValues* prepared = d_->prepared.preparedValuesOf(r);
    const RowValues& before = prepared ? *prepared : r->values;
    // valueAt includes the edit buffer, so an unposted change already marks the cell as edited.
    return valueAt(row, field) != before.value(cellTypes_[static_cast<size_t>(field)], field);
}

bool StagingTable::isRowEdited(int row) const {
    for (int field = 0; field < fieldCount(); ++field)
        if (isCellEdited(row, field)) return true;
    return false;
}

int StagingTable::editedRowCount() const {
    return d_->prepared.editedCount();
}

bool StagingTable::restorePrepared(int row) {
    requireOpen();
    // A pending edit of this row is cancelled rather than posted, so it is not recorded as a
    // change before the restore.
    if (state() == State::Edit && row == editedRow()) cancel();
    postPending();
    const Row* r = d_->view().at(row);
    // Returns false when there is no row, when nothing is tracked, or when the row was added. An
    // added row has no prepared values to go back to.
    if (!r || !d_->prepared.tracking() || d_->prepared.isAdded(r)) return false;
    const RowValues* prepared = d_->prepared.preparedValuesOf(r);
    if (!prepared) return true; // as prepared already
    const std::vector<QVariant> values = prepared->unpack(cellTypes_);
    // The prepared values are written back through edit and post, so the indexes, the filter and
    // the edit tracking all see the change as they would any other edit.
    setCurrentRow(row);
    edit();
    for (int field = 0; field < fieldCount(); ++field)
        setValue(field, values[static_cast<size_t>(field)]);
    post(); // the row equals its prepared values again: no longer edited
    return true;
}

} // namespace vantrel
