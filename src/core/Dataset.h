#pragma once
// A dataset: named fields, ordered rows and a current row, presented to views as a table model.
// Staging tables, eMS datasets and register tables all are one, so the one data grid, the lookups and the
// record navigator work on any of them. Row numbers are the model's rows: the rows a view shows, which
// include a row being inserted. Item flags (QAbstractItemModel::flags) depend on the field only, never on
// the row, so that a view of a million rows may ask them once per column.

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

namespace vantrel {

class Dataset : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    using QAbstractTableModel::QAbstractTableModel;

    virtual QString name() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual State state() const = 0;
    bool isOpen() const { return state() != State::Inactive; }

    // Fields. fieldIndex matches names without regard to letter case; -1 when there is none.
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    int fieldIndex(const QString& name) const;
    // Throws Error("Field '<name>' not found") when there is no such field.
    int requireField(const QString& name) const;

    // Cursor. currentRow is -1 when the dataset has no rows. Moving posts nothing: a pending insert or
    // edit is posted first by setCurrentRow (as a grid expects), and an invalid row is clamped.
    virtual int currentRow() const = 0;
    virtual void setCurrentRow(int row) = 0;
    int recordCount() const { return isOpen() ? rowCount() : 0; }

    // Editing; read-only datasets throw Error.
    virtual void insert() = 0; // a new row in front of the current row, in insert state
    virtual void edit() = 0;   // the current row in edit state
    virtual void post() = 0;   // store the row being inserted or edited
    virtual void cancel() = 0; // abandon the row being inserted or edited
    virtual void remove() = 0; // delete the current row
    virtual void refresh() {}  // re-read from the source, where there is one
    // Deletes `count` rows from `row` on; throws Error. A dataset that can removes them in one step (views
    // hear of one removal); by default they go one at a time through the cursor.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // Value of a field of the current row (the row being edited while inserting or editing).
    // An absent value is an invalid QVariant.
    virtual QVariant value(int field) const = 0;
    virtual void setValue(int field, const QVariant& value) = 0;
    // Value of any row, for views.
    virtual QVariant valueAt(int row, int field) const = 0;
    // Every row's value of a field, in row order: what valueAt gives, read in one pass (a view's caches
    // over a million rows read them this way).
    virtual void forEachValue(int field, const std::function<void(int row, const QVariant&)>& visit) const {
        for (int row = 0, n = rowCount(); row < n; ++row)
            visit(row, valueAt(row, field));
    }

    // QAbstractTableModel: columns are the fields; headers are field names.
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : fieldCount();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    void currentRowChanged(int row);
    void stateChanged(vantrel::Dataset::State state);

protected:
    // Lets fieldIndex find the declared, lower-case and upper-case spellings of every field by one hash
    // look-up, not a comparison per field (a row-by-row walk reads fields by name). For datasets whose
    // fields are fixed: call it once the fields are known; other spellings are still found, more slowly.
    void indexFieldNames();

private:
    QHash<QString, int> fieldNames_;
};

} // namespace vantrel
