#include "staging/RowValues.h"

#include <QStringEncoder>

#include <cstring>

namespace vantrel {

namespace {

bool isText(FieldType t) {
    return t == FieldType::Text || t == FieldType::UnicodeText;
}

template <typename T> void put(char* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

} // namespace

// The value of a QVariant that holds a T, read in place; any other type converted by `convert`.
template <typename T, typename Convert> T held(const QVariant& v, Convert convert) {
    return v.typeId() == QMetaType::fromType<T>().id() ? *static_cast<const T*>(v.constData()) : convert(v);
}

RowValues::RowValues(const std::vector<FieldDef>& fields, const std::vector<QVariant>& values) {
    // Packed first into a buffer kept for the next row (the UTF-8 of a text takes at most three bytes
    // per UTF-16 unit), then copied into a block of the exact size. The values are normalised, so each
    // is usually of its field's type and read in place.
    thread_local std::vector<char> scratch;
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // A text as a view: of the variant's own string (the usual case, no copy), else of one converted into
    // `spare`.
    const auto textOf = [](const QVariant& v, QString& spare) -> QStringView {
        if (v.typeId() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
        spare = v.toString();
        return spare;
    };
    QString spare;
    const size_t head = 8 * (fields.size() + 1);
    size_t bound = head;
    for (size_t f = 0; f < fields.size(); ++f)
        if (isText(fields[f].type) && values[f].isValid())
            bound += 3 * size_t(textOf(values[f], spare).size());
    if (scratch.size() < bound) scratch.resize(bound);
    char* const base = scratch.data();
    quint64 nulls = 0;
    char* text = base + head;
    for (size_t f = 0; f < fields.size(); ++f) {
        char* slot = base + 8 * (f + 1);
        const QVariant& v = values[f];
        if (!v.isValid()) {
            nulls |= quint64(1) << f;
            put<quint64>(slot, 0);
            continue;
        }
        switch (fields[f].type) {
        case FieldType::Integer:
            put<qint64>(slot, v.typeId() == QMetaType::Int ? *static_cast<const int*>(v.constData())
                                                           : v.toLongLong());
            break;
        case FieldType::Float:
            put<double>(slot, held<double>(v, [](const QVariant& x) { return x.toDouble(); }));
            break;
        case FieldType::Boolean:
            put<qint64>(slot, held<bool>(v, [](const QVariant& x) { return x.toBool(); }) ? 1 : 0);
            break;
        case FieldType::Text:
        case FieldType::UnicodeText: {
            char* end = encoder.appendToBuffer(text, textOf(v, spare));
            put<quint32>(slot, quint32(text - base));
            put<quint32>(slot + 4, quint32(end - text));
            text = end;
            break;
        }
        }
    }
    put<quint64>(base, nulls);
    const size_t used = size_t(text - base);
    data_ = std::make_unique_for_overwrite<char[]>(used);
    std::memcpy(data_.get(), base, used);
}

QString RowValues::text(int field) const {
    const std::string_view bytes = utf8(field);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::string_view RowValues::utf8(int field) const {
    const char* slot = data_.get() + 8 * (field + 1);
    quint32 offset, length;
    std::memcpy(&offset, slot, 4);
    std::memcpy(&length, slot + 4, 4);
    return std::string_view(data_.get() + offset, length);
}

QVariant RowValues::value(FieldType type, int field) const {
    if (!data_ || isNull(field)) return {};
    switch (type) {
    case FieldType::Integer:
        return int(integer(field));
    case FieldType::Float:
        return real(field);
    case FieldType::Boolean:
        return integer(field) != 0;
    case FieldType::Text:
    case FieldType::UnicodeText:
        return text(field);
    }
    return {};
}

std::vector<QVariant> RowValues::unpack(const std::vector<FieldDef>& fields) const {
    std::vector<QVariant> values;
    values.reserve(fields.size());
    for (size_t f = 0; f < fields.size(); ++f)
        values.push_back(value(fields[f].type, int(f)));
    return values;
}

} // namespace vantrel
