/*
 * Implements the edit machine: each public operation checks the state, moves the row between the
 * buffer and the dataset's hooks in a fixed order, and brackets every change of row count with the
 * model's begin/end calls so that views see it at the right moment. state_, buffer_, pendingRow_
 * and editRow_ are shared by all of them. valueAt and valuesAt map model rows to stored rows
 * around the pending insert row. The write hooks run before any state or view changes, so a throw
 * from them leaves everything as it was.
 */
#include "EditableDataset.h"

#include "Error.h"

#include <QMetaMethod>

namespace vantrel {

// Every refusal of this class goes through here, so each message starts with the dataset's name.
void EditableDataset::fail(const QString& message) const {
    throw Error(name() + QStringLiteral(": ") + message);
}

void EditableDataset::requireOpen() const {
    if (state_ == State::Inactive) fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void EditableDataset::requireEditing() const {
    requireOpen();
    if (!isEditing()) fail(QStringLiteral("Dataset not in edit or insert mode"));
}

void EditableDataset::setState(State s) {
    if (state_ == s) return;
    state_ = s;
    Q_EMIT stateChanged(s);
}

// The model indexes are made only when a view listens: a preparation or an import fills tables that none
// shows.
void EditableDataset::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&EditableDataset::dataChanged)) dataChangedWatched_ = true;
    Dataset::connectNotify(signal);
}

// The QMetaMethod is looked up once. Qt's connection lists are asked only after a connection was
// noted, so a table that no view watches pays one flag test per change.
void EditableDataset::rowChanged(int row, int first, int last) {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&EditableDataset::dataChanged);
    if (dataChangedWatched_ && isSignalConnected(signal))
        Q_EMIT dataChanged(index(row, first), index(row, last));
}

// Posting first keeps at most one row buffered. state_ is set between beginInsertRows and
// endInsertRows, and not through setState, so rowCount already counts the pending row at
// endInsertRows, and stateChanged follows the row.
void EditableDataset::insert() {
    requireOpen();
    if (isEditing()) post();
    pendingRow_ = beginInsert();
    buffer_.assign(static_cast<size_t>(fieldCount()), QVariant());
    beginInsertRows({}, pendingRow_, pendingRow_);
    state_ = State::Insert;
    endInsertRows();
    Q_EMIT stateChanged(state_);
    Q_EMIT currentRowChanged(pendingRow_);
    afterInsert();
}

void EditableDataset::edit() {
    requireOpen();
    if (isEditing()) return;
    if (!hasCurrentRow()) fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    buffer_ = currentValues();
    editRow_ = currentRow();
    setState(State::Edit);
}

// editedRow is read before endEditing, since it answers -1 once the state is Browse.
void EditableDataset::post() {
    requireOpen();
    if (!isEditing()) return;
    writePosted(buffer_); // a refusal throws here: the row stays as typed
    const bool inserting = state_ == State::Insert;
    const int row = editedRow();
    // Decided before anything changes, so that views hear of a row leaving before it has left.
    const bool shown = showsPosted(buffer_);
    if (inserting) {
        // After endEditing the pending row is neither pending nor shown, so rowCount drops by one
        // exactly at endRemoveRows.
        if (!shown) beginRemoveRows({}, row, row);
        storeInserted(row, buffer_);
    } else {
        // An edited row that a filter hides may shift every shown row after it, so views are reset
        // rather than told of one row.
        if (!shown) beginResetModel();
        storeEdited(buffer_);
    }
    endEditing();
    if (shown)
        rowChanged(row, 0, fieldCount() - 1);
    else if (inserting)
        endRemoveRows();
    else
        endResetModel();
    Q_EMIT stateChanged(state_);
    if (inserting) Q_EMIT currentRowChanged(currentRow());
}

// This does nothing in Browse or Inactive state, which removeCurrent relies on. abandoned runs
// while the state still says Insert or Edit.
void EditableDataset::cancel() {
    if (state_ == State::Insert) {
        abandoned();
        // The removal starts while rowCount still counts the pending row; endEditing then makes
        // the count drop before endRemoveRows.
        beginRemoveRows({}, pendingRow_, pendingRow_);
        endEditing();
        endRemoveRows();
        Q_EMIT stateChanged(state_);
        Q_EMIT currentRowChanged(currentRow());
    } else if (state_ == State::Edit) {
        abandoned();
        endEditing();
        rowChanged(currentRow(), 0, fieldCount() - 1);
        Q_EMIT stateChanged(state_);
    }
}

// A pending insert was never stored, so cancelling it is the whole removal.
void EditableDataset::remove() {
    requireOpen();
    if (state_ == State::Insert) return cancel();
    if (!hasCurrentRow()) fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    writeRemoval(); // a refusal throws here: the row, and an edit of it, stay
    removeCurrent();
}

// currentRow is read after the cancel. After eraseCurrent, currentRowChanged reports the row the
// dataset made current (the next row, or else the last).
void EditableDataset::removeCurrent() {
    cancel(); // an edit of the removed row has nothing left to store
    const int row = currentRow();
    beginRemoveRows({}, row, row);
    eraseCurrent();
    endRemoveRows();
    Q_EMIT currentRowChanged(currentRow());
}

// resetState runs inside the reset bracket: rowCount answers 0 once state_ is Inactive, and
// closeRows works while views wait for endResetModel.
void EditableDataset::close() {
    if (state_ == State::Inactive) return;
    beginResetModel();
    resetState(State::Inactive);
    closeRows();
    endResetModel();
    Q_EMIT stateChanged(state_);
    Q_EMIT currentRowChanged(-1);
}

// abandoned is called only if an insert or edit was going, and before state_ leaves it. Both row
// markers return to -1.
void EditableDataset::resetState(State s) {
    if (isEditing()) abandoned();
    state_ = s;
    buffer_.clear();
    pendingRow_ = editRow_ = -1;
}

int EditableDataset::editedRow() const {
    return state_ == State::Insert ? pendingRow_ : state_ == State::Edit ? editRow_ : -1;
}

// The pending row is now a stored row at the same model row, so the row count does not change.
// With keepEditing, `field` must be a valid index, since the buffer is indexed without a check;
// the buffer keeps what was typed.
void EditableDataset::insertWasStored(bool keepEditing, int field, const QVariant& value) {
    if (state_ != State::Insert) return;
    if (!keepEditing) return endEditing();
    buffer_[static_cast<size_t>(field)] = value;
    editRow_ = pendingRow_;
    state_ = State::Edit;
}

// An out-of-range field gives an invalid value here, where setValue throws.
QVariant EditableDataset::value(int field) const {
    requireOpen();
    if (field < 0 || field >= fieldCount()) return {};
    if (isEditing()) return buffer_[static_cast<size_t>(field)];
    return storedCurrentValue(field);
}

// normalised may throw, in which case the buffer keeps its old value.
void EditableDataset::setValue(int field, const QVariant& v) {
    requireEditing();
    if (field < 0 || field >= fieldCount()) fail(QStringLiteral("Field index out of range"));
    buffer_[static_cast<size_t>(field)] = normalised(field, v);
    if (dataChangedWatched_) rowChanged(currentRow(), field, field); // finding the row costs a walk
}

// During an insert, model rows after the pending one map to stored rows one lower. Example:
// pending row 2 with stored rows 0..4 gives rowCount 6; model row 5 reads stored row 4, and model
// row 6 becomes 5, which is not below rowsShown and so is invalid.
QVariant EditableDataset::valueAt(int row, int field) const {
    if (state_ == State::Inactive || field < 0 || field >= fieldCount() || row < 0) return {};
    if (state_ == State::Insert) {
        if (row == pendingRow_) return buffer_[static_cast<size_t>(field)];
        if (row > pendingRow_) --row;
    }
    if (row >= rowsShown()) return {};
    // In Edit state there is no pending row, so editRow_ is compared with the stored row directly.
    if (state_ == State::Edit && row == editRow_) return buffer_[static_cast<size_t>(field)];
    return shownValueAt(row, field);
}

// Uses the same mapping as valueAt. A row out of range gives fieldCount invalid values, never an
// empty vector.
std::vector<QVariant> EditableDataset::valuesAt(int row) const {
    const int fields = fieldCount();
    if (state_ == State::Inactive || row < 0) return std::vector<QVariant>(size_t(fields));
    if (state_ == State::Insert) {
        if (row == pendingRow_) return buffer_;
        if (row > pendingRow_) --row;
    }
    if (row >= rowsShown()) return std::vector<QVariant>(size_t(fields));
    if (state_ == State::Edit && row == editRow_) return buffer_;
    return shownValuesAt(row);
}

std::vector<QVariant> EditableDataset::shownValuesAt(int row) const {
    std::vector<QVariant> values;
    values.reserve(size_t(fieldCount()));
    for (int field = 0; field < fieldCount(); ++field)
        values.push_back(shownValueAt(row, field));
    return values;
}

// The model is flat: a valid parent has no rows.
int EditableDataset::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || state_ == State::Inactive) return 0;
    return rowsShown() + (state_ == State::Insert ? 1 : 0);
}

QVariant EditableDataset::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return valueAt(index.row(), index.column());
}

// If setCurrentRow does not land on the row, the edit is refused. A throw from setValue after
// edit() leaves the dataset in Edit state with the buffer unchanged. Only Error is caught.
bool EditableDataset::setData(const QModelIndex& index, const QVariant& v, int role) {
    if (!index.isValid() || role != Qt::EditRole || state_ == State::Inactive) return false;
    try {
        if (index.row() != currentRow()) setCurrentRow(index.row());
        if (index.row() != currentRow()) return false;
        if (state_ == State::Browse) edit();
        setValue(index.column(), v);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace vantrel
