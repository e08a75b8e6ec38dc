#include "grid/GridFilterModel.h"

#include "Dataset.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridValues.h"

namespace vantrel::grid {

GridFilterModel::GridFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
    setSortRole(GridColumnsModel::SortValueRole);
}

void GridFilterModel::setColumnFilter(int column, const QString& text) {
    if (column < 0) return;
    if (static_cast<size_t>(column) >= conditions_.size())
        conditions_.resize(static_cast<size_t>(column) + 1);
    Condition c;
    c.text = text;
    QString t = text.trimmed();
    static const std::pair<const char*, Condition::Op> prefixes[] = {
        {"<>", Condition::NotEqual}, {"<=", Condition::LessEqual}, {">=", Condition::GreaterEqual},
        {"=", Condition::Equal},     {"<", Condition::Less},       {">", Condition::Greater}};
    for (const auto& [prefix, op] : prefixes)
        if (t.startsWith(QLatin1String(prefix))) {
            c.op = op;
            t = t.mid(qsizetype(qstrlen(prefix))).trimmed();
            break;
        }
    c.operand = t;
    c.number = t.toDouble(&c.numeric);
    if (conditions_[static_cast<size_t>(column)].text == text) return;
    conditions_[static_cast<size_t>(column)] = c;
    refilter();
}

// A full rebuild is linear; filtering row by row costs a pass over the mapping per inserted run of rows.
void GridFilterModel::refilter() {
    invalidate();
    emit refiltered();
}

void GridFilterModel::setSourceModel(QAbstractItemModel* source) {
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    // Connected before the base class connects, so that the keys are current when it compares rows.
    if (source) {
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    if (keyColumn_ < 0) return;
                    std::vector<QVariant> added;
                    for (int row = first; row <= last; ++row)
                        added.push_back(sortKey(row));
                    keys_.insert(keys_.begin() + first, added.begin(), added.end());
                });
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    if (keyColumn_ >= 0) keys_.erase(keys_.begin() + first, keys_.begin() + last + 1);
                });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    if (keyColumn_ < topLeft.column() || keyColumn_ > bottomRight.column()) return;
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                        keys_[static_cast<size_t>(row)] = sortKey(row);
                });
        connect(source, &QAbstractItemModel::modelReset, this, &GridFilterModel::rebuildKeys);
        connect(source, &QAbstractItemModel::layoutChanged, this, &GridFilterModel::rebuildKeys);
        connect(source, &QAbstractItemModel::rowsMoved, this, &GridFilterModel::rebuildKeys);
    }
    QSortFilterProxyModel::setSourceModel(source);
    rebuildKeys();
}

QVariant GridFilterModel::sortKey(int sourceRow) const {
    return sourceModel()->index(sourceRow, keyColumn_).data(sortRole());
}

void GridFilterModel::rebuildKeys() {
    keys_.clear();
    if (keyColumn_ < 0 || !sourceModel()) return;
    const int n = sourceModel()->rowCount();
    keys_.reserve(static_cast<size_t>(n));
    for (int row = 0; row < n; ++row)
        keys_.push_back(sortKey(row));
}

void GridFilterModel::sort(int column, Qt::SortOrder order) {
    if (column != keyColumn_) {
        keyColumn_ = column;
        rebuildKeys();
    }
    QSortFilterProxyModel::sort(column, order);
}

QString GridFilterModel::columnFilter(int column) const {
    return column >= 0 && static_cast<size_t>(column) < conditions_.size()
               ? conditions_[static_cast<size_t>(column)].text
               : QString();
}

void GridFilterModel::setLink(Dataset* dataset, int field, const QVariant& value) {
    const QString key = keyText(value);
    if (linked_ && linkDataset_ == dataset && linkField_ == field && linkKey_ == key &&
        linkKey_.isNull() == key.isNull())
        return;
    linked_ = true;
    linkDataset_ = dataset;
    linkField_ = field;
    linkKey_ = key;
    refilter();
}

bool GridFilterModel::matches(const Condition& c, const QString& shown) const {
    switch (c.op) {
    case Condition::Contains:
        return shown.contains(c.operand, Qt::CaseInsensitive);
    case Condition::Equal:
    case Condition::NotEqual: {
        bool same = shown.compare(c.operand, Qt::CaseInsensitive) == 0;
        if (!same && c.numeric) {
            bool ok = false;
            const double v = shown.toDouble(&ok);
            same = ok && v == c.number;
        }
        return (c.op == Condition::Equal) == same;
    }
    default: {
        if (shown.isEmpty()) return false; // an empty cell is neither less nor greater than anything
        bool ok = false;
        const double v = shown.toDouble(&ok);
        const int cmp = ok && c.numeric ? (v < c.number ? -1 : (c.number < v ? 1 : 0))
                                        : shown.compare(c.operand, Qt::CaseInsensitive);
        switch (c.op) {
        case Condition::Less:
            return cmp < 0;
        case Condition::LessEqual:
            return cmp <= 0;
        case Condition::Greater:
            return cmp > 0;
        default:
            return cmp >= 0;
        }
    }
    }
}

bool GridFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (linked_) {
        const bool inserting =
            linkDataset_->state() == Dataset::State::Insert && linkDataset_->currentRow() == sourceRow;
        if (!inserting) {
            if (linkKey_.isNull()) return false;
            if (keyText(linkDataset_->valueAt(sourceRow, linkField_)) != linkKey_) return false;
        }
    }
    for (size_t column = 0; column < conditions_.size(); ++column) {
        const Condition& c = conditions_[column];
        if (c.text.trimmed().isEmpty()) continue;
        const QModelIndex i = sourceModel()->index(sourceRow, static_cast<int>(column), sourceParent);
        if (!matches(c, i.data(Qt::DisplayRole).toString())) return false;
    }
    return true;
}

bool GridFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (left.column() == keyColumn_ && right.column() == keyColumn_)
        return compareValues(keys_[static_cast<size_t>(left.row())],
                             keys_[static_cast<size_t>(right.row())]) < 0;
    return compareValues(left.data(sortRole()), right.data(sortRole())) < 0;
}

} // namespace vantrel::grid
