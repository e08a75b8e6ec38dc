/*
 * Serves the rows of one eMS statement as a read-only dataset and table model. Opening fetches a
 * shared db::Result on the eMS connection and maps each declared field to a result column.
 * fillRows then picks the visible result rows from the master link and the filter link, and
 * current_ and eof_ index into those visible rows. Reads by name go through cell(), which reads
 * the mapped column as the declared type and cuts long texts; the typed readers read the result
 * directly where the declared type allows. Opening, closing and each change of master row or
 * filter rebuild rows_ inside a model reset, which also drops the locate indexes.
 */
#include "ems/EmsDataset.h"

#include "Error.h"
#include "FilterExpression.h"
#include "KeyLink.h"
#include "Keys.h"
#include "ems/EmsConnection.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>

namespace vantrel::ems {

using db::ValueType;

namespace {

bool isIntegral(ValueType t) {
    return t == ValueType::Integer || t == ValueType::LargeInt;
}

// The key (keyText) of a value as a field of `type` holds it, so that a filter's text "09" or a master's
// integer finds an integer field's 9; nothing when the value does not convert to the field's kind.
std::optional<QString> fieldKey(ValueType type, const QVariant& v) {
    bool ok = true;
    switch (type) {
    case ValueType::Integer:
    case ValueType::LargeInt: {
        const qint64 n = v.toLongLong(&ok);
        return ok ? std::optional(keyText(n)) : std::nullopt;
    }
    case ValueType::Float: {
        const double d = v.toDouble(&ok);
        return ok ? std::optional(keyText(d)) : std::nullopt;
    }
    case ValueType::Boolean: {
        // Non-text values use QVariant::toBool. Text accepts true or false in any letter case, or
        // an integer whose non-zero value means true: " TRUE " gives true, "2" true, "0" false and
        // "yes" nothing.
        if (v.typeId() != QMetaType::QString) return keyText(v.toBool());
        const QString text = v.toString().trimmed();
        if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return keyText(true);
        if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return keyText(false);
        const qint64 n = text.toLongLong(&ok);
        return ok ? std::optional(keyText(n != 0)) : std::nullopt;
    }
    default:
        // Other kinds are keyed as given, with no conversion to the field's kind.
        return keyText(v);
    }
}

} // namespace

EmsDataset::EmsDataset(QString name, std::span<const EmsField> fields, std::function<QString()> statement,
                       EmsConnection& connection, QObject* parent)
    : Dataset(parent), name_(std::move(name)), fields_(fields), statement_(std::move(statement)),
      connection_(connection) {
    // Maps each declared spelling to its position, so field() finds names spelt as declared
    // without requireField; a repeated name keeps the later position.
    for (int i = 0; i < fieldCount(); ++i)
        fieldByName_.insert(fieldName(i), i);
    // Registering lets EmsConnection::disconnect close this dataset before it closes the
    // connection.
    connection_.registerDataset(this);
}

int EmsDataset::field(const QString& name) const {
    const auto it = fieldByName_.constFind(name);
    // Names not spelt as declared go to requireField, which resolves or rejects them.
    return it != fieldByName_.constEnd() ? *it : requireField(name);
}

EmsDataset::~EmsDataset() = default;

QString EmsDataset::fieldName(int field) const {
    return QString::fromLatin1(fields_[static_cast<size_t>(field)].name);
}

void EmsDataset::readOnly() const {
    throw Error(name_ + QStringLiteral(": Cannot modify a read-only dataset"));
}

void EmsDataset::requireOpen() const {
    if (!result_) throw Error(name_ + QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

void EmsDataset::open() {
    // When already open, the rows, filter and cursor stay as they are; reopening needs close()
    // first.
    if (result_) return;
    install(fetch());
}

EmsDataset::Fetched EmsDataset::fetch() const {
    return fetch(statement_());
}

EmsDataset::Fetched EmsDataset::fetch(const QString& statement) const {
    // Connects on first use. A connection or query failure throws before any dataset state
    // changes, and being const, fetch changes none in any case.
    db::Connection& connection = connection_.connect();
    Fetched fetched;
    // Held by shared_ptr so that several datasets of the same fields can install one result and
    // share its rows.
    fetched.result = std::make_shared<const db::Result>(connection.query(statement));
    const db::Result& result = *fetched.result;
    fetched.columns.reserve(fields_.size());
    // Every declared field must appear in the result with a type it carries; the first missing or
    // mismatched one throws and the fetched result is dropped. Extra columns are never looked up.
    for (const EmsField& f : fields_) {
        const QString fieldName = QString::fromLatin1(f.name);
        const int c = result.columnIndex(fieldName);
        if (c < 0) throw Error(QStringLiteral("%1: Field '%2' not found").arg(name_, fieldName));
        if (!result.carries(c, f.type))
            throw Error(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                            .arg(name_, fieldName, db::valueTypeName(f.type), result.serverTypeName(c)));
        // columns[i] is the result column of declared field i, whatever the statement's column
        // order.
        fetched.columns.push_back(c);
    }
    return fetched;
}

void EmsDataset::checkFields() const {
    // A statement may end with a semicolon, which the limit must come before.
    QString statement = statement_().trimmed();
    // Example: "SELECT * FROM t ; ;" trims to "SELECT * FROM t" and then runs as "SELECT * FROM t
    // LIMIT 0".
    while (statement.endsWith(u';'))
        statement = statement.chopped(1).trimmed();
    // The result is discarded; only the column checks in fetch matter, so the dataset's own state
    // is untouched.
    fetch(statement + QStringLiteral(" LIMIT 0"));
}

void EmsDataset::install(Fetched fetched) {
    // Taken before the swap: stateChanged(Browse) is emitted only when the dataset goes from
    // closed to open, not when it is installed again.
    const bool wasOpen = result_ != nullptr;
    beginResetModel();
    result_ = std::move(fetched.result);
    columns_ = std::move(fetched.columns);
    // Both links enumerate result rows, so they are invalidated for the new result before fillRows
    // asks them for rows.
    masterLink_.invalidate();
    filterLink_.invalidate();
    fillRows();
    endResetModel();
    // fillRows has set current_ to 0 or -1; views learn it after the reset.
    Q_EMIT currentRowChanged(current_);
    if (!wasOpen) Q_EMIT stateChanged(State::Browse);
}

void EmsDataset::close() {
    // When already closed there is no reset and no signal.
    if (!result_) return;
    beginResetModel();
    result_.reset();
    columns_.clear();
    rows_.clear();
    masterLink_.invalidate();
    filterLink_.invalidate();
    // The locate indexes hold visible positions of the dropped rows, so they go too.
    locateIndex_.clear();
    current_ = -1;
    eof_ = true;
    endResetModel();
    // stateChanged comes before currentRowChanged(-1) here, while install reports the row first.
    Q_EMIT stateChanged(State::Inactive);
    Q_EMIT currentRowChanged(current_);
}

KeyLink EmsDataset::linkOn(int field) const {
    // The visitor passes every result row with its cell value, not only the visible rows, so one
    // link serves any filter or master row; a closed dataset visits nothing. The lambda captures
    // this, so the link must not outlive the dataset.
    return KeyLink([this, field](const KeyLink::Visit& visit) {
        if (result_)
            for (int r = 0; r < result_->rowCount(); ++r)
                visit(r, cell(r, field));
    });
}

void EmsDataset::rebuildRows() {
    beginResetModel();
    fillRows();
    endResetModel();
    Q_EMIT currentRowChanged(current_);
}

void EmsDataset::fillRows() {
    // locateIndex_ maps to positions in rows_, so it is cleared whenever rows_ is refilled.
    rows_.clear();
    locateIndex_.clear();
    if (result_) {
        // The master's rows and the filter's rows, each from its link in the server's order; the rows in
        // both when there are both.
        static const std::vector<int> none;
        const std::vector<int>* linked = nullptr;
        if (detailField_ >= 0) {
            // A master that is closed or has no current row gives no key, and so no rows.
            const bool masterRow = master_ && master_->isOpen() && master_->currentRow() >= 0;
            const auto key = masterRow
                                 ? fieldKey(fieldType(detailField_), master_->currentValue(masterField_))
                                 : std::nullopt;
            // A master value that does not convert to the detail field's type, such as the text
            // "abc" for an integer field, also leaves no rows.
            linked = key ? &masterLink_.rowsOf(*key) : &none;
        }
        const std::vector<int>* kept = nullptr;
        // The filter applies only while filtered_ is on and a filter is set; an empty filterKey_
        // keeps nothing.
        if (filtered_ && filterField_ >= 0) kept = filterKey_ ? &filterLink_.rowsOf(*filterKey_) : &none;
        if (linked && kept) {
            // set_intersection needs both lists sorted, and both come from links that visit result
            // rows in ascending order. Example: master rows {2,5,7} and filter rows {5,7,9} give
            // rows_ {5,7}.
            std::set_intersection(linked->begin(), linked->end(), kept->begin(), kept->end(),
                                  std::back_inserter(rows_));
        } else if (linked || kept) {
            // Only one limit applies, so its list is copied as it stands.
            rows_ = linked ? *linked : *kept;
        } else {
            // With neither limit, every result row from 0 to rowCount-1 is visible: a result of 4
            // rows gives {0,1,2,3}.
            rows_.resize(static_cast<size_t>(result_->rowCount()));
            std::iota(rows_.begin(), rows_.end(), 0);
        }
    }
    // Every rebuild makes the first visible row current; eof_ is set only when nothing is visible.
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void EmsDataset::moveTo(int row) {
    // When the row is unchanged no signal is sent, so followers such as detail datasets do not
    // rebuild.
    if (row == current_) return;
    current_ = row;
    Q_EMIT currentRowChanged(current_);
}

void EmsDataset::first() {
    requireOpen();
    // Resetting eof_ lets a walk start again after next() has reached the end.
    eof_ = rows_.empty();
    moveTo(rows_.empty() ? -1 : 0);
}

void EmsDataset::next() {
    requireOpen();
    // At the last row the cursor stays and only eof_ is set, so a loop of next() until eof()
    // visits each row once.
    if (current_ + 1 < static_cast<int>(rows_.size()))
        moveTo(current_ + 1);
    else
        eof_ = true;
}

void EmsDataset::setCurrentRow(int row) {
    // Example with 5 visible rows: 9 becomes 4 and -3 becomes 0, and eof_ is cleared.
    if (rows_.empty()) return; // also when closed: views may ask
    eof_ = false;
    moveTo(std::clamp(row, 0, static_cast<int>(rows_.size()) - 1));
}

int EmsDataset::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant EmsDataset::cell(int resultRow, int field) const {
    const EmsField& f = fields_[static_cast<size_t>(field)];
    // isNull relies on a NULL coming back from the result as an invalid QVariant.
    QVariant v = result_->value(resultRow, columns_[static_cast<size_t>(field)], f.type);
    // Texts longer than width are cut: with width 5, "Hamburg" reads as "Hambu".
    if (f.width > 0 && v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        if (text.size() > f.width) v = text.left(f.width);
    }
    return v;
}

QVariant EmsDataset::valueAt(int row, int field) const {
    // An out-of-range row or field, or a closed dataset, gives an invalid QVariant instead of
    // throwing, since views may ask at any time.
    if (!result_ || row < 0 || row >= static_cast<int>(rows_.size()) || field < 0 || field >= fieldCount())
        return {};
    return cell(rows_[static_cast<size_t>(row)], field);
}

QVariant EmsDataset::value(int field) const {
    requireOpen();
    if (field < 0 || field >= fieldCount()) return {};
    // With no current row (no visible rows), every field reads as NULL.
    return current_ < 0 ? QVariant() : cell(rows_[static_cast<size_t>(current_)], field);
}

QVariant EmsDataset::data(const QModelIndex& index, int role) const {
    // Display and edit show the same raw value; other roles get nothing.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return valueAt(index.row(), index.column());
}

QVariant EmsDataset::currentValue(const QString& field) const {
    requireOpen();
    // field() throws for an unknown name.
    return value(this->field(field));
}

namespace {

qint64 int64Of(const QVariant& v) {
    if (!v.isValid()) return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::Double:
        // Doubles round half away from zero: 2.5 gives 3 and -2.5 gives -3.
        return std::llround(v.toDouble());
    default: {
        bool ok = false;
        // Strings must hold a whole integer: "42" gives 42, while "4.2" throws.
        const qint64 n = v.toString().toLongLong(&ok);
        if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
        return n;
    }
    }
}

int integerOf(const QVariant& v) {
    const qint64 n = int64Of(v);
    // A value outside int's range throws rather than wrapping: 3000000000 is refused.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(n));
    return static_cast<int>(n);
}

double floatOf(const QVariant& v) {
    if (!v.isValid()) return 0;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().toDouble(&ok) : v.toDouble(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return d;
}

bool booleanOf(const QVariant& v) {
    if (!v.isValid()) return false;
    // Text must be true or false in any letter case; "1" throws here, unlike the filter key, which
    // accepts integers.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
        if (s.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
        throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    }
    return v.toBool();
}

QString stringOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        // Booleans read as True and False.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        // Date-times print with a space between date and time, and with no time zone or
        // milliseconds.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return v.toString(); // empty for NULL
    }
}

QDate dateOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    // NULL reads as an invalid date; any value that is neither a date nor a date-time throws.
    case QMetaType::UnknownType:
        return {};
    default:
        throw Error(QStringLiteral("'%1' is not a valid date").arg(v.toString()));
    }
}

QDateTime dateTimeOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        // A date reads as its start of day in local time.
        return v.toDate().startOfDay();
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::UnknownType:
        return {};
    default:
        throw Error(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
    }
}

} // namespace

bool EmsDataset::isNull(const QString& field) const {
    return !currentValue(field).isValid();
}
qint64 EmsDataset::asInt64(const QString& field) const {
    return int64Of(currentValue(field));
}
int EmsDataset::asInteger(const QString& field) const {
    return integerOf(currentValue(field));
}
double EmsDataset::asFloat(const QString& field) const {
    return floatOf(currentValue(field));
}
bool EmsDataset::asBoolean(const QString& field) const {
    return booleanOf(currentValue(field));
}
QString EmsDataset::asString(const QString& field) const {
    return stringOf(currentValue(field));
}
QDate EmsDataset::asDate(const QString& field) const {
    return dateOf(currentValue(field));
}
QDateTime EmsDataset::asDateTime(const QString& field) const {
    return dateTimeOf(currentValue(field));
}

QVariant EmsDataset::resultValue(int resultRow, const QString& field) const {
    requireOpen();
    return cell(resultRow, this->field(field));
}
// The typed readers of the walks read the result straight where the declared type allows, with no
// QVariant in between; the QVariant path converts every other case.
int EmsDataset::integerAt(int resultRow, int f) const {
    requireOpen();
    // The direct read applies only to Integer fields; LargeInt and other types go through cell and
    // integerOf with its range check.
    if (fieldType(f) == ValueType::Integer)
        return result_->toInt(resultRow, columns_[static_cast<size_t>(f)]);
    return integerOf(cell(resultRow, f));
}
qint64 EmsDataset::int64At(int resultRow, const QString& field) const {
    return int64Of(resultValue(resultRow, field));
}
double EmsDataset::floatAt(int resultRow, int f) const {
    requireOpen();
    if (fieldType(f) == ValueType::Float)
        return result_->toDouble(resultRow, columns_[static_cast<size_t>(f)]);
    return floatOf(cell(resultRow, f));
}
QString EmsDataset::stringAt(int resultRow, int f) const {
    requireOpen();
    // Direct texts get the same width cut that cell applies.
    if (fieldType(f) == ValueType::Text || fieldType(f) == ValueType::Memo) {
        QString text = result_->toText(resultRow, columns_[static_cast<size_t>(f)]);
        if (fieldWidth(f) > 0 && text.size() > fieldWidth(f)) text.truncate(fieldWidth(f));
        return text;
    }
    return stringOf(cell(resultRow, f));
}
QDate EmsDataset::dateAt(int resultRow, int f) const {
    requireOpen();
    // Date fields are read straight from the result; a DateTime field goes through cell and keeps
    // only its date.
    if (fieldType(f) == ValueType::Date) return result_->toDate(resultRow, columns_[static_cast<size_t>(f)]);
    return dateOf(cell(resultRow, f));
}

bool EmsDataset::isNullAt(int resultRow, int f) const {
    requireOpen();
    return result_->isNull(resultRow, columns_[static_cast<size_t>(f)]);
}
QString EmsDataset::serverTextAt(int resultRow, int f) const {
    requireOpen();
    return result_->toText(resultRow, columns_[static_cast<size_t>(f)]);
}

bool EmsDataset::locate(const QString& fieldName, const QVariant& value) {
    requireOpen();
    const int field = this->field(fieldName);
    const ValueType type = fieldType(field);
    // The value is keyed as the field holds it, so "09" finds 9 in an integer field; a value that
    // does not convert finds nothing.
    const std::optional<QString> wanted = fieldKey(type, value);
    if (!wanted) return false;
    // Integer and text fields get an index on first use, so a locate per row of another dataset stays
    // linear; other types are rare enough to scan.
    if (isIntegral(type) || type == ValueType::Text || type == ValueType::Memo) {
        // try_emplace builds a field's index only on its first locate since rows_ last changed.
        auto [it, fresh] = locateIndex_.try_emplace(field);
        QHash<QString, int>& index = it->second;
        if (fresh) {
            index.reserve(static_cast<qsizetype>(rows_.size()));
            // Walking backwards lets earlier rows overwrite later ones: if rows 3 and 0 both hold
            // "A", row 3 is inserted first, then row 0 replaces it, and locate finds 0. NULL cells
            // are left out.
            for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
                const QVariant v = cell(rows_[static_cast<size_t>(row)], field);
                if (v.isValid()) index.insert(keyText(v), row); // the first row wins
            }
        }
        const auto found = index.constFind(*wanted);
        if (found == index.constEnd()) return false;
        eof_ = false;
        // The index holds visible positions, so the cursor moves straight to the one found.
        moveTo(*found);
        return true;
    }
    // Other types compare the given QVariant with the cell directly rather than by key, so the
    // value must already be of the field's kind.
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const QVariant v = cell(rows_[static_cast<size_t>(row)], field);
        if (v.isValid() && v == value) {
            eof_ = false;
            moveTo(row);
            return true;
        }
    }
    return false;
}

void EmsDataset::setFilter(const QString& expression) {
    if (const auto filter = parseFilterExpression(name_, expression)) {
        filterField_ = requireField(filter->field);
        // A value that fits no value of the field leaves filterKey_ empty, so filtering keeps no
        // rows.
        filterKey_ = fieldKey(fieldType(filterField_), filter->value);
        filterLink_ = linkOn(filterField_);
    } else {
        // No parsed filter clears the field and the key; filtered_ keeps its setting.
        filterField_ = -1;
        filterKey_.reset();
    }
    filter_ = expression;
    // Rows change only while filtering is on and the dataset is open; otherwise the filter waits
    // for the next rebuild.
    if (filtered_ && result_) rebuildRows();
}

void EmsDataset::setFiltered(bool on) {
    if (on == filtered_) return;
    filtered_ = on;
    if (result_) rebuildRows();
}

void EmsDataset::setMaster(EmsDataset* master, const QString& masterField, const QString& detailField) {
    // Drops every connection from the previous master to this dataset, so only the new master
    // drives it.
    if (master_) disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    masterField_ = masterField;
    detailField_ = requireField(detailField);
    masterLink_ = linkOn(detailField_);
    // Each change of the master's current row rebuilds this dataset's rows and returns it to its
    // first row.
    connect(master_, &Dataset::currentRowChanged, this, &EmsDataset::followMaster);
    if (result_) rebuildRows();
}

void EmsDataset::followMaster() {
    // A closed dataset has nothing to rebuild; opening applies the master then.
    if (result_) rebuildRows();
}

} // namespace vantrel::ems
