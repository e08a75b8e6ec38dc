#pragma once
// Grouping of a grid's rows, in the view only. Without group columns the model is the filter model's flat
// table, passed through signal for signal. With group columns it is a tree: a group row per distinct shown
// value of the first group column, then of the next under it, and the data rows under the last level.
// Groups are ordered by value; rows inside a group keep the filter model's order. A group row shows the
// column, its value, its row count and the grid's sums over its rows.
//
// While grouped, any change to the set or order of rows, or to a grouped column's values, rebuilds the
// tree in O(n log g) behind a model reset (the grid restores expansion and focus); other edits only
// refresh the edited rows and the sums of their groups.

#include <QAbstractItemModel>
#include <QPersistentModelIndex>

#include <memory>
#include <vector>

namespace vantrel::grid {

class GridFilterModel;
class GridSums;

class GridGroupModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        IsGroupRole = Qt::UserRole + 20, // bool
        GroupValueRole,                  // the shown value the group collects
        GroupCountRole,                  // data rows in the group, over all its levels
        GroupSumsRole,                   // QStringList: the formatted sums, in the grid's sum order
        GroupLevelRole                   // 0 for the first group column
    };

    // `sums` may be null. Both are borrowed.
    GridGroupModel(GridFilterModel* source, GridSums* sums, QObject* parent = nullptr);
    ~GridGroupModel() override;

    GridFilterModel* source() const { return source_; }
    void setGroupColumns(const QList<int>& columns);
    const QList<int>& groupColumns() const { return levels_; }

    bool isGroup(const QModelIndex& index) const;
    // The filter model's index of a data row; invalid for group rows.
    QModelIndex mapToSource(const QModelIndex& index) const;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const;
    // Group values from the top level down to `group`, and back.
    QStringList groupPath(const QModelIndex& group) const;
    QModelIndex groupIndex(const QStringList& path) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Node {
        Node* parent = nullptr;
        int rowInParent = 0;
        int depth = 0; // root 0; a group of the first group column 1
        QString key;
        QVariant sortValue;
        int count = 0;
        std::vector<std::unique_ptr<Node>> groups; // while depth < number of group columns
        std::vector<int> rows;                     // filter rows, at the last level
        mutable std::vector<qint64> sums;
        mutable bool sumsDirty = true;
    };

    bool flat() const { return levels_.isEmpty(); }
    bool isLeaf(const Node* n) const { return n->depth == levels_.size(); }
    Node* container(const QModelIndex& parent) const;
    Node* groupNode(const QModelIndex& index) const;
    int childCount(const Node* n) const;
    int sourceRow(const Node* holder, int row) const {
        return flat() ? row : holder->rows[static_cast<size_t>(row)];
    }
    void rebuild();
    void partition(Node* node, std::vector<int> rows);
    void computeSums(const Node* n) const;
    QString groupText(const Node* n) const;
    void markDirty(Node* n);

    void onAboutToChange();
    void onChanged();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    GridFilterModel* source_;
    GridSums* sums_;
    QList<int> levels_;
    Node root_;
    std::vector<Node*> leafOf_; // by filter row, while grouped
    std::vector<int> posInLeaf_;
    bool changing_ = false;
    QModelIndexList layoutOld_;
    QList<QPersistentModelIndex> layoutSource_;
};

} // namespace vantrel::grid
