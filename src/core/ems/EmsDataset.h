#pragma once
// A read-only dataset of the eMS database: the result of one statement, exposing exactly its declared
// fields under their declared names and types, with a current row, a filter of the form
// field='value', a locate by one field, and an optional master dataset whose current row limits the
// rows (the partners of the current project).
//
// Opening runs the statement on the eMS connection (connecting first if needed) and checks the result
// against the declared fields: a missing column or one of another type is an error, and the dataset
// stays closed. Further columns are ignored. Rows come in the server's order; after opening, the first
// row is current. Every read, walk or locate on a closed dataset throws
// "<name>: Cannot perform this operation on a closed dataset"; every editing operation throws
// "<name>: Cannot modify a read-only dataset".
//
// Threads: fetch, and reading by position while nothing opens or closes it, from a worker thread; all else
// on the dataset's own thread.
//
// Walking, counting, locating and following the master cost O(1) per row: rows are reached by number; the
// master link and the filter are KeyLinks (KeyLink.h) over the result rows and locate uses hash indexes,
// each built in one pass at most once per opening.

#include "Dataset.h"
#include "KeyLink.h"
#include "db/Result.h"

#include <QDate>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace vantrel::ems {

class EmsConnection;

// A declared field. width is the text types' maximum in characters (0: no limit); longer texts are cut.
struct EmsField {
    const char* name;
    db::ValueType type;
    int width = 0;
};

class EmsDataset : public Dataset {
    Q_OBJECT
public:
    // statement gives the SQL to run at each opening. The connection must outlive the dataset.
    EmsDataset(QString name, std::span<const EmsField> fields, std::function<QString()> statement,
               EmsConnection& connection, QObject* parent = nullptr);
    ~EmsDataset() override;

    // Runs the statement and checks its fields; nothing happens when already open. Throws, closed, on
    // failure.
    void open();

    // Opening in two steps, for work on another thread: fetch runs the statement (connecting first if
    // needed) and checks the fields, touching no model; install puts the rows in place on the dataset's
    // own thread, replacing any rows it had in one reset. open() is install(fetch()). One fetched result
    // may be installed in several datasets of the same fields, which share its rows.
    struct Fetched {
        std::shared_ptr<const db::Result> result;
        std::vector<int> columns; // result column of each declared field
    };
    Fetched fetch() const;
    Fetched fetch(const QString& statement) const; // another statement giving the same fields
    void install(Fetched fetched);
    // Checks that the statement runs and gives the declared fields, as opening does, without reading a
    // row (the statement runs with LIMIT 0); the dataset stays as it was. Throws on failure.
    void checkFields() const;
    // Drops the rows; nothing happens when already closed.
    void close();

    // Walking the visible rows.
    void first();
    void next();
    bool eof() const { return eof_; }

    // Fields of the current row by name (letter case ignored). NULL reads as 0, false, empty text or
    // an invalid date; isNull tells it apart. Throws for an unknown field or a value of another kind.
    bool isNull(const QString& field) const;
    int asInteger(const QString& field) const;
    qint64 asInt64(const QString& field) const;
    double asFloat(const QString& field) const;
    bool asBoolean(const QString& field) const;
    QString asString(const QString& field) const;
    QDate asDate(const QString& field) const;
    QDateTime asDateTime(const QString& field) const;

    // Reading by position, moving nothing: every row of the result in the server's order, whatever the
    // filter, the master or the cursor, and the result row behind a visible row. The typed reads convert
    // as the as... functions do. Safe to call from another thread while no one opens or closes the dataset.
    int resultRowCount() const { return result_ ? result_->rowCount() : 0; }
    int resultRowOf(int row) const { return rows_[static_cast<size_t>(row)]; }
    QVariant resultValue(int resultRow, const QString& field) const;
    // By field number (field() gives it once for a walk of many rows) or by name.
    int integerAt(int resultRow, int field) const;
    double floatAt(int resultRow, int field) const;
    QString stringAt(int resultRow, int field) const;
    QDate dateAt(int resultRow, int field) const;
    int integerAt(int resultRow, const QString& field) const {
        return integerAt(resultRow, this->field(field));
    }
    qint64 int64At(int resultRow, const QString& field) const;
    double floatAt(int resultRow, const QString& field) const {
        return floatAt(resultRow, this->field(field));
    }
    QString stringAt(int resultRow, const QString& field) const {
        return stringAt(resultRow, this->field(field));
    }
    QDate dateAt(int resultRow, const QString& field) const { return dateAt(resultRow, this->field(field)); }
    // Whether the value is NULL, and the value as the server sent it ("0000-00-00" for a zero date, which
    // dateAt reads as an invalid date; empty for NULL).
    bool isNullAt(int resultRow, int field) const;
    QString serverTextAt(int resultRow, int field) const;

    // Makes the first visible row whose field equals value current and returns true; otherwise leaves
    // the cursor and returns false. Integer fields compare numerically, text fields exactly.
    bool locate(const QString& field, const QVariant& value);

    // A filter "field='value'" (the grammar of FilterExpression.h: '' in the value stands for a quote)
    // keeps the rows whose field equals the value by key text (Keys.h): texts exactly, numbers as numbers;
    // a row without a value is never kept. An empty text means no filter; an unknown field or another form
    // throws Error. It acts while filtering is switched on.
    void setFilter(const QString& expression);
    QString filter() const { return filter_; }
    void setFiltered(bool on);
    bool isFiltered() const { return filtered_; }

    // Limits this dataset to the rows whose detailField equals masterField of master's current row,
    // and follows master's current row from then on. An empty or closed master leaves no rows. master
    // must outlive this dataset.
    void setMaster(EmsDataset* master, const QString& masterField, const QString& detailField);

    db::ValueType fieldType(int field) const { return fields_[static_cast<size_t>(field)].type; }
    int fieldWidth(int field) const { return fields_[static_cast<size_t>(field)].width; }

    // Dataset
    QString name() const override { return name_; }
    bool isReadOnly() const override { return true; }
    State state() const override { return result_ ? State::Browse : State::Inactive; }
    int fieldCount() const override { return static_cast<int>(fields_.size()); }
    QString fieldName(int field) const override;
    int currentRow() const override { return current_; }
    void setCurrentRow(int row) override;
    void insert() override { readOnly(); }
    void edit() override { readOnly(); }
    void post() override { readOnly(); }
    void cancel() override { readOnly(); }
    void remove() override { readOnly(); }
    using Dataset::value;
    QVariant value(int field) const override;
    void setValue(int, const QVariant&) override { readOnly(); }
    QVariant valueAt(int row, int field) const override;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Throws "<name>: Cannot perform this operation on a closed dataset" when closed.
    void requireOpen() const;

private:
    [[noreturn]] void readOnly() const;
    QVariant cell(int resultRow, int field) const;
    QVariant currentValue(const QString& field) const;
    int field(const QString& name) const; // requireField, fast for names spelt as declared
    void rebuildRows(); // applies master and filter, resets the view, and makes the first row current
    void fillRows();    // the same inside a reset
    void moveTo(int row);
    void followMaster();
    KeyLink linkOn(int field) const; // the result rows by a field's key

    QString name_;
    std::span<const EmsField> fields_;
    QHash<QString, int> fieldByName_; // declared spelling -> field
    std::function<QString()> statement_;
    EmsConnection& connection_;

    std::shared_ptr<const db::Result> result_; // set while open
    std::vector<int> columns_;                 // result column of each declared field
    std::vector<int> rows_;                    // result rows visible, in order
    int current_ = -1;
    bool eof_ = true;

    QString filter_;
    bool filtered_ = false;
    int filterField_ = -1;
    std::optional<QString> filterKey_; // the value's key; none when it fits no value of the field
    KeyLink filterLink_;               // on filterField_

    EmsDataset* master_ = nullptr;
    QString masterField_;
    int detailField_ = -1;
    KeyLink masterLink_; // on detailField_

    // Locate indexes per field: canonical value text -> first visible row. Dropped when rows_ changes.
    mutable std::unordered_map<int, QHash<QString, int>> locateIndex_;
};

} // namespace vantrel::ems
