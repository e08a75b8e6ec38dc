/*
 * Shows the filter model's rows either as the same flat table or, once group columns are set, as a
 * tree of group rows keyed by each row's shown value in those columns. Every index carries as its
 * internal pointer the Node that holds its row: root_ for top-level rows, a group node for that
 * group's children. This lets parent() and mapToSource read the tree without lookups. rebuild and
 * partition build the tree together with leafOf_ and posInLeaf_, which map a filter row back to
 * its leaf and its position there. Source signals pass straight through while flat; while grouped,
 * changes to rows become a model reset, and value edits only mark sums stale, which computeSums
 * recomputes lazily when a group row is read.
 */
#include "grid/GridGroupModel.h"

#include "grid/GridColumnsModel.h"
#include "grid/GridFilterModel.h"
#include "grid/GridSums.h"
#include "grid/GridValues.h"

#include <QFont>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace vantrel::grid {

GridGroupModel::GridGroupModel(GridFilterModel* source, GridSums* sums, QObject* parent)
    : QAbstractItemModel(parent), source_(source), sums_(sums) {
    // While flat, rows match the source one for one, so inserts and removals are forwarded with
    // the same numbers; while grouped, a new row may fall into any group, so the whole tree is
    // reset instead.
    connect(source_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (flat())
                    beginInsertRows({}, first, last);
                else
                    onAboutToChange();
            });
    connect(source_, &QAbstractItemModel::rowsInserted, this, [this] {
        // onChanged only finishes a reset that onAboutToChange began, so each end call pairs with
        // the begin made by the matching about-to signal.
        if (flat())
            endInsertRows();
        else
            onChanged();
    });
    connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (flat())
                    beginRemoveRows({}, first, last);
                else
                    onAboutToChange();
            });
    connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (flat())
            endRemoveRows();
        else
            onChanged();
    });
    // A source reset resets this model flat or grouped, through the same changing_ pair; when
    // flat, rebuild just clears and returns.
    connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, &GridGroupModel::onAboutToChange);
    connect(source_, &QAbstractItemModel::modelReset, this, &GridGroupModel::onChanged);
    // While flat, persistent indexes are moved by hand: each one's source index is kept as a
    // persistent index before the source reorders, then mapped back afterwards, so selections and
    // the current row follow their data rows.
    connect(source_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        if (!flat()) return onAboutToChange();
        emit layoutAboutToBeChanged();
        layoutOld_ = persistentIndexList();
        layoutSource_.clear();
        // In flat mode row r, column c here is row r, column c of the source, so the source index
        // is built from the same numbers.
        for (const QModelIndex& i : std::as_const(layoutOld_))
            layoutSource_.append(QPersistentModelIndex(source_->index(i.row(), i.column())));
    });
    connect(source_, &QAbstractItemModel::layoutChanged, this, [this] {
        if (!flat()) return onChanged();
        QModelIndexList now;
        for (const QPersistentModelIndex& s : std::as_const(layoutSource_))
            now.append(mapFromSource(s));
        changePersistentIndexList(layoutOld_, now);
        layoutOld_.clear();
        layoutSource_.clear();
        emit layoutChanged();
    });
    connect(source_, &QAbstractItemModel::dataChanged, this, &GridGroupModel::onDataChanged);
    connect(source_, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

GridGroupModel::~GridGroupModel() = default;

void GridGroupModel::setGroupColumns(const QList<int>& columns) {
    // An unchanged list returns early, so applying the same grouping again keeps the tree and the
    // view's state without a reset.
    if (columns == levels_) return;
    beginResetModel();
    levels_ = columns;
    rebuild();
    endResetModel();
}

void GridGroupModel::onAboutToChange() {
    // changing_ keeps begin and end paired: several about-to signals before one done signal open
    // only one reset, and a done signal with no reset begun is ignored.
    if (changing_) return;
    changing_ = true;
    beginResetModel();
}

void GridGroupModel::onChanged() {
    if (!changing_) return;
    // The tree is rebuilt before endResetModel, so the view's first queries after the reset see
    // the new groups.
    rebuild();
    changing_ = false;
    endResetModel();
}

void GridGroupModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
    if (flat()) {
        emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
        return;
    }
    // An edit in a grouped column can move a row to another group, or create or empty one, so it
    // rebuilds the tree through a full reset.
    for (int column : std::as_const(levels_))
        if (column >= topLeft.column() && column <= bottomRight.column()) {
            onAboutToChange();
            onChanged();
            return;
        }
    // Any other edit keeps each row in its group: each edited row is refreshed where it sits in
    // its leaf, and the sums of that leaf and its ancestors go stale; editing rows 3 to 5 emits
    // three row signals plus those of their groups.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        Node* leaf = leafOf_[static_cast<size_t>(row)];
        const int pos = posInLeaf_[static_cast<size_t>(row)];
        emit dataChanged(createIndex(pos, topLeft.column(), leaf),
                         createIndex(pos, bottomRight.column(), leaf), roles);
        markDirty(leaf);
    }
}

// Marks the sums of `leaf` and its ancestors stale and tells the view their rows changed.
void GridGroupModel::markDirty(Node* leaf) {
    // The walk stops at root_, which has no row of its own; each group row is refreshed across
    // every column, since its text and sums belong to the whole row.
    for (Node* n = leaf; n && n != &root_; n = n->parent) {
        n->sumsDirty = true;
        emit dataChanged(createIndex(n->rowInParent, 0, n->parent),
                         createIndex(n->rowInParent, columnCount() - 1, n->parent));
    }
}

void GridGroupModel::rebuild() {
    // Everything is cleared first; in flat mode the maps stay empty because the mapping is then
    // the identity.
    root_.groups.clear();
    root_.rows.clear();
    root_.sumsDirty = true;
    leafOf_.clear();
    posInLeaf_.clear();
    if (flat()) return;
    const int n = source_->rowCount();
    leafOf_.assign(static_cast<size_t>(n), nullptr);
    posInLeaf_.assign(static_cast<size_t>(n), 0);
    // Rows start in filter order, and partition keeps that order inside each group.
    std::vector<int> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 0);
    partition(&root_, std::move(all));
}

// Splits `rows` by the shown value of this level's group column and recurses until depth equals
// the number of group columns; count is set before splitting, so it covers every data row below
// the node.
void GridGroupModel::partition(Node* node, std::vector<int> rows) {
    node->count = static_cast<int>(rows.size());
    if (isLeaf(node)) {
        for (size_t i = 0; i < rows.size(); ++i) {
            leafOf_[static_cast<size_t>(rows[i])] = node;
            posInLeaf_[static_cast<size_t>(rows[i])] = static_cast<int>(i);
        }
        node->rows = std::move(rows);
        return;
    }
    const int column = levels_[node->depth];
    // byKey maps a shown value to its slot in groups and parts in first-seen order: rows valued B,
    // A, B give groups [B, A] and parts [[0, 2], [1]].
    QHash<QString, size_t> byKey;
    std::vector<std::unique_ptr<Node>> groups;
    std::vector<std::vector<int>> parts;
    for (int row : rows) {
        const QModelIndex i = source_->index(row, column);
        const QString key = i.data(Qt::DisplayRole).toString();
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            auto g = std::make_unique<Node>();
            g->parent = node;
            g->depth = node->depth + 1;
            g->key = key;
            // The sort value comes from the first row that creates the group.
            g->sortValue = i.data(GridColumnsModel::SortValueRole);
            it = byKey.insert(key, groups.size());
            groups.push_back(std::move(g));
            parts.emplace_back();
        }
        parts[*it].push_back(row);
    }
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Groups are ordered by their sort values, and by shown text where compareValues finds them
    // equal; keys are distinct per level, so the order is total.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = compareValues(groups[a]->sortValue, groups[b]->sortValue);
        return c != 0 ? c < 0 : groups[a]->key < groups[b]->key;
    });
    node->groups.clear();
    for (size_t i : order) {
        Node* g = groups[i].get();
        // rowInParent is the sorted position, which parent() and groupIndex use to rebuild the
        // group's index.
        g->rowInParent = static_cast<int>(node->groups.size());
        node->groups.push_back(std::move(groups[i]));
        partition(g, std::move(parts[i]));
    }
}

GridGroupModel::Node* GridGroupModel::container(const QModelIndex& parent) const {
    // An invalid parent is the top level held by root_; only column 0 of a group row has children.
    if (!parent.isValid()) return const_cast<Node*>(&root_);
    if (parent.column() != 0) return nullptr;
    return groupNode(parent);
}

// An index names row `row` of its holder node; when the holder is not a leaf, that row is a group
// and this returns its child node, otherwise null.
GridGroupModel::Node* GridGroupModel::groupNode(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    const Node* holder = static_cast<const Node*>(index.internalPointer());
    if (isLeaf(holder)) return nullptr;
    return holder->groups[static_cast<size_t>(index.row())].get();
}

int GridGroupModel::childCount(const Node* n) const {
    if (!isLeaf(n)) return static_cast<int>(n->groups.size());
    // In flat mode root_ is the leaf and its rows stay empty, so the source's row count is
    // reported directly.
    return flat() ? source_->rowCount() : static_cast<int>(n->rows.size());
}

bool GridGroupModel::isGroup(const QModelIndex& index) const {
    return groupNode(index) != nullptr;
}

QModelIndex GridGroupModel::mapToSource(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return {};
    const Node* holder = static_cast<const Node*>(index.internalPointer());
    // Only rows held by a leaf are data rows; sourceRow turns the position into the filter row,
    // which in flat mode is the same number.
    if (!isLeaf(holder)) return {};
    return source_->index(sourceRow(holder, index.row()), index.column());
}

QModelIndex GridGroupModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid()) return {};
    if (flat()) return createIndex(sourceIndex.row(), sourceIndex.column(), const_cast<Node*>(&root_));
    const size_t row = static_cast<size_t>(sourceIndex.row());
    // A source row beyond the maps gives an invalid index.
    if (row >= leafOf_.size()) return {};
    return createIndex(posInLeaf_[row], sourceIndex.column(), leafOf_[row]);
}

QStringList GridGroupModel::groupPath(const QModelIndex& group) const {
    QStringList path;
    // Walks up from the group to the root, prepending keys, so the top-level value comes first; a
    // data row or invalid index gives an empty list.
    for (const Node* n = groupNode(group); n && n != &root_; n = n->parent)
        path.prepend(n->key);
    return path;
}

QModelIndex GridGroupModel::groupIndex(const QStringList& path) const {
    const Node* n = &root_;
    QModelIndex result;
    // Descends one level per key by a linear search of that level's groups; an empty path, an
    // unknown key or a path deeper than the grouping gives an invalid index.
    for (const QString& key : path) {
        if (isLeaf(n)) return {};
        auto it =
            std::find_if(n->groups.begin(), n->groups.end(), [&](const auto& g) { return g->key == key; });
        if (it == n->groups.end()) return {};
        result = createIndex((*it)->rowInParent, 0, const_cast<Node*>(n));
        n = it->get();
    }
    return result;
}

QModelIndex GridGroupModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* c = container(parent);
    if (!c || row < 0 || column < 0 || row >= childCount(c) || column >= columnCount()) return {};
    // Children are created with their container as internal pointer, which is what parent() and
    // mapToSource read back.
    return createIndex(row, column, const_cast<Node*>(c));
}

QModelIndex GridGroupModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const Node* holder = static_cast<const Node*>(child.internalPointer());
    // A row held by root_ is top level; otherwise its parent is the holder's own row, column 0,
    // inside the holder's parent.
    if (holder == &root_) return {};
    return createIndex(holder->rowInParent, 0, holder->parent);
}

int GridGroupModel::rowCount(const QModelIndex& parent) const {
    const Node* c = container(parent);
    return c ? childCount(c) : 0;
}

int GridGroupModel::columnCount(const QModelIndex&) const {
    return source_->columnCount();
}

// Leaf sums add each row's amount per sum, skipping rows whose amount is empty; group sums add
// their children's, and since only dirty nodes recompute, one edit recomputes only the path
// markDirty marked.
void GridGroupModel::computeSums(const Node* n) const {
    if (!n->sumsDirty) return;
    // Without a GridSums the vector is empty and nothing is added.
    const int count = sums_ ? sums_->count() : 0;
    n->sums.assign(static_cast<size_t>(count), 0);
    if (isLeaf(n)) {
        for (int row : n->rows) {
            // GridSums is asked about the row in the filter's own source, not the filter row.
            const int datasetRow = source_->mapToSource(source_->index(row, 0)).row();
            for (int s = 0; s < count; ++s)
                if (auto a = sums_->amount(datasetRow, s)) n->sums[static_cast<size_t>(s)] += *a;
        }
    } else {
        for (const auto& g : n->groups) {
            computeSums(g.get());
            for (int s = 0; s < count; ++s)
                n->sums[static_cast<size_t>(s)] += g->sums[static_cast<size_t>(s)];
        }
    }
    n->sumsDirty = false;
}

// A group of three rows valued North under a column captioned Region reads "Region: North  (3
// rows)", then "; sum of …" per sum, then ")"; depth minus one picks the level's column, since the
// first level has depth 1.
QString GridGroupModel::groupText(const Node* n) const {
    // The column's own caption, without the sort marks the filter model adds.
    const QString caption =
        source_->sourceModel()->headerData(levels_[n->depth - 1], Qt::Horizontal).toString();
    QString text = caption + QStringLiteral(": ") + (n->key.isEmpty() ? tr("(empty)") : n->key) +
                   QStringLiteral("  (") + (n->count == 1 ? tr("1 row") : tr("%1 rows").arg(n->count));
    if (sums_ && sums_->count() > 0) {
        computeSums(n);
        // When the filter's source is not a GridColumnsModel, each sum is named by its field.
        const auto* columns = qobject_cast<const GridColumnsModel*>(source_->sourceModel());
        for (int s = 0; s < sums_->count(); ++s) {
            // A sum is named by its column's caption, as people read it; a field without a column by itself.
            const QString field = sums_->declaration(s).field;
            const int column = columns ? columns->columnOfField(field) : -1;
            const QString name = column < 0 ? field : columns->headerData(column, Qt::Horizontal).toString();
            text +=
                QStringLiteral("; ") +
                tr("sum of %1: %2")
                    .arg(name, localeNumber(sums_->format(s, n->sums[static_cast<size_t>(s)]), QLocale()));
        }
    }
    return text + QLatin1Char(')');
}

QVariant GridGroupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) return {};
    const Node* g = groupNode(index);
    // Data rows answer from their source index except IsGroupRole, which is false for them.
    if (!g) {
        if (role == IsGroupRole) return false;
        return mapToSource(index).data(role);
    }
    switch (role) {
    case Qt::DisplayRole:
        return groupText(g);
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    case IsGroupRole:
        return true;
    case GroupValueRole:
        return g->key;
    case GroupCountRole:
        return g->count;
    case GroupLevelRole:
        // Depth minus one, so the first group column reports level 0.
        return g->depth - 1;
    case GroupSumsRole: {
        QStringList texts;
        if (sums_) {
            computeSums(g);
            for (int s = 0; s < sums_->count(); ++s)
                texts.append(sums_->format(s, g->sums[static_cast<size_t>(s)]));
        }
        return texts;
    }
    default:
        return {};
    }
}

bool GridGroupModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Group rows have no source index, so editing them returns false.
    const QModelIndex s = mapToSource(index);
    return s.isValid() && source_->setData(s, value, role);
}

Qt::ItemFlags GridGroupModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (isGroup(index)) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A row's flags are its column's (the filter passes them on): no mapping through the filter, which a
    // view laying out every row would pay once per row.
    if (const auto* columns = qobject_cast<const GridColumnsModel*>(source_->sourceModel()))
        return columns->columnFlags(index.column());
    // Reached only when the filter's source is not a GridColumnsModel.
    return source_->flags(mapToSource(index));
}

QVariant GridGroupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Headers pass through unchanged, since both shapes have the source's columns.
    return source_->headerData(section, orientation, role);
}

} // namespace vantrel::grid
