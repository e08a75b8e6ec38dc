#pragma once
// A live table of the register database: every row of one SQL table, read when the table opens, with a
// current row; each posted insert, change or deletion is written to the database at once with a prepared
// statement (the session commits each statement), rows identified by their key `id` (the first declared
// column, assigned by the database on insert and read back). There is no cached writing. The rows read
// are kept packed in the program's row store (RowValues).
//
// A change writes only the columns the user changed, and only where they still hold the values read:
// otherwise (a colleague changed the same column or deleted the row) the change, like the deletion of a
// row that is gone, throws "The row was changed or deleted by another user" and leaves the row as it was,
// in editing with the user's values; a refresh shows the colleague's row.
//
// A write the database refuses throws Error with the server's message and leaves the row in insert or
// edit state with the values as typed, so the user can correct or cancel it. Only the declared table and
// column names, constants of the program, ever become SQL text; values always travel as bound parameters.
//
// Rows come ordered by `id`. A new row goes in front of the current row and stays there after posting,
// until a refresh or a reopening reads the table's order again. Reading, walking or editing a closed
// table throws "<name>: Cannot perform this operation on a closed dataset". The connection is borrowed
// and must outlive the table.

#include "EditableDataset.h"
#include "db/Result.h"
#include "store/RowValues.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace vantrel::reg {

class RegisterConnection;

struct RegisterColumn {
    const char* name;
    db::ValueType type;
};

// One register table: the dataset's name, the SQL table, and its columns with the key `id` first.
struct RegisterTableDef {
    const char* dataset;
    const char* table;
    std::span<const RegisterColumn> columns;
};

class RegisterTable : public EditableDataset {
    Q_OBJECT
public:
    static constexpr int keyField = 0;

    RegisterTable(const RegisterTableDef& def, RegisterConnection& connection, QObject* parent = nullptr);
    ~RegisterTable() override;

    // Reads every row (connecting first if needed) and makes the first current; nothing happens when
    // already open. Throws, closed, on failure.
    void open();
    // Opening in two steps, for work on another thread: fetch reads every row (connecting first if
    // needed), touching no model; install puts them in place on the table's own thread and opens the
    // table. open() is install(fetch()).
    using Row = RowValues;
    std::vector<Row> fetch();
    void install(std::vector<Row> rows);
    // Drops the rows, abandoning a row being inserted or edited; nothing happens when already closed.
    void close();

    const RegisterTableDef& definition() const { return def_; }
    db::ValueType fieldType(int field) const { return def_.columns[static_cast<size_t>(field)].type; }

    // Dataset; inserting, editing, cancelling and the rows views see (the table's rows plus the row being
    // inserted) are the edit machine's (EditableDataset).
    QString name() const override;
    int fieldCount() const override { return static_cast<int>(def_.columns.size()); }
    QString fieldName(int field) const override;
    int currentRow() const override;
    void setCurrentRow(int row) override; // posts a pending insert or edit first
    void post() override;                 // INSERT (reading back the key) or UPDATE of the changed columns
    void remove() override;               // DELETE ... WHERE id = ?; a row being inserted is only abandoned
    void refresh() override; // posts, re-reads, and keeps the current row by its key where it still exists
    using EditableDataset::value;
    void setValue(int field, const QVariant& value) override; // the key cannot be set
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // EditableDataset
    int rowsShown() const override { return static_cast<int>(rows_.size()); }
    QVariant shownValueAt(int row, int field) const override;
    std::vector<QVariant> currentValues() const override {
        return rows_[static_cast<size_t>(current_)].unpack(cellTypes_);
    }
    QVariant storedCurrentValue(int field) const override;
    bool hasCurrentRow() const override { return current_ >= 0; }
    int beginInsert() override { return std::max(current_, 0); }
    QVariant normalised(int field, const QVariant& v) const override;

    static std::optional<qint64> keyOf(const Row& row);

    // UPDATE of these fields by key, holding their values as read in the WHERE.
    QString updateOf(const std::vector<int>& fields) const;

    RegisterTableDef def_;
    std::vector<CellType> cellTypes_; // of each column, as the row store keeps it
    RegisterConnection& connection_;
    // Statements built once from the declaration.
    QString select_, insert_, delete_;

    std::vector<Row> rows_;
    int current_ = -1; // index into rows_; -1 when there are none
};

} // namespace vantrel::reg
