/*
 * Implements one live register table as an editable item model over rows read whole from the
 * database. fetch reads and type-checks every row in key order, and install or refresh puts the
 * rows in the model. writePosted and writeRemoval send a posted or removed row, and the store and
 * erase functions mirror it in rows_. An update writes only the changed columns, and only while
 * they still hold the values read, so a concurrent change shows up as an affected count other than
 * one. A write whose connection dropped before the reply is settled by rereading the table; if
 * that read fails too, the write waits in unconfirmed_ and is settled before the next write.
 */
#include "register/RegisterTable.h"

#include "Error.h"
#include "register/Register.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace vantrel::reg {

using db::ValueType;

namespace {

// Names come from the program's own declarations only, never from what a user typed.
QString quoted(const char* name) {
    return QLatin1Char('`') + QLatin1String(name) + QLatin1Char('`');
}

bool isIntegral(ValueType t) {
    return t == ValueType::Integer || t == ValueType::LargeInt;
}

// Values as the database tells them apart: NULL is no value, and text compares byte for byte.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a == b;
}

// Reported when an UPDATE or DELETE by key affects a count of rows other than one.
const QString kChangedByAnother = QStringLiteral("The row was changed or deleted by another user");
const QString kUnconfirmed = QStringLiteral("The server did not confirm the change");

} // namespace

// Builds the statements once from the definition: a SELECT of all columns ordered by key, a DELETE
// by key, and an INSERT of every column but the first, which the database assigns. For Involvement
// the insert is INSERT INTO `involvement` (`name`) VALUES (?).
RegisterTable::RegisterTable(const RegisterTableDef& def, RegisterConnection& connection, QObject* parent)
    : EditableDataset(parent), def_(def), connection_(connection) {
    QStringList all, placeholders;
    for (const RegisterColumn& c : def_.columns) {
        all.append(quoted(c.name));
        cellTypes_.push_back(db::cellTypeOf(c.type));
    }
    // Adds one placeholder per column after the first, matching the insert's column list.
    for (size_t i = 1; i < def_.columns.size(); ++i)
        placeholders.append(QStringLiteral("?"));
    const QString table = quoted(def_.table), key = quoted(def_.columns[keyField].name);
    select_ = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(all.join(QStringLiteral(", ")), table, key);
    insert_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, all.mid(1).join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    delete_ = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key);
}

RegisterTable::~RegisterTable() = default;

// For field 1 of Involvement this gives UPDATE `involvement` SET `name` = ? WHERE `id` = ? AND
// CAST(`name` AS BINARY) <=> CAST(? AS BINARY). The parameters are bound as new values, then the
// key, then the values read, which is the order writePosted builds. The null-safe <=> lets a
// column read as NULL match.
QString RegisterTable::updateOf(const std::vector<int>& fields) const {
    QStringList assignments, unchanged;
    for (const int f : fields) {
        const QString column = quoted(def_.columns[static_cast<size_t>(f)].name);
        assignments.append(column + QStringLiteral(" = ?"));
        // Text is compared as bytes, so that a change of case or of trailing spaces counts as a change.
        unchanged.append(isIntegral(fieldType(f))
                             ? column + QStringLiteral(" <=> ?")
                             : QStringLiteral("CAST(%1 AS BINARY) <=> CAST(? AS BINARY)").arg(column));
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
        .arg(quoted(def_.table), assignments.join(QStringLiteral(", ")), quoted(def_.columns[keyField].name),
             unchanged.join(QStringLiteral(" AND ")));
}

QString RegisterTable::name() const {
    return QLatin1String(def_.dataset);
}

QString RegisterTable::fieldName(int field) const {
    return QLatin1String(def_.columns[static_cast<size_t>(field)].name);
}

// ---- open, close, refresh ---------------------------------------------------------------------------

std::vector<RegisterTable::Row> RegisterTable::fetch() {
    // A column whose server type cannot carry the declared type is reported through fail before
    // any row is built.
    const db::Result result = connection_.query(select_);
    for (int c = 0; c < fieldCount(); ++c)
        if (!result.carries(c, fieldType(c)))
            fail(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                     .arg(fieldName(c), db::valueTypeName(fieldType(c)), result.serverTypeName(c)));
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(result.rowCount()));
    // cells is refilled for each result row, and each Row is built from it.
    std::vector<RowCell> cells(static_cast<size_t>(fieldCount()));
    for (int r = 0; r < result.rowCount(); ++r) {
        for (int c = 0; c < fieldCount(); ++c)
            cells[static_cast<size_t>(c)] = result.cellAt(r, c, fieldType(c));
        rows.emplace_back(cells);
    }
    return rows;
}

void RegisterTable::open() {
    if (isOpen()) return;
    install(fetch());
}

void RegisterTable::install(std::vector<Row> rows) {
    // close runs first, so the earlier rows go before the new ones arrive. The cursor starts on
    // the first row, or at -1 for an empty table.
    close();
    beginResetModel();
    rows_ = std::move(rows);
    resetState(State::Browse);
    current_ = rows_.empty() ? -1 : 0;
    endResetModel();
    Q_EMIT stateChanged(state());
    Q_EMIT currentRowChanged(current_);
}

// Closing drops the rows and what a write whose reply never came was about.
void RegisterTable::closeRows() {
    unconfirmed_.reset();
    rows_.clear();
    current_ = -1;
}

void RegisterTable::refresh() {
    requireOpen();
    // A pending edit is posted first; a failing post throws before any row is replaced.
    if (isEditing()) post();
    // The cursor follows its row by key across the reread. If that key is gone, or there was none,
    // the cursor keeps its index, clamped: at row 7 of a table now 5 rows long it lands on 4, and
    // from -1 it moves to 0.
    const std::optional<qint64> key =
        current_ >= 0 ? keyOf(rows_[static_cast<size_t>(current_)]) : std::nullopt;
    std::vector<Row> rows = fetch();
    beginResetModel();
    rows_ = std::move(rows);
    const auto same =
        std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return key && keyOf(r) == key; });
    if (rows_.empty())
        current_ = -1;
    else if (same != rows_.end())
        current_ = static_cast<int>(same - rows_.begin());
    else
        current_ = std::clamp(current_, 0, static_cast<int>(rows_.size()) - 1);
    endResetModel();
    Q_EMIT currentRowChanged(current_);
}

std::optional<qint64> RegisterTable::keyOf(const Row& row) {
    return row.isNull(keyField) ? std::nullopt : std::optional(row.integer(keyField));
}

std::optional<qint64> RegisterTable::keyOf(const QVariant& key) {
    return key.isNull() ? std::nullopt : std::optional(key.toLongLong());
}

// ---- cursor -----------------------------------------------------------------------------------------

int RegisterTable::currentRow() const {
    // While inserting, the current row is the row being inserted.
    return state() == State::Insert ? editedRow() : current_;
}

void RegisterTable::setCurrentRow(int row) {
    if (!isOpen()) return; // views may ask while closed
    // Moving the cursor posts a pending edit first, and a failing post leaves the cursor where it
    // was. Requests beyond either end land on the first or the last row.
    if (isEditing()) post();
    if (rows_.empty()) return;
    row = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
    if (row == current_) return;
    current_ = row;
    Q_EMIT currentRowChanged(current_);
}

// ---- editing ----------------------------------------------------------------------------------------

// INSERT, reading back the key, or UPDATE of the changed columns; a write whose outcome is not known yet is
// settled first, never sent again before.
void RegisterTable::writePosted(std::vector<QVariant>& values) {
    // settle always throws, so after an earlier write of unknown outcome this write is not sent in
    // the same call.
    if (unconfirmed_) settle(*unconfirmed_);
    // stored holds the field numbers 1 to fieldCount()-1, that is every column but the key: for
    // four columns it is {1, 2, 3}.
    std::vector<int> stored(static_cast<size_t>(fieldCount() - 1));
    std::iota(stored.begin(), stored.end(), 1);
    if (state() == State::Insert) {
        // The insert binds every value but the key, and the key is filled in from the insert id.
        // The Unconfirmed record keeps all values and fields, so settle can look for a row that
        // holds them.
        const std::vector<QVariant> parameters(values.begin() + 1, values.end());
        values[keyField] = static_cast<qint64>(
            write(insert_, parameters, {Unconfirmed::Kind::Insert, values, std::move(stored)}).insertId);
        return;
    }
    // Only the columns the user changed are written, and only while they still hold the values read: a
    // colleague's change of another column stays, one of the same column (or a deletion) is reported and
    // the row stays in editing with the user's values.
    const std::vector<QVariant> original = currentValues();
    std::vector<int> changed;
    for (const int f : stored)
        if (!sameValue(values[static_cast<size_t>(f)], original[static_cast<size_t>(f)]))
            changed.push_back(f);
    // An edit that changed nothing sends no statement.
    if (changed.empty()) return;
    std::vector<QVariant> parameters;
    for (const int f : changed)
        parameters.push_back(values[static_cast<size_t>(f)]);
    // The order is the changed values, the key, then the values read, matching updateOf's
    // placeholders.
    parameters.push_back(values[keyField]);
    for (const int f : changed)
        parameters.push_back(original[static_cast<size_t>(f)]);
    // The connection counts matched rows, so an update to the values already stored counts too.
    if (write(updateOf(changed), parameters, {Unconfirmed::Kind::Update, values, changed}).affectedRows != 1)
        throw Error(kChangedByAnother);
}

void RegisterTable::storeInserted(int row, const std::vector<QVariant>& values) {
    // The written row goes in at its position and becomes current.
    rows_.insert(rows_.begin() + row, Row(cellTypes_, values));
    current_ = row;
}

void RegisterTable::storeEdited(const std::vector<QVariant>& values) {
    rows_[static_cast<size_t>(current_)] = Row(cellTypes_, values);
}

void RegisterTable::abandoned() {
    unconfirmed_.reset(); // the row it was about goes
}

void RegisterTable::writeRemoval() {
    const QVariant key = storedCurrentValue(keyField);
    if (write(delete_, {key}, {Unconfirmed::Kind::Delete, {key}, {}}).affectedRows != 1)
        throw Error(kChangedByAnother);
}

void RegisterTable::eraseCurrent() {
    rows_.erase(rows_.begin() + current_);
    // After the last row is erased, the cursor moves to the new last row, or to -1 when no rows
    // remain.
    current_ = std::min(current_, static_cast<int>(rows_.size()) - 1);
}

// ---- writes the server did not confirm --------------------------------------------------------------

RegisterTable::Written RegisterTable::write(const QString& sql, const std::vector<QVariant>& parameters,
                                            Unconfirmed ifLost) {
    // Only an Error on a connection found lost leads to settle; any other Error is rethrown.
    // settle always throws, so control never reaches the end of the function.
    try {
        db::Statement statement = connection_.prepare(sql);
        for (size_t p = 0; p < parameters.size(); ++p)
            statement.bind(static_cast<int>(p), parameters[p]);
        statement.execute();
        return {statement.affectedRows(), statement.insertId()};
    } catch (const Error&) {
        if (!connection_.dropIfLost()) throw;
    }
    settle(std::move(ifLost));
}

void RegisterTable::settle(Unconfirmed write) {
    // The reread decides whether a write with no reply took effect. If the reread fails, an insert
    // or an update stays in unconfirmed_ for the next write to settle first.
    std::vector<Row> now;
    try {
        now = fetch();
    } catch (const Error& e) {
        // A deletion sent again can do no harm: it finds no row.
        if (write.kind != Unconfirmed::Kind::Delete) unconfirmed_ = std::move(write);
        throw Error(kUnconfirmed + QStringLiteral("; whether it is stored cannot be read now: ") +
                    e.message());
    }
    // Once the table is reread, the write is no longer pending, whatever the outcome.
    unconfirmed_.reset();
    // Compares only the fields the write sent: every non-key field for an insert, and the changed
    // fields for an update.
    const auto holdsSent = [&](const Row& row) {
        const std::vector<QVariant> values = row.unpack(cellTypes_);
        return std::all_of(write.fields.begin(), write.fields.end(), [&](int f) {
            return sameValue(values[static_cast<size_t>(f)], write.sent[static_cast<size_t>(f)]);
        });
    };
    // Whether the user changed the row being edited after the write was sent.
    const std::vector<QVariant>& typed = buffer();
    // Compares the non-key fields of the edit buffer with those sent; when not editing,
    // changedSince is false.
    const bool changedSince = isEditing() && !std::equal(typed.begin() + 1, typed.end(),
                                                         write.sent.begin() + 1, write.sent.end(), sameValue);
    const std::optional<qint64> key = keyOf(write.sent[keyField]); // none for an insert
    // An update or a deletion is looked up in the reread by the key it sent.
    const auto inNow = std::find_if(now.begin(), now.end(), [&](const Row& r) { return keyOf(r) == key; });
    bool stored = false;
    switch (write.kind) {
    case Unconfirmed::Kind::Insert: {
        // The latest row with exactly the values sent under a key this table did not hold.
        std::vector<std::optional<qint64>> known;
        // The keys held before the insert are sorted so that each candidate is checked by binary
        // search. The search runs from the end because the reread is ordered by key, so the
        // highest new key wins.
        for (const Row& r : rows_)
            known.push_back(keyOf(r));
        std::sort(known.begin(), known.end());
        const auto found = std::find_if(now.rbegin(), now.rend(), [&](const Row& r) {
            return holdsSent(r) && !std::binary_search(known.begin(), known.end(), keyOf(r));
        });
        if ((stored = found != now.rend())) {
            // The found row goes in at the edited row's position and becomes current.
            current_ = editedRow();
            rows_.insert(rows_.begin() + current_, std::move(*found));
            // Values typed since stay, as an edit of the stored row.
            insertWasStored(changedSince, keyField, *keyOf(rows_[static_cast<size_t>(current_)]));
        }
        break;
    }
    case Unconfirmed::Kind::Update:
        // An update counts as stored when the row still exists and holds every changed value. The
        // row then takes the server's values and leaves editing unless the user has typed since.
        if ((stored = inNow != now.end() && holdsSent(*inNow))) {
            rows_[static_cast<size_t>(current_)] = std::move(*inNow);
            if (!changedSince) resetState(State::Browse);
        }
        break;
    case Unconfirmed::Kind::Delete:
        // A deletion counts as stored when its key is gone from the reread.
        if ((stored = inNow == now.end())) removeCurrent();
        break;
    }
    if (stored && write.kind != Unconfirmed::Kind::Delete) {
        rowChanged(current_, 0, fieldCount() - 1);
        Q_EMIT stateChanged(state());
    }
    // The caller gets an error even when the write is stored, so the recovered outcome is always
    // reported.
    throw Error(kUnconfirmed +
                (stored ? QStringLiteral("; it is stored") : QStringLiteral("; it is not stored")));
}

// ---- values -----------------------------------------------------------------------------------------

QVariant RegisterTable::normalised(int field, const QVariant& v) const {
    // Invalid or NULL input becomes NULL. For an integer column, blank text becomes NULL, " 42 "
    // becomes 42 and "4x" is refused; other columns keep the text as given.
    if (!v.isValid() || v.isNull()) return {};
    if (isIntegral(fieldType(field))) {
        const QString text = v.toString().trimmed();
        if (text.isEmpty()) return {};
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (!ok) fail(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return n;
    }
    return v.toString();
}

QVariant RegisterTable::storedCurrentValue(int field) const {
    // With no current row this gives NULL.
    return current_ >= 0
               ? rows_[static_cast<size_t>(current_)].value(cellTypes_[static_cast<size_t>(field)], field)
               : QVariant();
}

void RegisterTable::setValue(int field, const QVariant& v) {
    requireEditing();
    // The key cannot be edited, because the insert reads it back from the server.
    if (field == keyField)
        fail(QStringLiteral("Field '%1' cannot be modified: the database assigns it").arg(fieldName(field)));
    EditableDataset::setValue(field, v);
}

QVariant RegisterTable::shownValueAt(int row, int field) const {
    return rows_[static_cast<size_t>(row)].value(cellTypes_[static_cast<size_t>(field)], field);
}

// ---- model ------------------------------------------------------------------------------------------

Qt::ItemFlags RegisterTable::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Views get the key column as not editable, matching setValue's refusal.
    return index.column() == keyField ? f : f | Qt::ItemIsEditable;
}

} // namespace vantrel::reg
