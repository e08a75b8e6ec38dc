#include "Keys.h"

#include "Dataset.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace vantrel {

QString keyText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble() + 0.0; // -0 becomes 0: equal numbers, equal keys
        if (!std::isfinite(d)) return QString::number(d);
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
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

RowsByKey rowsByKey(const Dataset& dataset, int field) {
    RowsByKey rows;
    dataset.forEachValue(field, [&](int row, const QVariant& v) { rows[keyText(v)].push_back(row); });
    return rows;
}

} // namespace vantrel
