#pragma once
// The whole result of one query, kept as the client library stored it: raw row texts, converted to a
// typed value only when a field is read. Rows are reached in constant time by number. Owns the
// library's result; movable, not copyable.
//
// NULL stays distinct: isNull() tells it apart, and the typed readers give 0, false, empty text or an
// invalid date for it. A text that does not convert to the requested type throws vantrel::Error.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

struct st_mysql;
struct st_mysql_res;
struct st_mysql_field;

namespace vantrel::db {

// The types a field can be declared with, and the server column types that carry each:
// Integer and LargeInt any integer column, Float DOUBLE, FLOAT or DECIMAL, Boolean TINYINT(1) or
// BIT(1), Date DATE, DateTime DATETIME or TIMESTAMP, Text and Memo any character column (CHAR,
// VARCHAR, TEXT, ENUM, SET).
enum class ValueType { Integer, LargeInt, Float, Boolean, Date, DateTime, Text, Memo };
QString valueTypeName(ValueType type);

class Result {
public:
    Result();
    ~Result();
    Result(Result&&) noexcept;
    Result& operator=(Result&&) noexcept;

    int rowCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return static_cast<int>(names_.size()); }
    QString columnName(int column) const { return names_[static_cast<size_t>(column)]; }
    // Column of that name, without regard to letter case (as the server matches names); -1 if none.
    int columnIndex(const QString& name) const;
    // The same, throwing Error("Field '<name>' not found") when there is none.
    int requireColumn(const QString& name) const;
    // The server's type of a column as a user reads it: "INT", "DECIMAL", "TINYINT(1)", "VARCHAR", ...
    QString serverTypeName(int column) const;
    // Whether the column's server type carries values of the declared type.
    bool carries(int column, ValueType type) const;

    bool isNull(int row, int column) const { return cell(row, column) == nullptr; }
    qint32 toInt(int row, int column) const;
    qint64 toInt64(int row, int column) const;
    double toDouble(int row, int column) const;
    bool toBool(int row, int column) const;
    QDate toDate(int row, int column) const;         // an invalid date also for a zero date
    QDateTime toDateTime(int row, int column) const; // local time, as the server gave it
    QString toText(int row, int column) const;
    // The value as a QVariant of the declared type; an invalid QVariant for NULL.
    QVariant value(int row, int column, ValueType type) const;

    // The same by column name.
    bool isNull(int row, const QString& name) const { return isNull(row, requireColumn(name)); }
    qint32 toInt(int row, const QString& name) const { return toInt(row, requireColumn(name)); }
    qint64 toInt64(int row, const QString& name) const { return toInt64(row, requireColumn(name)); }
    double toDouble(int row, const QString& name) const { return toDouble(row, requireColumn(name)); }
    bool toBool(int row, const QString& name) const { return toBool(row, requireColumn(name)); }
    QDate toDate(int row, const QString& name) const { return toDate(row, requireColumn(name)); }
    QDateTime toDateTime(int row, const QString& name) const { return toDateTime(row, requireColumn(name)); }
    QString toText(int row, const QString& name) const { return toText(row, requireColumn(name)); }

private:
    friend class Connection;
    // Stores the connection's pending result and collects every row; throws, keeping nothing, when the
    // result or any fetch fails.
    explicit Result(st_mysql* mysql);

    const char* cell(int row, int column) const {
        return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
    size_t cellLength(int row, int column) const;
    const st_mysql_field& field(int column) const;

    struct Free {
        void operator()(st_mysql_res* res) const;
    };
    std::unique_ptr<st_mysql_res, Free> res_;
    const st_mysql_field* fields_ = nullptr;
    std::vector<QString> names_;
    std::vector<char**> rows_;
    // Lengths are kept only for the columns that can hold binary-unsafe text; numbers and dates end at
    // their terminating zero. lengthSlot_[column] is the column's place in a row's group of lengths.
    std::vector<int> lengthSlot_;
    int lengthsPerRow_ = 0;
    std::vector<quint32> lengths_;
};

} // namespace vantrel::db
