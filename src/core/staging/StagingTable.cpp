// The staging table ties its parts: the stored rows in table order and the cursor over the rows a view
// sees, and the edit machine's hooks that store, replace and erase rows, keeping the key indexes, the
// filter's rows and the memory of the rows as prepared up to date. Each other concern has a file of its
// own: FieldValues.cpp (a value made the field's type, and read as another), StoredRows.cpp (reading by
// position), Appender.cpp (rows built aside), Locate.cpp with KeyIndexes, RowFilter.cpp (the filter) and
// PreparedRows.cpp (the edits since the rows were prepared).
#include "staging/StagingRows.h"

#include "Error.h"

#include <QThreadPool>

namespace vantrel {

StagingTable::StagingTable(const QString& name, std::vector<FieldDef> fields, QObject* parent)
    : EditableDataset(parent), name_(name), fields_(std::move(fields)), d_(std::make_unique<Impl>()) {
    for (const FieldDef& f : fields_)
        cellTypes_.push_back(cellTypeOf(f.type));
    indexFieldNames();
}

StagingTable::~StagingTable() = default;

void StagingTable::postPending() {
    if (isEditing()) post();
}

// ---- open, close, empty -----------------------------------------------------------------------------

void StagingTable::open() {
    if (isOpen()) return;
    beginResetModel();
    resetState(State::Browse);
    if (filtered_) d_->rebuildVisible();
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
    d_->indexes.clearRows();
    d_->filter.invalidate();
    d_->visible.clear();
    d_->prepared.forgetAll();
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
    d_->indexes.drop();
    d_->filter.invalidate();
    d_->current = d_->anchor = nullptr;
    d_->filterField = -1;
    d_->filterOn = false;
    d_->visible.clear();
    filterText_.clear();
    filtered_ = false;
    d_->prepared.startTracking();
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
    const VisibleRows v = d_->view();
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
    d_->indexes.add(fields_, r);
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

// In front of the row that was current when the insert began: at the end of the filtered rows' table, or
// at the top, when there was none.
void StagingTable::storeInserted(int row, const std::vector<QVariant>& values) {
    const bool filtering = d_->filterOn;
    const int physical = d_->anchor ? d_->rows.positionOf(d_->anchor) : (filtering ? d_->rows.size() : 0);
    storeAt(physical, RowValues(cellTypes_, values));
    d_->prepared.noteAdded(d_->current);
    if (filtering) {
        d_->rebuildVisible();
        if (d_->view().positionOf(d_->current) < 0)
            d_->current = d_->view().at(std::min(row, d_->view().count() - 1));
    }
    eof_ = bof_ = false;
}

void StagingTable::storeEdited(const std::vector<QVariant>& values) {
    Row* r = d_->current;
    d_->indexes.remove(fields_, r);
    RowValues now(cellTypes_, values);
    d_->prepared.noteEdit(*r, now, cellTypes_);
    r->values = std::move(now);
    d_->indexes.add(fields_, r);
    d_->filter.invalidate();
    if (d_->filterOn) {
        d_->rebuildVisible();
        if (d_->view().positionOf(r) < 0) d_->current = d_->view().at(0);
    }
}

void StagingTable::eraseCurrent() {
    Row* r = d_->current;
    const int row = currentRow();
    d_->indexes.remove(fields_, r);
    d_->filter.invalidate();
    if (d_->filterOn) d_->visible.erase(d_->visible.begin() + row);
    d_->prepared.forget(r);
    d_->rows.erase(r);
    d_->current = d_->view().at(std::min(row, d_->view().count() - 1));
}

bool StagingTable::removeRows(int row, int count, const QModelIndex& parent) {
    requireOpen();
    cancel();
    const VisibleRows v = d_->view();
    if (parent.isValid() || row < 0 || count <= 0 || row + count > v.count()) return false;
    std::vector<Row*> gone;
    gone.reserve(static_cast<size_t>(count));
    for (int i = row; i < row + count; ++i)
        gone.push_back(v.at(i));
    beginRemoveRows({}, row, row + count - 1);
    if (d_->filterOn) d_->visible.erase(d_->visible.begin() + row, d_->visible.begin() + row + count);
    for (Row* r : gone) {
        d_->indexes.remove(fields_, r);
        d_->prepared.forget(r);
        d_->rows.erase(r);
    }
    d_->filter.invalidate();
    d_->current = d_->view().at(std::min(row, d_->view().count() - 1));
    endRemoveRows();
    eof_ = bof_ = d_->current == nullptr;
    Q_EMIT currentRowChanged(currentRow());
    return true;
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

// ---- model ------------------------------------------------------------------------------------------

Qt::ItemFlags StagingTable::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

} // namespace vantrel
