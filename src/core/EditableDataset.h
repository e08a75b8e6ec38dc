#pragma once
// The edit machine of the datasets a user edits, staging tables and register tables: the state (Browse,
// Insert, Edit), the buffer that holds the row being inserted or edited, and where views see that row.
// It is written once, here; each dataset says through the hooks below how it keeps its rows.
//
//   insert  posts a pending row, then opens a new row in front of the current one (at the current row's
//           place, 0 in an empty dataset): views hear of one row inserted, then of the state and the
//           current row.
//   edit    copies the current row into the buffer; nothing happens while already inserting or editing; an
//           empty dataset throws.
//   setValue  needs insert or edit state; the dataset normalises the value (and may refuse it) before the
//           buffer holds it; views hear of the one cell.
//   post    stores the buffer: first where it must go (a register table's database; a refusal throws and
//           leaves the row as typed, in the same state), then as a row of the dataset. Views hear of the
//           row's fields, the state and, after an insert, the current row; a row that the dataset no longer
//           shows (a filter hides it) leaves the views instead: an insert's as a removed row, an edited
//           one by a reset.
//   cancel  abandons the buffer: an insert's row leaves the views, an edited row shows its stored values
//           again. Nothing happens when not inserting or editing.
//   remove  deletes the current row (first where it must go, a refusal throwing and changing nothing),
//           abandoning an edit first; removing the row being inserted cancels it. Views hear of the row
//           removed and the new current row.
//   close   abandons an insert or edit and closes; views hear of a reset, the state and the current row -1.
//           What becomes of the rows is the dataset's (a staging table keeps them).
//   value, valueAt  read the buffer for the row being inserted or edited, the stored rows elsewhere.
//
// Errors name the dataset: "<name>: Cannot perform this operation on a closed dataset", "<name>: Dataset
// not in edit or insert mode", "<name>: Cannot perform this operation on an empty dataset".

#include "Dataset.h"

#include <vector>

namespace vantrel {

class EditableDataset : public Dataset {
    Q_OBJECT
public:
    using Dataset::Dataset;

    State state() const override { return state_; }
    bool isReadOnly() const override { return false; }

    void insert() final;
    void edit() final;
    void post() final;
    void cancel() final;
    void remove() final;
    void close();
    using Dataset::value;
    QVariant value(int field) const override;
    void setValue(int field, const QVariant& value) override;
    QVariant valueAt(int row, int field) const override;
    // Every field of `row` as valueAt gives it, the row found once: for a walk that reads whole rows.
    std::vector<QVariant> valuesAt(int row) const;

    // QAbstractTableModel: the stored rows a view sees, plus the row being inserted. Editing a cell moves
    // to its row (posting a pending row), edits it and sets the value; false when that is refused.
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void requireOpen() const;

protected:
    // What each dataset keeps its own way.
    virtual int rowsShown() const = 0;                           // the stored rows a view sees
    virtual QVariant shownValueAt(int row, int field) const = 0; // of those rows
    virtual std::vector<QVariant> shownValuesAt(int row) const; // every field of one; by default each in turn
    virtual std::vector<QVariant> currentValues() const = 0;    // the current stored row's, for edit
    virtual QVariant storedCurrentValue(int field) const = 0;   // invalid when there is no current row
    virtual bool hasCurrentRow() const = 0;
    // Where insert places the new row (the current row's place, or 0); the dataset notes what it needs.
    virtual int beginInsert() = 0;
    virtual void afterInsert() {}
    // The value as the field holds it; throws Error to refuse it.
    virtual QVariant normalised(int field, const QVariant& value) const = 0;

    // Posting. writePosted sends the row being inserted or edited where it must go before it is kept (a
    // register table's database): a refusal throws and nothing has changed; it may complete `values` (a
    // key the database gave). showsPosted says whether views still show a row with these values where it
    // was (a filter may hide it). storeInserted keeps the inserted row at model row `row`, storeEdited the
    // current row's new values; either makes the row current (or, hidden, the row a view now shows in its
    // place) and cannot fail.
    virtual void writePosted(std::vector<QVariant>& values) { (void)values; }
    virtual bool showsPosted(const std::vector<QVariant>& values) const {
        (void)values;
        return true;
    }
    virtual void storeInserted(int row, const std::vector<QVariant>& values) = 0;
    virtual void storeEdited(const std::vector<QVariant>& values) = 0;
    // Removing. writeRemoval deletes the current row where it must go first (a refusal throws and nothing
    // has changed); eraseCurrent drops it from the rows, the row after it (or else the last) becoming
    // current, and cannot fail.
    virtual void writeRemoval() {}
    virtual void eraseCurrent() = 0;
    // An insert or edit was abandoned (cancel, close, a removal).
    virtual void abandoned() {}
    // Closing: what becomes of the rows (kept, or dropped). The views are being reset.
    virtual void closeRows() = 0;

    [[noreturn]] void fail(const QString& message) const;
    void requireEditing() const;
    bool isEditing() const { return state_ == State::Insert || state_ == State::Edit; }
    // The model row of the row being edited, or being inserted; -1 in browse state.
    int editedRow() const;
    // The buffer of the row being inserted or edited; empty otherwise.
    const std::vector<QVariant>& buffer() const { return buffer_; }
    // Opens (Browse) or closes (Inactive), abandoning an insert or edit without telling anyone: for a
    // dataset that resets its views around the change and then tells them of the state and current row.
    void resetState(State s);
    // Removes the current stored row from the dataset and the views, abandoning an edit first: the second
    // half of remove, for a deletion found done some other way.
    void removeCurrent();
    // An insert whose row turned out stored at its place (a write whose reply came late): ends in browse
    // state, or with `keepEditing` goes on as an edit of that row, `field` of the buffer completed with
    // `value` (the key the store gave). Tells no one.
    void insertWasStored(bool keepEditing, int field = -1, const QVariant& value = {});
    // Tells views that fields first..last of `row` changed, when a view listens.
    void rowChanged(int row, int first, int last);
    // Notes that something has been connected to dataChanged: until then, which is always for a table
    // built aside, rowChanged asks nothing of Qt's connection lists.
    void connectNotify(const QMetaMethod& signal) override;
    bool dataChangedWatched_ = false;

private:
    // Leaves insert or edit state after a post or a cancel, telling no one.
    void endEditing() {
        state_ = State::Browse;
        buffer_.clear();
    }
    void setState(State s); // tells views when it changes

    State state_ = State::Inactive;
    std::vector<QVariant> buffer_; // the row being inserted or edited
    int pendingRow_ = -1;          // insert: the model row of the row being inserted
    int editRow_ = -1;             // edit: the model row of the row being edited
};

} // namespace vantrel
