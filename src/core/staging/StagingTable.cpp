#include "StagingTable.h"

#include "Error.h"
#include "FilterExpression.h"
#include "KeyLink.h"
#include "Keys.h"
#include "store/RowTree.h"
#include "store/RowValues.h"

#include <QLocale>
#include <QMetaMethod>
#include <QThreadPool>

#include <cmath>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vantrel {

namespace {

bool isText(FieldType t) {
    return t == FieldType::Text || t == FieldType::UnicodeText;
}

QString typeName(FieldType t) {
    switch (t) {
    case FieldType::Text:
    case FieldType::UnicodeText:
        return QStringLiteral("string");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::Float:
        return QStringLiteral("floating point");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    }
    return {};
}

QString conversionError(const QString& text, FieldType t) {
    return QStringLiteral("'%1' is not a valid %2 value").arg(text, typeName(t));
}

} // namespace

// Rows of each key value, for the fields that locate and filter have asked about. Kept up to date on every
// change once built, so a locate or a filter costs the rows it finds, not the whole table.
struct KeyIndex {
    int field;
    bool caseInsensitive;
    std::map<QString, std::vector<Row*>> rows;
};

namespace {
struct Visible {
    const RowTree& rows;
    const std::vector<Row*>& filteredRows;
    bool filtering;
    int count() const { return filtering ? static_cast<int>(filteredRows.size()) : rows.size(); }
    Row* at(int i) const {
        if (i < 0 || i >= count()) return nullptr;
        return filtering ? filteredRows[static_cast<size_t>(i)] : rows.at(i);
    }
    int positionOf(const Row* r) const {
        if (!filtering) return rows.positionOf(r);
        const int physical = rows.positionOf(r);
        auto it = std::lower_bound(filteredRows.begin(), filteredRows.end(), physical,
                                   [&](const Row* a, int p) { return rows.positionOf(a) < p; });
        return (it != filteredRows.end() && *it == r) ? static_cast<int>(it - filteredRows.begin()) : -1;
    }
};
} // namespace

struct StagingTable::Impl {
    RowTree rows;
    Row* current = nullptr;
    Row* anchor = nullptr; // insert: the row that was current when the insert began
    std::vector<KeyIndex> indexes;
    int filterField = -1; // -1: the filter keeps every row
    QString filterKey;
    KeyLink filter; // the stored rows by the filter field's key; invalidated on every change of the rows
    std::vector<Row*> visible; // table order; used while a filter is active
    bool filterOn = false;     // filtering is switched on and there is a filter
    // Edits since the rows were taken as prepared or imported: each edited row's values as prepared, and
    // the rows added since. Noted only once rows have been taken (tracking), so a table built aside pays
    // nothing.
    bool tracking = false;
    std::unordered_map<const Row*, RowValues> prepared;
    std::unordered_set<const Row*> added;

    Visible view() const { return Visible{rows, visible, filterOn}; }
};

StagingTable::StagingTable(const QString& name, std::vector<FieldDef> fields, QObject* parent)
    : EditableDataset(parent), name_(name), fields_(std::move(fields)), d_(std::make_unique<Impl>()) {
    for (const FieldDef& f : fields_)
        cellTypes_.push_back(cellTypeOf(f.type));
    indexFieldNames();
}

StagingTable::~StagingTable() = default;

// The stored value of a row's field, as a QVariant of the field's type.
static QVariant cellOf(const std::vector<FieldDef>& fields, const Row* r, int field) {
    return r->values.value(cellTypeOf(fields[static_cast<size_t>(field)].type), field);
}

// ---- keys -------------------------------------------------------------------------------------------

// A stored or searched value's key (see keyText); case-insensitive keys of text fields are upper-case.
static QString keyOf(const FieldDef& f, const QVariant& v, bool caseInsensitive) {
    return caseInsensitive && isText(f.type) ? keyText(v).toUpper() : keyText(v);
}

// ---- state helpers ----------------------------------------------------------------------------------

void StagingTable::postPending() {
    if (isEditing()) post();
}

// ---- visible rows -----------------------------------------------------------------------------------

static KeyIndex& indexFor(std::vector<KeyIndex>& indexes, const RowTree& rows, const FieldDef& def, int field,
                          bool ci) {
    for (auto& ix : indexes)
        if (ix.field == field && ix.caseInsensitive == ci) return ix;
    KeyIndex ix{field, ci, {}};
    for (int i = 0; i < rows.size(); ++i) {
        Row* r = rows.at(i);
        ix.rows[keyOf(def, r->values.value(cellTypeOf(def.type), field), ci)].push_back(r);
    }
    indexes.push_back(std::move(ix));
    return indexes.back();
}

static void indexAdd(std::vector<KeyIndex>& indexes, const std::vector<FieldDef>& fields, Row* r) {
    for (auto& ix : indexes)
        ix.rows[keyOf(fields[static_cast<size_t>(ix.field)], cellOf(fields, r, ix.field), ix.caseInsensitive)]
            .push_back(r);
}

static void indexRemove(std::vector<KeyIndex>& indexes, const std::vector<FieldDef>& fields, Row* r) {
    for (auto& ix : indexes) {
        auto it = ix.rows.find(
            keyOf(fields[static_cast<size_t>(ix.field)], cellOf(fields, r, ix.field), ix.caseInsensitive));
        if (it == ix.rows.end()) continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), r), list.end());
        if (list.empty()) ix.rows.erase(it);
    }
}

// Rebuilds the filtered row list, in table order, from the filter's link.
static void rebuildVisible(StagingTable::Impl& d) {
    d.visible.clear();
    if (d.filterField < 0) return;
    for (const int position : d.filter.rowsOf(d.filterKey))
        d.visible.push_back(d.rows.at(position));
}

// ---- open, close, empty -----------------------------------------------------------------------------

void StagingTable::open() {
    if (isOpen()) return;
    beginResetModel();
    resetState(State::Browse);
    if (filtered_) rebuildVisible(*d_);
    d_->current = d_->view().at(0);
    endResetModel();
    eof_ = bof_ = true;
    if (d_->current) eof_ = false;
    Q_EMIT stateChanged(state());
    Q_EMIT currentRowChanged(currentRow());
}

// Closing keeps the rows.
void StagingTable::closeRows() {}

void StagingTable::empty() {
    beginResetModel();
    if (isEditing()) resetState(State::Browse);
    d_->rows.clear();
    d_->current = d_->anchor = nullptr;
    for (auto& ix : d_->indexes)
        ix.rows.clear();
    d_->filter.invalidate();
    d_->visible.clear();
    d_->prepared.clear();
    d_->added.clear();
    endResetModel();
    eof_ = bof_ = true;
    Q_EMIT stateChanged(state());
    Q_EMIT currentRowChanged(-1);
}

void StagingTable::takeRowsFrom(StagingTable& source) {
    if (source.fields_.size() != fields_.size())
        throw Error(name_ + QStringLiteral(": cannot take the rows of ") + source.name_);
    source.beginResetModel();
    beginResetModel();
    auto fresh = std::make_unique<Impl>();
    swap(d_->rows, source.d_->rows);
    swap(fresh->rows, source.d_->rows); // this table's former rows go to the source, not destroyed here
    d_->indexes.clear();
    d_->filter.invalidate();
    d_->current = d_->anchor = nullptr;
    d_->filterField = -1;
    d_->filterOn = false;
    d_->visible.clear();
    filterText_.clear();
    filtered_ = false;
    d_->prepared.clear();
    d_->added.clear();
    d_->tracking = true;
    source.d_ = std::move(fresh);
    source.d_->current = source.d_->view().at(0);
    if (source.isEditing()) source.resetState(State::Browse);
    resetState(State::Browse);
    d_->current = d_->view().at(0);
    endResetModel();
    source.endResetModel();
    eof_ = d_->current == nullptr;
    bof_ = true;
    Q_EMIT stateChanged(state());
    Q_EMIT currentRowChanged(currentRow());
}

void StagingTable::discardRowsAside() {
    beginResetModel();
    auto* rows = new RowTree;
    swap(*rows, d_->rows);
    d_ = std::make_unique<Impl>();
    if (isEditing()) resetState(State::Browse);
    endResetModel();
    eof_ = bof_ = true;
    QThreadPool::globalInstance()->start([rows] { delete rows; });
}

// ---- cursor -----------------------------------------------------------------------------------------

int StagingTable::currentRow() const {
    if (!isOpen()) return -1;
    if (state() == State::Insert) return editedRow();
    return d_->current ? d_->view().positionOf(d_->current) : -1;
}

void StagingTable::moveTo(int row) {
    const Visible v = d_->view();
    row = std::clamp(row, 0, std::max(0, v.count() - 1));
    Row* target = v.at(row);
    const bool changed = target != d_->current;
    d_->current = target;
    if (changed) Q_EMIT currentRowChanged(currentRow());
}

void StagingTable::setCurrentRow(int row) {
    requireOpen();
    postPending();
    moveTo(row);
    eof_ = bof_ = d_->current == nullptr;
}

void StagingTable::first() {
    setCurrentRow(0);
    bof_ = true;
}

void StagingTable::last() {
    setCurrentRow(d_->view().count() - 1);
    eof_ = true;
}

void StagingTable::next() {
    step(+1);
}

void StagingTable::prior() {
    step(-1);
}

// One row down or up; at the end the cursor stays and eof (or bof) is set.
void StagingTable::step(int delta) {
    requireOpen();
    postPending();
    const int row = currentRow() + delta;
    if (row >= 0 && row < d_->view().count()) {
        moveTo(row);
        eof_ = bof_ = false;
    } else {
        (delta > 0 ? eof_ : bof_) = true;
    }
}

// ---- editing ----------------------------------------------------------------------------------------

// A new stored row at `physical` among the rows, which becomes current; how a post and an appender store.
void StagingTable::storeAt(int physical, RowValues values) {
    Row* r = new Row;
    r->values = std::move(values);
    d_->rows.insert(physical, r);
    indexAdd(d_->indexes, fields_, r);
    d_->filter.invalidate();
    d_->current = r;
}

// The new row goes in front of the current row and stays in front of it when posted.
int StagingTable::beginInsert() {
    d_->anchor = d_->current;
    return d_->current ? d_->view().positionOf(d_->current) : 0;
}

void StagingTable::afterInsert() {
    if (afterInsert_) afterInsert_(*this);
}

bool StagingTable::hasCurrentRow() const {
    return d_->current != nullptr;
}

std::vector<QVariant> StagingTable::currentValues() const {
    return d_->current->values.unpack(cellTypes_);
}

// Whether a row with these values passes the active filter.
bool StagingTable::showsPosted(const std::vector<QVariant>& values) const {
    return !d_->filterOn || keyText(values[static_cast<size_t>(d_->filterField)]) == d_->filterKey;
}

// In front of the row that was current when the insert began: at the end of the filtered rows' table, or
// at the top, when there was none.
void StagingTable::storeInserted(int row, const std::vector<QVariant>& values) {
    const bool filtering = d_->filterOn;
    const int physical = d_->anchor ? d_->rows.positionOf(d_->anchor) : (filtering ? d_->rows.size() : 0);
    storeAt(physical, RowValues(cellTypes_, values));
    if (d_->tracking) d_->added.insert(d_->current);
    if (filtering) {
        rebuildVisible(*d_);
        if (d_->view().positionOf(d_->current) < 0)
            d_->current = d_->view().at(std::min(row, d_->view().count() - 1));
    }
    eof_ = bof_ = false;
}

void StagingTable::storeEdited(const std::vector<QVariant>& values) {
    Row* r = d_->current;
    indexRemove(d_->indexes, fields_, r);
    RowValues now(cellTypes_, values);
    if (d_->tracking && !d_->added.contains(r)) {
        // The values as prepared are kept while the row differs from them.
        const auto before = d_->prepared.find(r);
        const RowValues& prepared = before != d_->prepared.end() ? before->second : r->values;
        if (prepared.unpack(cellTypes_) == now.unpack(cellTypes_)) {
            if (before != d_->prepared.end()) d_->prepared.erase(before);
        } else if (before == d_->prepared.end()) {
            d_->prepared.emplace(r, std::move(r->values));
        }
    }
    r->values = std::move(now);
    indexAdd(d_->indexes, fields_, r);
    d_->filter.invalidate();
    if (d_->filterOn) {
        rebuildVisible(*d_);
        if (d_->view().positionOf(r) < 0) d_->current = d_->view().at(0);
    }
}

void StagingTable::eraseCurrent() {
    Row* r = d_->current;
    const int row = currentRow();
    indexRemove(d_->indexes, fields_, r);
    d_->filter.invalidate();
    if (d_->filterOn) d_->visible.erase(d_->visible.begin() + row);
    forgetEdits(r);
    d_->rows.erase(r);
    d_->current = d_->view().at(std::min(row, d_->view().count() - 1));
}

bool StagingTable::removeRows(int row, int count, const QModelIndex& parent) {
    requireOpen();
    cancel();
    const Visible v = d_->view();
    if (parent.isValid() || row < 0 || count <= 0 || row + count > v.count()) return false;
    std::vector<Row*> gone;
    gone.reserve(static_cast<size_t>(count));
    for (int i = row; i < row + count; ++i)
        gone.push_back(v.at(i));
    beginRemoveRows({}, row, row + count - 1);
    if (d_->filterOn) d_->visible.erase(d_->visible.begin() + row, d_->visible.begin() + row + count);
    for (Row* r : gone) {
        indexRemove(d_->indexes, fields_, r);
        forgetEdits(r);
        d_->rows.erase(r);
    }
    d_->filter.invalidate();
    d_->current = d_->view().at(std::min(row, d_->view().count() - 1));
    endRemoveRows();
    eof_ = bof_ = d_->current == nullptr;
    Q_EMIT currentRowChanged(currentRow());
    return true;
}

// ---- edits since the rows were prepared or imported -------------------------------------------------

void StagingTable::forgetEdits(const Row* r) {
    d_->prepared.erase(r);
    d_->added.erase(r);
}

const Row* StagingTable::shownRow(int row) const {
    if (state() == State::Insert) {
        if (row == editedRow()) return nullptr;
        if (row > editedRow()) --row;
    }
    return d_->view().at(row);
}

bool StagingTable::isCellEdited(int row, int field) const {
    if (!d_->tracking || !isOpen() || row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return false;
    const Row* r = shownRow(row);
    if (!r || d_->added.contains(r)) return true;
    const auto prepared = d_->prepared.find(r);
    const RowValues& before = prepared != d_->prepared.end() ? prepared->second : r->values;
    return valueAt(row, field) != before.value(cellTypes_[static_cast<size_t>(field)], field);
}

bool StagingTable::isRowEdited(int row) const {
    for (int field = 0; field < fieldCount(); ++field)
        if (isCellEdited(row, field)) return true;
    return false;
}

int StagingTable::editedRowCount() const {
    return static_cast<int>(d_->prepared.size() + d_->added.size());
}

bool StagingTable::restorePrepared(int row) {
    requireOpen();
    if (state() == State::Edit && row == editedRow()) cancel();
    postPending();
    const Row* r = d_->view().at(row);
    if (!r || !d_->tracking || d_->added.contains(r)) return false;
    const auto prepared = d_->prepared.find(r);
    if (prepared == d_->prepared.end()) return true; // as prepared already
    const std::vector<QVariant> values = prepared->second.unpack(cellTypes_);
    setCurrentRow(row);
    edit();
    for (int field = 0; field < fieldCount(); ++field)
        setValue(field, values[static_cast<size_t>(field)]);
    post(); // the row equals its prepared values again: no longer edited
    return true;
}

// ---- appending built aside --------------------------------------------------------------------------

StagingTable::Appender::Appender(StagingTable& table)
    : table_(table),
      direct_(table.isOpen() && !table.isEditing() && !table.d_->filterOn && !table.afterInsert_ &&
              !table.dataChangedWatched_ &&
              !table.isSignalConnected(QMetaMethod::fromSignal(&QAbstractItemModel::rowsInserted)) &&
              !table.isSignalConnected(QMetaMethod::fromSignal(&StagingTable::currentRowChanged)) &&
              !table.isSignalConnected(QMetaMethod::fromSignal(&StagingTable::stateChanged))) {}

void StagingTable::Appender::begin() {
    if (!direct_) return table_.insert();
    cells_.assign(table_.fields_.size(), RowCell());
}

void StagingTable::Appender::set(int field, const QVariant& v) {
    if (!direct_) return table_.setValue(field, v);
    if (field < 0 || field >= table_.fieldCount()) table_.fail(QStringLiteral("Field index out of range"));
    const auto f = static_cast<size_t>(field);
    const FieldType type = table_.fields_[f].type;
    QString unused;     // a normalised text is a string, viewed where it is kept; other values are copied
    if (isText(type)) { // kept until the row is packed
        strings_.resize(table_.fields_.size());
        strings_[f] = table_.normalised(field, v);
        cells_[f] = RowValues::cellOf(cellTypeOf(type), strings_[f], unused);
    } else {
        cells_[f] = RowValues::cellOf(cellTypeOf(type), table_.normalised(field, v), unused);
    }
    Q_ASSERT(unused.isNull());
}

void StagingTable::Appender::setText(int field, std::string_view utf8) {
    const FieldDef* f =
        direct_ && field >= 0 && field < table_.fieldCount() ? &table_.fieldDef(field) : nullptr;
    // A text that surely fits its field is packed from its own bytes; any other goes the general way. The
    // bytes must stay valid until end().
    if (f && isText(f->type) && !utf8.empty() &&
        (f->width <= 0 || utf8.size() <= static_cast<size_t>(f->width))) {
        cells_[static_cast<size_t>(field)] = utf8;
        return;
    }
    set(field, QString::fromUtf8(utf8));
}

void StagingTable::Appender::end() {
    if (!direct_) return table_.post();
    // In front of the current row, as insert() and post() put it without a filter.
    table_.storeAt(table_.d_->current ? table_.d_->rows.positionOf(table_.d_->current) : 0,
                   RowValues(cells_));
    table_.eof_ = table_.bof_ = false;
}

// ---- values -----------------------------------------------------------------------------------------

void StagingTable::validateText(int field, std::string_view utf8) const {
    const FieldDef& f = fields_[static_cast<size_t>(field)];
    // A text has no more UTF-16 units than UTF-8 bytes.
    if (isText(f.type) && (f.width <= 0 || utf8.size() <= static_cast<size_t>(f.width))) return;
    validate(field, QString::fromUtf8(utf8));
}

QVariant StagingTable::normalised(int field, const QVariant& v) const {
    const FieldDef& f = fields_[static_cast<size_t>(field)];
    if (!v.isValid() || v.isNull()) return {};
    // The usual values already have the field's type: a text that fits, an int, a double.
    switch (v.typeId()) {
    case QMetaType::QString:
        if (isText(f.type) && (f.width <= 0 || static_cast<const QString*>(v.constData())->size() <= f.width))
            return v;
        break;
    case QMetaType::Int:
        if (f.type == FieldType::Integer) return v;
        break;
    case QMetaType::Double:
        if (f.type == FieldType::Float && forms::isAmount(*static_cast<const double*>(v.constData())))
            return v;
        break;
    default:
        break;
    }
    // Texts are read by the forms of the exchange document, as the import reads its values.
    const bool fromText = v.typeId() == QMetaType::QString;
    const QString text = fromText && !isText(f.type) ? v.toString() : QString();
    const bool noText = fromText && text.trimmed().isEmpty();
    switch (f.type) {
    case FieldType::Text:
    case FieldType::UnicodeText: {
        QString s = v.typeId() == QMetaType::Bool
                        ? (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                    : v.typeId() == QMetaType::Double
                        ? QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)
                        : v.toString();
        if (f.width > 0 && s.size() > f.width) {
            if (!cutLongText_)
                throw Error(QStringLiteral("%1.%2: a text of %3 characters does not fit the field's %4")
                                .arg(name_, f.name)
                                .arg(s.size())
                                .arg(f.width));
            cutLongText_(*this, f, s);
            s.truncate(f.width);
        }
        return s;
    }
    case FieldType::Integer: {
        if (noText) return {};
        if (fromText) {
            if (const auto n =
                    f.integerForm == forms::Form::Id ? forms::readId(text) : forms::readInteger(text))
                return *n;
            forms::throwFault(forms::Fault::NotInteger, text);
        }
        bool ok = false;
        qlonglong n = 0;
        if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            ok = d == static_cast<double>(static_cast<qlonglong>(d));
            n = static_cast<qlonglong>(d);
        } else {
            n = v.toLongLong(&ok);
        }
        if (!ok || n < INT32_MIN || n > INT32_MAX) throw Error(conversionError(v.toString(), f.type));
        return static_cast<int>(n);
    }
    case FieldType::Float: {
        if (noText) return {};
        double d = 0;
        if (fromText) {
            const forms::Amount a = forms::readAmount(text);
            if (a.fault == forms::Fault::NotNumber) forms::throwFault(a.fault, text);
            d = a ? a.value : qQNaN();
        } else {
            bool ok = false;
            d = v.toDouble(&ok);
            if (!ok) throw Error(conversionError(v.toString(), f.type));
        }
        if (!forms::isAmount(d))
            throw Error(QStringLiteral("%1.%2: %3 is no amount (finite, at most 10^15 either way)")
                            .arg(name_, f.name,
                                 forms::quoteValue(fromText ? text.trimmed() : QString::number(d, 'g', 17))));
        return d;
    }
    case FieldType::Boolean: {
        if (v.typeId() == QMetaType::Bool) return v.toBool();
        if (noText) return {};
        if (fromText) {
            if (const auto b = forms::readBoolean(text)) return *b;
            forms::throwFault(forms::Fault::NotBoolean, text);
        }
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok) throw Error(conversionError(v.toString(), f.type));
        return n != 0;
    }
    }
    return {};
}

QVariant StagingTable::storedCurrentValue(int field) const {
    return d_->current ? cellOf(fields_, d_->current, field) : QVariant();
}

void StagingTable::forEachValue(int field, const std::function<void(int, const QVariant&)>& visit) const {
    // A row being inserted or edited reads from the buffer: valueAt knows where.
    if (field < 0 || field >= fieldCount() || state() != State::Browse)
        return Dataset::forEachValue(field, visit);
    int row = 0;
    auto one = [&](const Row* r) { visit(row++, cellOf(fields_, r, field)); };
    if (d_->filterOn)
        std::for_each(d_->visible.begin(), d_->visible.end(), one);
    else
        d_->rows.forEach(one);
}

int StagingTable::rowsShown() const {
    return d_->view().count();
}

QVariant StagingTable::shownValueAt(int row, int field) const {
    const Row* r = d_->view().at(row);
    return r ? cellOf(fields_, r, field) : QVariant();
}

std::vector<QVariant> StagingTable::shownValuesAt(int row) const {
    const Row* r = d_->view().at(row);
    return r ? r->values.unpack(cellTypes_) : std::vector<QVariant>(fields_.size());
}

namespace {

int integerOf(const QVariant& v, FieldType type) {
    if (!v.isValid()) return 0;
    switch (type) {
    case FieldType::Integer:
        return v.toInt();
    case FieldType::Float:
        return static_cast<int>(std::llround(v.toDouble()));
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    default: {
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return 0;
        bool ok = false;
        const int n = s.toInt(&ok);
        if (!ok) throw Error(conversionError(v.toString(), FieldType::Integer));
        return n;
    }
    }
}

double floatOf(const QVariant& v, FieldType type) {
    if (!v.isValid()) return 0;
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
        return v.toDouble();
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    default: {
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return 0;
        bool ok = false;
        const double d = QLocale::c().toDouble(s, &ok);
        if (!ok) throw Error(conversionError(v.toString(), FieldType::Float));
        return d;
    }
    }
}

bool booleanOf(const QVariant& v, FieldType type) {
    if (!v.isValid()) return false;
    if (type == FieldType::Boolean) return v.toBool();
    if (!isText(type)) return v.toDouble() != 0;
    const QString s = v.toString().trimmed();
    if (s.isEmpty() || s.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
    if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    if (!ok) throw Error(conversionError(v.toString(), FieldType::Boolean));
    return n != 0;
}

QString stringOf(const QVariant& v, FieldType type) {
    if (!v.isValid()) return {};
    switch (type) {
    case FieldType::Float:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

} // namespace

// The current stored row, when the current row's values are not in the edit buffer.
const RowValues* StagingTable::storedCurrent() const {
    requireOpen();
    return !isEditing() && d_->current ? &d_->current->values : nullptr;
}

// Reads that the packed values answer without a QVariant: an integer of an Integer field, a double of a
// Float field, the text of a text field. Empty when the field is of another type (the QVariant path
// converts then).
std::optional<int> StagingTable::packedInteger(const RowValues* r, int field) const {
    if (!r || fieldDef(field).type != FieldType::Integer) return std::nullopt;
    return r->isNull(field) ? 0 : int(r->integer(field));
}
std::optional<double> StagingTable::packedFloat(const RowValues* r, int field) const {
    if (!r || fieldDef(field).type != FieldType::Float) return std::nullopt;
    return r->isNull(field) ? 0.0 : r->real(field);
}
std::optional<QString> StagingTable::packedString(const RowValues* r, int field) const {
    if (!r || !isText(fieldDef(field).type)) return std::nullopt;
    return r->isNull(field) ? QString() : r->text(field);
}

int StagingTable::asInteger(const QString& field) const {
    const int i = requireField(field);
    if (const auto n = packedInteger(storedCurrent(), i)) return *n;
    return integerOf(value(i), fieldDef(i).type);
}

double StagingTable::asFloat(const QString& field) const {
    const int i = requireField(field);
    if (const auto d = packedFloat(storedCurrent(), i)) return *d;
    return floatOf(value(i), fieldDef(i).type);
}

bool StagingTable::asBoolean(const QString& field) const {
    const int i = requireField(field);
    return booleanOf(value(i), fieldDef(i).type);
}

QString StagingTable::asString(const QString& field) const {
    const int i = requireField(field);
    if (auto text = packedString(storedCurrent(), i)) return *std::move(text);
    return stringOf(value(i), fieldDef(i).type);
}

// ---- reading by position ----------------------------------------------------------------------------

int StagingTable::storedRowCount() const {
    return d_->rows.size();
}

StagingTable::StoredRow StagingTable::storedRow(int row) const {
    return StoredRow(*this, d_->rows.at(row));
}

const RowValues* StagingTable::StoredRow::packed(int field) const {
    return row_ && field >= 0 && field < table_.fieldCount() ? &row_->values : nullptr;
}

bool StagingTable::StoredRow::isNull(int field) const {
    const RowValues* r = packed(field);
    return !r || r->isNull(field);
}

QVariant StagingTable::StoredRow::value(int field) const {
    return packed(field) ? cellOf(table_.fields_, row_, field) : QVariant();
}

int StagingTable::StoredRow::integer(int field) const {
    if (const auto n = table_.packedInteger(packed(field), field)) return *n;
    return integerOf(value(field), table_.fieldDef(field).type);
}

double StagingTable::StoredRow::real(int field) const {
    if (const auto d = table_.packedFloat(packed(field), field)) return *d;
    return floatOf(value(field), table_.fieldDef(field).type);
}

bool StagingTable::StoredRow::boolean(int field) const {
    return booleanOf(value(field), table_.fieldDef(field).type);
}

QString StagingTable::StoredRow::string(int field) const {
    if (auto text = table_.packedString(packed(field), field)) return *std::move(text);
    return stringOf(value(field), table_.fieldDef(field).type);
}

std::string_view StagingTable::StoredRow::utf8(int field, std::string& buffer) const {
    const RowValues* r = packed(field);
    if (r && isText(table_.fieldDef(field).type))
        return r->isNull(field) ? std::string_view() : r->utf8(field);
    buffer = string(field).toStdString();
    return buffer;
}

RowsByKey StagingTable::storedRowsByKey(int field) const {
    RowsByKey rows;
    int i = 0;
    d_->rows.forEach([&](const Row* r) { rows[keyText(cellOf(fields_, r, field))].push_back(i++); });
    return rows;
}

QString StagingTable::filterKey(int field, const QString& value) const {
    const FieldDef& def = fieldDef(field);
    try {
        const QVariant v = normalised(field, value);
        return (isText(def.type) || v.isValid()) ? keyText(v) : QStringLiteral("\x01");
    } catch (const Error&) {
        return QStringLiteral("\x01"); // a value of the wrong type keeps no row
    }
}

// ---- locate and filter ------------------------------------------------------------------------------

bool StagingTable::locate(const QString& fieldList, const QVariantList& values, LocateOptions options) {
    requireOpen();
    postPending();
    std::vector<int> fields;
    for (const QString& name : fieldList.split(u';'))
        fields.push_back(requireField(name));
    if (fields.size() != static_cast<size_t>(values.size()))
        throw Error(name_ + QStringLiteral(": Locate needs one value per field"));
    const bool ci = options.testFlag(CaseInsensitive);
    const bool partial = options.testFlag(PartialKey);

    // The searched keys; a value that does not convert to its field's type matches nothing.
    std::vector<QString> keys;
    for (size_t k = 0; k < fields.size(); ++k) {
        QVariant v;
        try {
            v = normalised(fields[k], values[static_cast<qsizetype>(k)]);
        } catch (const Error&) {
            return false;
        }
        const FieldDef& def = fields_[static_cast<size_t>(fields[k])];
        QString key = keyOf(def, v, ci);
        if (isText(def.type) && !v.isValid()) key.clear();
        keys.push_back(key);
    }
    auto matches = [&](const Row* r) {
        for (size_t k = 0; k < fields.size(); ++k) {
            const FieldDef& def = fields_[static_cast<size_t>(fields[k])];
            const QString stored = keyOf(def, cellOf(fields_, r, fields[k]), ci);
            const bool ok = (partial && isText(def.type)) ? stored.startsWith(keys[k]) : stored == keys[k];
            if (!ok) return false;
        }
        return true;
    };

    const Visible v = d_->view();
    int best = -1;
    const FieldDef& first = fields_[static_cast<size_t>(fields[0])];
    if (partial && isText(first.type) && keys[0].isEmpty()) {
        // Every row passes the first field: the rows in table order, stopping at the first match.
        for (int i = 0; i < v.count() && best < 0; ++i)
            if (matches(v.at(i))) best = i;
    } else {
        KeyIndex& ix = indexFor(d_->indexes, d_->rows, first, fields[0], ci);
        auto consider = [&](const std::vector<Row*>& rows) {
            for (Row* r : rows) {
                if (!matches(r)) continue;
                const int pos = v.positionOf(r);
                if (pos >= 0 && (best < 0 || pos < best)) best = pos;
            }
        };
        if (partial && isText(first.type)) {
            for (auto it = ix.rows.lower_bound(keys[0]); it != ix.rows.end() && it->first.startsWith(keys[0]);
                 ++it)
                consider(it->second);
        } else if (auto it = ix.rows.find(keys[0]); it != ix.rows.end()) {
            consider(it->second);
        }
    }
    if (best < 0) return false;
    moveTo(best);
    eof_ = bof_ = false;
    return true;
}

void StagingTable::setFilter(const QString& expression) {
    int field = -1;
    QString key;
    if (const auto filter = parseFilterExpression(name_, expression)) {
        field = requireField(filter->field);
        key = filterKey(field, filter->value);
    }
    if (isOpen()) postPending();
    beginResetModel();
    filterText_ = expression;
    d_->filterField = field;
    d_->filterKey = key;
    d_->filter = field < 0 ? KeyLink() : KeyLink([this, field](const KeyLink::Visit& visit) {
        const bool text = isText(fieldDef(field).type);
        int position = 0;
        d_->rows.forEach([&](const Row* r) {
            const QVariant v = cellOf(fields_, r, field);
            // A text without a value reads as empty text: FIELD='' keeps it too.
            visit(position++, text && !v.isValid() ? QVariant(QStringLiteral("")) : v);
        });
    });
    d_->filterOn = filtered_ && field >= 0;
    if (filtered_) rebuildVisible(*d_);
    if (isOpen()) d_->current = d_->view().at(0);
    endResetModel();
    eof_ = bof_ = true;
    if (isOpen() && d_->current) eof_ = false;
    if (isOpen()) Q_EMIT currentRowChanged(currentRow());
}

void StagingTable::setFiltered(bool on) {
    if (on == filtered_) return;
    if (isOpen()) postPending();
    beginResetModel();
    filtered_ = on;
    d_->filterOn = on && d_->filterField >= 0;
    rebuildVisible(*d_);
    if (isOpen()) d_->current = d_->view().at(0);
    endResetModel();
    eof_ = bof_ = true;
    if (isOpen() && d_->current) eof_ = false;
    if (isOpen()) Q_EMIT currentRowChanged(currentRow());
}

// ---- model ------------------------------------------------------------------------------------------

Qt::ItemFlags StagingTable::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

} // namespace vantrel
