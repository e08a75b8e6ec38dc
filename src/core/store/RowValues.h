#pragma once
// The row store of the editable tables, the staging tables and the register tables: the values of one row
// packed into one block by type: the number of fields, eight bytes per field (an integer, a double, a
// boolean, a date, or where the field's text lies), a bit per field for "no value", then the texts as
// UTF-8. A row of ten fields costs about a fifth of ten QVariants with their strings, and a QVariant is made
// only when a reader asks for one.
//
// The read-only eMS datasets keep the rows as their result streamed them (db::Result): raw texts, each
// converted when it is read. Their rows are wide (the invoices have 85 fields) and preparation reads each
// once, so a typed copy made at fetch costs more than it saves (measured: 60% more peak memory, 15% more
// time for a preparation).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

// What a field holds, as the store packs it and gives it back: Integer as int, LargeInt as qint64, Float
// as double, Boolean as bool, Date as QDate, DateTime as QDateTime (local time), Text as QString. An
// invalid date (a zero date of the database) is a value, not "no value".
enum class CellType { Integer, LargeInt, Float, Boolean, Date, DateTime, Text };

// One value of a row as it is packed: none, an integer (a boolean as 0 or 1, a date as packDate gives
// it), a double, or a text in UTF-16 or UTF-8.
using RowCell = std::variant<std::monostate, qint64, double, QStringView, std::string_view>;

class RowValues {
public:
    RowValues() = default;
    // Packs one row: values[i] is an invalid QVariant (no value) or a value that converts to types[i].
    RowValues(std::span<const CellType> types, const std::vector<QVariant>& values);
    using Cell = RowCell;
    // Packs one row of cells, each of its field's kind; texts are copied.
    explicit RowValues(std::span<const Cell> cells);
    // A value of a field of type `type` as a cell; a text is a view of the value's own string (or, for a
    // value that is no string, of its text made in `spare`).
    static Cell cellOf(CellType type, const QVariant& value, QString& spare);
    // A date and a date with its time as their integer cells.
    static qint64 packDate(QDate date);
    static qint64 packDateTime(const QDateTime& dateTime);

    bool isNull(int field) const {
        if (!data_) return true;
        const auto bits = static_cast<unsigned char>(data_[8 * (slot<quint64>(-1) + 1) + size_t(field) / 8]);
        return (bits >> (field % 8)) & 1;
    }
    // The value of `field`, of type `type`: what was packed, an invalid QVariant for no value.
    QVariant value(CellType type, int field) const;
    std::vector<QVariant> unpack(std::span<const CellType> types) const;

    // Typed reads of a field that has a value, by its type.
    qint64 integer(int field) const { return slot<qint64>(field); }
    double real(int field) const { return slot<double>(field); }
    QString text(int field) const;
    std::string_view utf8(int field) const { // the text's own bytes
        const char* at = data_.get() + 8 * (field + 1);
        quint32 offset, length;
        std::memcpy(&offset, at, 4);
        std::memcpy(&length, at + 4, 4);
        return std::string_view(data_.get() + offset, length);
    }

private:
    template <typename T> T slot(int field) const {
        T v;
        std::memcpy(&v, data_.get() + 8 * (field + 1), sizeof v);
        return v;
    }

    std::unique_ptr<char[]> data_;
};

} // namespace vantrel
