#pragma once
// The edit machine of the datasets a user edits, staging tables and register tables: the state (Browse,
// Insert, Edit), the buffer that holds the row being inserted or edited, and where views see that row.
//
//   insert  posts a pending row, then opens a new row in front of the current one (at the current row's
//           place, 0 in an empty dataset): views hear of one row inserted, then of the state and the
//           current row.
//   edit    copies the current row into the buffer; nothing happens while already inserting or editing; an
//           empty dataset throws.
//   setValue  needs insert or edit state; the dataset normalises the value (and may refuse it) before the
//           buffer holds it; views hear of the one cell.
//   post    stores the buffer as a row of the row store (RowValues), a register table after writing it to
//           its database; a refusal throws and leaves the row as typed, in the same state.
//   cancel  abandons the buffer: an insert's row leaves the views, an edited row shows its stored values
//           again. Nothing happens when not inserting or editing.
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

    void insert() override;
    void edit() override;
    void cancel() override;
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

    [[noreturn]] void fail(const QString& message) const;
    void requireEditing() const;
    bool isEditing() const { return state_ == State::Insert || state_ == State::Edit; }
    void setState(State s); // tells views when it changes
    // Leaves insert or edit state after a post or a cancel, telling no one.
    void endEditing() {
        state_ = State::Browse;
        buffer_.clear();
    }
    // Tells views that fields first..last of `row` changed, when a view listens.
    void rowChanged(int row, int first, int last);
    // Notes that something has been connected to dataChanged: until then, which is always for a table
    // built aside, rowChanged asks nothing of Qt's connection lists.
    void connectNotify(const QMetaMethod& signal) override;
    bool dataChangedWatched_ = false;

    State state_ = State::Inactive;
    std::vector<QVariant> buffer_; // the row being inserted or edited
    int pendingRow_ = -1;          // insert: the model row of the row being inserted
    int editRow_ = -1;             // edit: the model row of the row being edited
};

} // namespace vantrel
