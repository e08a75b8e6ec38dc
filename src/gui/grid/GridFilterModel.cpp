#include "grid/GridFilterModel.h"

#include "Dataset.h"
#include "UserForms.h"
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
    // A number as the user's locale writes it ("1.234,5" in German) compares as its plain form, in which
    // the cells of a number column are matched.
    const auto* columns = qobject_cast<const GridColumnsModel*>(sourceModel());
    const bool numbers =
        columns && column < columns->columnCount() &&
        (columns->input(column) == ColumnInput::Amount || columns->input(column) == ColumnInput::Integer);
    if (auto plain = forms::plainOfLocaleNumber(t, QLocale()); plain && numbers) c.plainOperand = *plain;
    // A date in the locale's short form, likewise, as yyyy-mm-dd.
    if (columns && column < columns->columnCount() && columns->input(column) == ColumnInput::Date)
        if (const auto day = forms::readUserDate(t, QLocale())) c.plainOperand = day->toString(Qt::ISODate);
    c.number = (c.plainOperand.isEmpty() ? t : QStringView(c.plainOperand)).toDouble(&c.numeric);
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
    // Connected before the base class connects, so that the keys and the link are current when it compares
    // and filters rows.
    if (source) {
        const auto linkChanged = [this] { link_.invalidate(); };
        connect(source, &QAbstractItemModel::rowsInserted, this, linkChanged);
        connect(source, &QAbstractItemModel::rowsRemoved, this, linkChanged);
        connect(source, &QAbstractItemModel::rowsMoved, this, linkChanged);
        connect(source, &QAbstractItemModel::dataChanged, this, linkChanged);
        connect(source, &QAbstractItemModel::modelReset, this, linkChanged);
        connect(source, &QAbstractItemModel::layoutChanged, this, linkChanged);
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    for (size_t k = 0; k < keys_.size(); ++k) {
                        std::vector<QVariant> added;
                        for (int row = first; row <= last; ++row)
                            added.push_back(sortKey(sortKeys_[qsizetype(k)].column, row));
                        keys_[k].insert(keys_[k].begin() + first, added.begin(), added.end());
                    }
                });
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    for (std::vector<QVariant>& k : keys_)
                        k.erase(k.begin() + first, k.begin() + last + 1);
                });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    for (size_t k = 0; k < keys_.size(); ++k) {
                        const int column = sortKeys_[qsizetype(k)].column;
                        if (column < topLeft.column() || column > bottomRight.column()) continue;
                        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                            keys_[k][static_cast<size_t>(row)] = sortKey(column, row);
                    }
                });
        connect(source, &QAbstractItemModel::modelReset, this, &GridFilterModel::rebuildKeys);
        connect(source, &QAbstractItemModel::layoutChanged, this, &GridFilterModel::rebuildKeys);
        connect(source, &QAbstractItemModel::rowsMoved, this, &GridFilterModel::rebuildKeys);
    }
    QSortFilterProxyModel::setSourceModel(source);
    rebuildKeys();
}

QVariant GridFilterModel::sortKey(int column, int sourceRow) const {
    return sourceModel()->index(sourceRow, column).data(sortRole());
}

void GridFilterModel::rebuildKeys() {
    keys_.clear();
    if (!sourceModel()) return;
    const int n = sourceModel()->rowCount();
    for (const SortKey& key : std::as_const(sortKeys_)) {
        std::vector<QVariant>& values = keys_.emplace_back();
        values.reserve(static_cast<size_t>(n));
        for (int row = 0; row < n; ++row)
            values.push_back(sortKey(key.column, row));
    }
}

void GridFilterModel::sort(int column, Qt::SortOrder order) {
    setSortKeys(column < 0 ? QList<SortKey>{} : QList<SortKey>{{column, order}});
}

void GridFilterModel::setSortKeys(const QList<SortKey>& keys) {
    sortKeys_ = keys;
    rebuildKeys();
    // The base class sorts by the first key in its order; lessThan adds the further keys. The base class
    // skips a sort by the column and order it has, so a change of further keys resets it first.
    const int column = keys.isEmpty() ? -1 : keys.front().column;
    const Qt::SortOrder order = keys.isEmpty() ? Qt::AscendingOrder : keys.front().order;
    if (column >= 0 && sortColumn() == column && sortOrder() == order) QSortFilterProxyModel::sort(-1);
    QSortFilterProxyModel::sort(column, order);
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

QVariant GridFilterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const QVariant caption = QSortFilterProxyModel::headerData(section, orientation, role);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || sortKeys_.size() < 2) return caption;
    // Sorted by several columns: each sorted caption carries its arrow and its place among the keys.
    for (qsizetype k = 0; k < sortKeys_.size(); ++k)
        if (sortKeys_[k].column == section)
            return QString(caption.toString() + QLatin1Char(' ') +
                           (sortKeys_[k].order == Qt::AscendingOrder ? QChar(0x25B2) : QChar(0x25BC)) +
                           QString::number(k + 1));
    return caption;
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
    if (!linked_ || linkDataset_ != dataset || linkField_ != field) {
        link_ =
            KeyLink([dataset, field](const KeyLink::Visit& visit) { dataset->forEachValue(field, visit); });
        // The source model passes on changes of shown columns only: a change of a hidden link field
        // reaches the link from the dataset.
        disconnect(linkWatch_);
        linkWatch_ = connect(dataset, &Dataset::dataChanged, this,
                             [this, field](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                                 if (field >= topLeft.column() && field <= bottomRight.column())
                                     link_.invalidate();
                             });
    }
    linked_ = true;
    linkDataset_ = dataset;
    linkField_ = field;
    linkKey_ = key;
    refilter();
}

bool GridFilterModel::matches(const Condition& c, const QString& shown) const {
    const QString& operand = c.plainOperand.isEmpty() ? c.operand : c.plainOperand;
    switch (c.op) {
    case Condition::Contains:
        return shown.contains(c.operand, Qt::CaseInsensitive) ||
               (!c.plainOperand.isEmpty() && shown.contains(c.plainOperand));
    case Condition::Equal:
    case Condition::NotEqual: {
        bool same = shown.compare(c.operand, Qt::CaseInsensitive) == 0 ||
                    (!c.plainOperand.isEmpty() && shown == c.plainOperand);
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
                                        : shown.compare(operand, Qt::CaseInsensitive);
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
        if (!inserting && !link_.holds(sourceRow, linkKey_)) return false;
    }
    for (size_t column = 0; column < conditions_.size(); ++column) {
        const Condition& c = conditions_[column];
        if (c.text.trimmed().isEmpty()) continue;
        const QModelIndex i = sourceModel()->index(sourceRow, static_cast<int>(column), sourceParent);
        if (!matches(c, i.data(GridColumnsModel::PlainTextRole).toString())) return false;
    }
    return true;
}

bool GridFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The base class turns the whole order round for a descending first key: a further key in the other
    // order than the first compares the other way round here.
    for (size_t k = 0; k < keys_.size(); ++k) {
        const int c = compareValues(keys_[k][static_cast<size_t>(left.row())],
                                    keys_[k][static_cast<size_t>(right.row())]);
        if (c != 0) return sortKeys_[qsizetype(k)].order == sortKeys_.front().order ? c < 0 : c > 0;
    }
    return false; // equal on every key: the base class's stable sort keeps the dataset's order
}

} // namespace vantrel::grid
