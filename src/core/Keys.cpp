#include "Keys.h"

#include "Dataset.h"
#include "ValueForms.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <optional>

namespace vantrel {

QString keyText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return QString::number(d);
        std::string buffer;
        const std::string_view text = keyText(d, buffer);
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return value.toString();
    }
}

namespace {

// The shortest digits of a number of whole cents: those of its cents, the zeros at the end of its
// decimals dropped (no shorter digits read back as the same number).
std::optional<std::string_view> centsText(double d, std::string& buffer) {
    const std::optional<long long> inCents = forms::wholeCents(d);
    if (!inCents) return std::nullopt;
    const long long cents = *inCents;
    buffer.resize(24);
    char* const end = buffer.data() + buffer.size();
    char* at = end;
    unsigned long long whole = static_cast<unsigned long long>(std::llabs(cents)) / 100;
    const auto part = static_cast<unsigned>(std::llabs(cents) % 100);
    if (part != 0) {
        if (part % 10 != 0) *--at = char('0' + part % 10);
        *--at = char('0' + part / 10);
        *--at = '.';
    }
    do {
        *--at = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (cents < 0) *--at = '-';
    return std::string_view(at, size_t(end - at));
}

} // namespace

std::string_view keyText(double value, std::string& buffer) {
    const double d = value + 0.0;                               // -0 becomes 0: equal numbers, equal keys
    if (const auto cents = centsText(d, buffer)) return *cents; // most amounts
    // Below 2^53 the shortest digits that read back are found without Qt; beyond, Qt writes the shortest
    // digits followed by zeros, where the standard library would write every digit of the number.
    if (std::abs(d) < 0x1p53) {
        buffer.resize(400); // the smallest numbers take some 340 places after the point
        const auto [end, error] =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), d, std::chars_format::fixed);
        if (error == std::errc()) return {buffer.data(), size_t(end - buffer.data())};
    }
    return buffer = QString::number(d, 'f', QLocale::FloatingPointShortest).toStdString();
}

RowsByKey rowsByKey(const Dataset& dataset, int field) {
    RowsByKey rows;
    dataset.forEachValue(field, [&](int row, const QVariant& v) { rows[keyText(v)].push_back(row); });
    return rows;
}

} // namespace vantrel
