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
// A write is never sent twice on its own. When the connection is lost once a write may have reached the
// server (its reply never came), the dead connection is replaced, the table is read again, and the write
// throws the verdict: "The server did not confirm the change; it is stored" (the row then shows what the
// server holds, in browse state) or "...; it is not stored" (the row stays as it was, in editing with the
// user's values, so that posting again stores it once). An insert is found again as a row with exactly the
// values sent under a key this table did not hold. When the table cannot be read either, the message says
// so, and the next post of that row reads again before anything is sent; cancelling forgets it. A
// connection found dead before anything is sent is replaced without a word (RegisterConnection).
//
// Rows come ordered by `id`. A new row goes in front of the current row and stays there after posting,
// until a refresh or a reopening reads the table's order again. Reading, walking or editing a closed
// table throws "<name>: Cannot perform this operation on a closed dataset". The connection is borrowed
// and must outlive the table.
//
// Threads: fetch from a worker thread while the table is closed and nothing else uses the connection; all
// else on the table's own thread.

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
    // close() (EditableDataset) drops the rows, abandoning a row being inserted or edited.

    const RegisterTableDef& definition() const { return def_; }
    db::ValueType fieldType(int field) const { return def_.columns[static_cast<size_t>(field)].type; }

    // Dataset; inserting, editing, posting (an INSERT reading back the key, or an UPDATE of the changed
    // columns), cancelling, removing (DELETE ... WHERE id = ?; a row being inserted is only abandoned),
    // closing and the rows views see (the table's rows plus the row being inserted) are the edit
    // machine's (EditableDataset).
    QString name() const override;
    int fieldCount() const override { return static_cast<int>(def_.columns.size()); }
    QString fieldName(int field) const override;
    int currentRow() const override;
    void setCurrentRow(int row) override; // posts a pending insert or edit first
    void refresh() override; // posts, re-reads, and keeps the current row by its key where it still exists
    using EditableDataset::value;
    void setValue(int field, const QVariant& value) override; // the key cannot be set, nor edited in a view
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
    void writePosted(std::vector<QVariant>& values) override;
    void storeInserted(int row, const std::vector<QVariant>& values) override;
    void storeEdited(const std::vector<QVariant>& values) override;
    void writeRemoval() override;
    void eraseCurrent() override;
    void abandoned() override;
    void closeRows() override;

    static std::optional<qint64> keyOf(const Row& row);
    static std::optional<qint64> keyOf(const QVariant& key);

    // UPDATE of these fields by key, holding their values as read in the WHERE.
    QString updateOf(const std::vector<int>& fields) const;

    // A write whose reply never came: what it was, and the row as it would leave the row (a deletion:
    // the row's key).
    struct Unconfirmed {
        enum class Kind { Insert, Update, Delete } kind;
        std::vector<QVariant> sent;
        std::vector<int> fields; // of `sent` that the write stores: an update's changed fields
    };
    struct Written {
        quint64 affectedRows;
        quint64 insertId;
    };
    // Runs the write `sql` with `parameters` bound in order. When the connection is lost once the write
    // may have been sent, settles `ifLost` instead.
    Written write(const QString& sql, const std::vector<QVariant>& parameters, Unconfirmed ifLost);
    // Reads the table again and throws whether the write is stored, the rows taking the outcome; when
    // the table cannot be read, the outcome of an insert or update is kept for the next post.
    [[noreturn]] void settle(Unconfirmed write);

    RegisterTableDef def_;
    std::vector<CellType> cellTypes_; // of each column, as the row store keeps it
    RegisterConnection& connection_;
    // Statements built once from the declaration.
    QString select_, insert_, delete_;

    std::vector<Row> rows_;
    int current_ = -1; // index into rows_; -1 when there are none
    // An insert or update of the row being edited whose outcome could not be read: settled before the row
    // is posted again.
    std::optional<Unconfirmed> unconfirmed_;
};

} // namespace vantrel::reg
