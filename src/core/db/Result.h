#pragma once
// The whole result of one query, streamed from the server row by row (mysql_use_result) into one packed
// store of raw texts, converted to a typed value only when a field is read. Rows are reached in constant
// time by number. A row costs its texts, a terminating zero and four bytes per field, with no
// allocation of its own. Movable, not copyable; it needs nothing of the connection once made.
//
// NULL stays distinct: isNull() tells it apart, and the typed readers give 0, false, empty text or an
// invalid date for it. A text that does not convert to the requested type throws vantrel::Error.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "store/RowValues.h"

#include <memory>
#include <string_view>
#include <vector>

struct st_mysql;

namespace vantrel::db {

class Connection;

// The types a field can be declared with, and the server column types that carry each:
// Integer and LargeInt any integer column, Float DOUBLE, FLOAT or DECIMAL, Boolean TINYINT(1) or
// BIT(1), Date DATE, DateTime DATETIME or TIMESTAMP, Text and Memo any character column (CHAR,
// VARCHAR, TEXT, ENUM, SET).
enum class ValueType { Integer, LargeInt, Float, Boolean, Date, DateTime, Text, Memo };
QString valueTypeName(ValueType type);
// How the row store keeps a value of the type.
constexpr CellType cellTypeOf(ValueType type) {
    switch (type) {
    case ValueType::Integer:
        return CellType::Integer;
    case ValueType::LargeInt:
        return CellType::LargeInt;
    case ValueType::Float:
        return CellType::Float;
    case ValueType::Boolean:
        return CellType::Boolean;
    case ValueType::Date:
        return CellType::Date;
    case ValueType::DateTime:
        return CellType::DateTime;
    case ValueType::Text:
    case ValueType::Memo:
        break;
    }
    return CellType::Text;
}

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
    std::string_view utf8(int row, int column) const; // the text as the server sent it; empty for NULL
    // The value as a QVariant of the declared type; an invalid QVariant for NULL.
    QVariant value(int row, int column, ValueType type) const;
    // The value as the row store packs a field of the declared type (an Integer as a 64-bit integer); a
    // text is a view of the result's own bytes.
    RowCell cellAt(int row, int column, ValueType type) const;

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
    // Streams the connection's pending result into the store; throws, keeping nothing, when the result
    // or any fetch fails, also when the stream is cut before its last row or the connection's interrupt
    // gives the wait up.
    explicit Result(Connection& connection);

    // The column's server type, as the result described it.
    struct Column {
        int type = 0; // enum_field_types
        unsigned charset = 0;
        unsigned long length = 0;
    };

    // Row `row` begins with one 32-bit word per column, the end of the column's text from the row's first
    // text byte (its top bit set for NULL); the texts follow, each ended by a zero.
    const quint32* ends(int row) const { return reinterpret_cast<const quint32*>(rows_[size_t(row)]); }
    const char* texts(int row) const { return rows_[size_t(row)] + sizeof(quint32) * names_.size(); }
    const char* cell(int row, int column) const;
    size_t cellLength(int row, int column) const;
    const Column& field(int column) const { return columns_[size_t(column)]; }
    char* allocateRow(size_t bytes);

    std::vector<QString> names_;
    std::vector<Column> columns_;
    std::vector<const char*> rows_;
    std::vector<std::unique_ptr<char[]>> blocks_; // the rows, packed in large blocks
    size_t blockUsed_ = 0, blockSize_ = 0;
};

} // namespace vantrel::db
