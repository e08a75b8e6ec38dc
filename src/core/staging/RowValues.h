#pragma once
// The values of one stored staging row, packed into one block by field type: a bit per field for "no
// value", eight bytes per field (an integer, a double, a boolean, or where the field's text lies), then
// the texts as UTF-8. A row of ten fields costs about a fifth of ten QVariants with their strings, and a
// QVariant is made only when a reader asks for one. A table has at most 64 fields.

#include "staging/StagingTable.h"

#include <QString>
#include <QVariant>

#include <cstring>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

class RowValues {
public:
    static constexpr int maxFields = 64;

    RowValues() = default;
    // Packs one row: values[i] is an invalid QVariant (no value) or a value of fields[i]'s type, as
    // StagingTable normalises it.
    RowValues(const std::vector<FieldDef>& fields, const std::vector<QVariant>& values);
    using Cell = RowCell;
    // Packs one row of cells, each of its field's kind; texts are copied.
    explicit RowValues(const std::vector<Cell>& cells);
    // A normalised value of a field of type `type` as a cell; a text is a view of the value's own string
    // (or, for a value that is no string, of its text made in `spare`).
    static Cell cellOf(FieldType type, const QVariant& value, QString& spare);

    bool isNull(int field) const { return !data_ || ((nulls() >> field) & 1u); }
    // The value of `field`, of type `type`: what was packed, an invalid QVariant for no value.
    QVariant value(FieldType type, int field) const;
    std::vector<QVariant> unpack(const std::vector<FieldDef>& fields) const;

    // Typed reads of a field that has a value, by its type.
    qint64 integer(int field) const { return slot<qint64>(field); }
    double real(int field) const { return slot<double>(field); }
    QString text(int field) const;
    std::string_view utf8(int field) const; // the text's own bytes

private:
    quint64 nulls() const { return slot<quint64>(-1); }
    template <typename T> T slot(int field) const {
        T v;
        std::memcpy(&v, data_.get() + 8 * (field + 1), sizeof v);
        return v;
    }

    std::unique_ptr<char[]> data_;
};

} // namespace vantrel
