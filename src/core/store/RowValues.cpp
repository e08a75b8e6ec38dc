/*
 * Packs a row of QVariants into one block and reads it back. cellOf turns each value into a cell
 * by the field's CellType. The Cell constructor lays the cells out as a count, one eight-byte slot
 * per field, a null bitmap, then the UTF-8 texts. value() rebuilds a QVariant from a slot. Dates
 * and date-times become integers, with one sentinel for an invalid value kept distinct from "no
 * value". Packing reuses thread-local buffers, so a thread does not reallocate them for every row.
 */
#include "store/RowValues.h"

#include <QStringEncoder>

#include <cstring>
#include <limits>

namespace vantrel {

namespace {

template <typename T> void put(char* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

} // namespace

// The value of a QVariant that holds a T, read in place; any other type converted by `convert`.
template <typename T, typename Convert> T held(const QVariant& v, Convert convert) {
    // When the variant already holds exactly T, it is read in place and no conversion is called.
    return v.typeId() == QMetaType::fromType<T>().id() ? *static_cast<const T*>(v.constData()) : convert(v);
}

// A date's cell is its Julian day; a date and time's, its milliseconds from the start of Julian day 0. An
// invalid one is a value of its own, apart from "no value".
constexpr qint64 kInvalidDate = std::numeric_limits<qint64>::min();
constexpr qint64 kMsecsPerDay = 86'400'000;

qint64 RowValues::packDate(QDate date) {
    return date.isValid() ? date.toJulianDay() : kInvalidDate;
}

qint64 RowValues::packDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return kInvalidDate;
    return dateTime.date().toJulianDay() * kMsecsPerDay + dateTime.time().msecsSinceStartOfDay();
}

RowValues::Cell RowValues::cellOf(CellType type, const QVariant& v, QString& spare) {
    if (!v.isValid()) return {};
    switch (type) {
    case CellType::Integer:
    case CellType::LargeInt:
        // An int is read directly; every other type, qint64 included, goes through toLongLong.
        return qint64(v.typeId() == QMetaType::Int ? *static_cast<const int*>(v.constData())
                                                   : v.toLongLong());
    case CellType::Float:
        return held<double>(v, [](const QVariant& x) { return x.toDouble(); });
    case CellType::Boolean:
        return qint64(held<bool>(v, [](const QVariant& x) { return x.toBool(); }) ? 1 : 0);
    case CellType::Date:
        return packDate(v.toDate());
    case CellType::DateTime:
        return packDateTime(v.toDateTime());
    case CellType::Text:
        // A QString variant is viewed without copying, and the view lives only as long as v does.
        // Values of other types keep their converted text in spare for the same reason.
        if (v.typeId() == QMetaType::QString) return QStringView(*static_cast<const QString*>(v.constData()));
        spare = v.toString();
        return QStringView(spare);
    }
    return {};
}

RowValues::RowValues(std::span<const CellType> types, const std::vector<QVariant>& values) {
    // These vectors are reused across rows on the same thread. Each spare must outlive the cell
    // that views it until the constructor below copies the texts.
    thread_local std::vector<Cell> cells;
    thread_local std::vector<QString> spares;
    cells.resize(types.size());
    spares.resize(types.size());
    for (size_t f = 0; f < types.size(); ++f)
        cells[f] = cellOf(types[f], values[f], spares[f]);
    *this = RowValues(cells);
}

RowValues::RowValues(std::span<const Cell> cells) {
    // Packed first into a buffer kept for the next row (the UTF-8 of a text takes at most three bytes
    // per UTF-16 unit), then copied into a block of the exact size.
    thread_local std::vector<char> scratch;
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const size_t fields = cells.size();
    // Example: three fields take 8 bytes for the count, 24 for the slots and 1 byte of null bits,
    // so the texts start at offset 33.
    const size_t head = 8 * (fields + 1) + (fields + 7) / 8;
    size_t bound = head;
    for (const Cell& c : cells) {
        // The bound covers the worst case, so the encoder and memcpy below can write without
        // checking for space.
        if (const auto* utf16 = std::get_if<QStringView>(&c)) bound += 3 * size_t(utf16->size());
        if (const auto* utf8 = std::get_if<std::string_view>(&c)) bound += utf8->size();
    }
    if (scratch.size() < bound) scratch.resize(bound);
    char* const base = scratch.data();
    put<quint64>(base, fields);
    char* const nulls = base + 8 * (fields + 1);
    std::memset(nulls, 0, (fields + 7) / 8);
    char* text = base + head;
    for (size_t f = 0; f < cells.size(); ++f) {
        char* slot = base + 8 * (f + 1);
        const Cell& c = cells[f];
        // Zeroing the slot first leaves a null field's eight bytes defined in the copied block.
        put<quint64>(slot, 0);
        if (std::holds_alternative<std::monostate>(c)) {
            nulls[f / 8] = char(nulls[f / 8] | (1 << (f % 8)));
        } else if (const auto* n = std::get_if<qint64>(&c)) {
            put<qint64>(slot, *n);
        } else if (const auto* d = std::get_if<double>(&c)) {
            put<double>(slot, *d);
        } else {
            char* end = nullptr;
            if (const auto* utf16 = std::get_if<QStringView>(&c)) {
                end = encoder.appendToBuffer(text, *utf16);
            } else {
                const std::string_view utf8 = std::get<std::string_view>(c);
                std::memcpy(text, utf8.data(), utf8.size());
                end = text + utf8.size();
            }
            // A text's slot holds its offset from the block's start and its byte length, four
            // bytes each, which utf8() reads back.
            put<quint32>(slot, quint32(text - base));
            put<quint32>(slot + 4, quint32(end - text));
            text = end;
        }
    }
    const size_t used = size_t(text - base);
    // Only the bytes actually used are copied, so the scratch buffer's slack is never kept per
    // row.
    data_ = std::make_unique_for_overwrite<char[]>(used);
    std::memcpy(data_.get(), base, used);
}

QString RowValues::text(int field) const {
    const std::string_view bytes = utf8(field);
    return QString::fromUtf8(bytes);
}

QVariant RowValues::value(CellType type, int field) const {
    if (!data_ || isNull(field)) return {};
    switch (type) {
    case CellType::Integer:
        return int(integer(field));
    case CellType::LargeInt:
        return integer(field);
    case CellType::Float:
        return real(field);
    case CellType::Boolean:
        return integer(field) != 0;
    case CellType::Date: {
        const qint64 day = integer(field);
        return day == kInvalidDate ? QDate() : QDate::fromJulianDay(day);
    }
    case CellType::DateTime: {
        const qint64 at = integer(field);
        if (at == kInvalidDate) return QDateTime();
        // This is floor division, so the time of day stays within 0..86,399,999. Example: -1 ms
        // gives day -1 and time -1 + 86,400,000 = 86,399,999.
        const qint64 day = at / kMsecsPerDay - (at % kMsecsPerDay < 0 ? 1 : 0);
        return QDateTime(QDate::fromJulianDay(day),
                         QTime::fromMSecsSinceStartOfDay(int(at - day * kMsecsPerDay)));
    }
    case CellType::Text:
        return text(field);
    }
    return {};
}

std::vector<QVariant> RowValues::unpack(std::span<const CellType> types) const {
    std::vector<QVariant> values;
    values.reserve(types.size());
    for (size_t f = 0; f < types.size(); ++f)
        values.push_back(value(types[f], int(f)));
    return values;
}

} // namespace vantrel
