#pragma once
// Sorting and filtering of a grid's rows, in the view only: the dataset's rows and their order never
// change. Sorting compares typed values (numbers as numbers, lookups by their shown text) by one or more
// columns, each ascending or descending; rows equal on every key keep the dataset's order. No key (or
// column -1) restores the dataset's order. Each column may carry a condition typed into the filter row:
//   text      shown text contains it (letter case ignored)
//   =text     shown text equals it (letter case ignored; "=" alone keeps empty cells)
//   <>text    shown text differs
//   <, <=, >, >=  compare as numbers when both sides are numbers, else as texts
// In a number or date column a number or date may be written as the user's locale writes it or in the
// plain form (UserForms.h); the cells are matched in their plain form (GridColumnsModel::PlainTextRole).
// A detail grid also keeps only the rows whose link field equals the master's link value (a KeyLink,
// KeyLink.h); the row being inserted always stays visible, so a new detail row can be filled in before it
// carries the link.
//
// Filters are applied by rebuilding the row mapping in one pass, not row by row, and sorting compares
// values cached per source row; both keep a million rows quick.

#include "KeyLink.h"

#include <QSortFilterProxyModel>
#include <QVariant>

#include <vector>

namespace vantrel {
class Dataset;
}

namespace vantrel::grid {

class GridFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridFilterModel(QObject* parent = nullptr);

    void setColumnFilter(int column, const QString& text);
    QString columnFilter(int column) const;

    // Keeps only the rows of `dataset` (the source's rows) whose `field` equals `value`; an invalid value
    // keeps none. Calling it again with the same value does nothing.
    void setLink(Dataset* dataset, int field, const QVariant& value);

    struct SortKey {
        int column;
        Qt::SortOrder order;
        bool operator==(const SortKey&) const = default;
    };
    // The first key decides, the next breaks its ties, and so on.
    void setSortKeys(const QList<SortKey>& keys);
    const QList<SortKey>& sortKeys() const { return sortKeys_; }

    void setSourceModel(QAbstractItemModel* source) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override; // one key, or none
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The set of rows kept was worked out anew (a filter or the link changed); the change reached the
    // views as a layout change.
    void refiltered();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    struct Condition {
        enum Op { Contains, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual } op = Contains;
        QString text;
        QString operand;
        QString plainOperand; // the operand in the plain form when written in the locale's
        double number = 0;
        bool numeric = false;
    };
    bool matches(const Condition& c, const QString& shown) const;
    void refilter();
    QVariant sortKey(int column, int sourceRow) const;
    void rebuildKeys();

    QList<SortKey> sortKeys_;
    // Each key column's values by source row, so that a comparison costs no lookup in the dataset.
    std::vector<std::vector<QVariant>> keys_;

    std::vector<Condition> conditions_; // by column; empty text: no condition
    Dataset* linkDataset_ = nullptr;
    int linkField_ = -1;
    QString linkKey_;
    KeyLink link_; // the dataset's rows by linkField_'s key
    QMetaObject::Connection linkWatch_;
    bool linked_ = false;
};

} // namespace vantrel::grid
