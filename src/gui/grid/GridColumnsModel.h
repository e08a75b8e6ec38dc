#pragma once
// The declared columns of a dataset as a flat table model: one row per dataset row (same row numbers),
// one column per declared column in its order. Lookup columns show the looked-up text and edit the key.
// Edits go through the dataset's own operations: the edited row is made current, put in edit state, and
// the field set; posting is left to the dataset (on leaving the row) or to the navigator.
//
// The model forwards the dataset's change signals one for one, so views and proxies update row by row.

#include "grid/GridDeclaration.h"
#include "grid/GridValues.h"

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QSet>

#include <functional>
#include <vector>

namespace vantrel {
class StagingTable;
}

namespace vantrel::grid {

class LookupIndex;

class GridColumnsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        SortValueRole = Qt::UserRole + 1, // what sorting and grouping compare: the shown text of lookups
        PlainTextRole,                    // what copies, files and the filter row see: no locale grouping
        EditedRole, // true for a cell of a staging table edited since its rows were prepared or imported
    };

    // Throws Error for a field the dataset lacks. An empty column list means every field.
    GridColumnsModel(Dataset* dataset, const std::vector<GridColumn>& columns, bool readOnly,
                     QObject* parent = nullptr);
    ~GridColumnsModel() override;

    Dataset* dataset() const { return dataset_; }
    int field(int column) const { return columns_[static_cast<size_t>(column)].field; }
    QString fieldName(int column) const;
    int columnOfField(const QString& name) const; // -1 when the field has no column
    const LookupIndex* lookup(int column) const { return columns_[static_cast<size_t>(column)].lookup; }
    int declaredWidth(int column) const { return columns_[static_cast<size_t>(column)].width; }
    bool isAmount(int column) const { return columns_[static_cast<size_t>(column)].amount; }
    // How the column reads typed and pasted text: by the field's type, and for the texts of a staging
    // table by what the exchange document holds in them (dates, amounts held as text).
    ColumnInput input(int column) const { return columns_[static_cast<size_t>(column)].input; }
    // readInput for the column in the user's locale (QLocale()); its Error names the table and field.
    QVariant readInput(int column, const QString& text, bool plainOnly = false) const;
    // A value of the column's field as the column shows it (its DisplayRole).
    QString shownText(int column, const QVariant& value) const;
    // editText for the column in the user's locale.
    QString editText(int column, const QVariant& value) const;
    bool isReadOnly() const { return readOnly_; }

    // Failures of edits made through setData (the dataset's Error messages) go here.
    void setErrorHandler(std::function<void(const QString&)> handler) { onError_ = std::move(handler); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override; // columnFlags of its column
    // The flags of every row of a column: like the dataset's, they depend on the column only.
    Qt::ItemFlags columnFlags(int column) const;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rowsShowingKeysChanged(int column, const QSet<QString>& keys);
    void lookupChanged(int column); // the whole column, signalled later
    QSet<int> lookupsChanged_;
    mutable std::vector<Qt::ItemFlags> knownFlags_; // per column; empty flags: not known yet
    struct Column {
        int field;
        QString caption;
        QString tooltip;
        bool localOnly;
        int width;
        LookupIndex* lookup;
        bool amount; // owned as a child QObject; null for plain columns
        ColumnInput input = ColumnInput::Text;
        QString (*meaning)(const QString& code) = nullptr;
    };

    void forwardDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void beginLayoutChange();
    void endLayoutChange();

    Dataset* dataset_;
    const StagingTable* staging_; // dataset_ when it is a staging table, which knows its edited cells
    std::vector<Column> columns_;
    bool readOnly_;
    std::function<void(const QString&)> onError_;
    QModelIndexList layoutOld_;
    QList<QPersistentModelIndex> layoutSource_;
};

} // namespace vantrel::grid
