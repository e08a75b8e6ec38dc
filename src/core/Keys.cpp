#include "Keys.h"

#include "Dataset.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cmath>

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

std::string_view keyText(double value, std::string& buffer) {
    const double d = value + 0.0; // -0 becomes 0: equal numbers, equal keys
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
