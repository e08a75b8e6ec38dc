#include "grid/GridValues.h"

#include "Keys.h"

#include <QLocale>

namespace vantrel::grid {

static bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

static bool isFloating(const QVariant& v) {
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

QString displayText(const QVariant& value) {
    return keyText(value);
}

QString localeNumber(const QString& plain, const QLocale& locale) {
    qsizetype start = plain.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    const qsizetype end = point < 0 ? plain.size() : point;
    for (qsizetype i = start; i < end; ++i)
        if (!plain[i].isDigit()) return plain; // not a plain decimal: shown as it is
    QString integer = plain.mid(start, end - start);
    if (!locale.numberOptions().testFlag(QLocale::OmitGroupSeparator))
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, locale.groupSeparator());
    QString result = start ? locale.negativeSign() + integer : integer;
    if (point >= 0) result += locale.decimalPoint() + plain.mid(point + 1);
    return result;
}

QString plainAmount(const QVariant& value) {
    static const DecimalFormat twoDecimals(QStringLiteral("0.00"));
    if (auto scaled = twoDecimals.scaled(value)) return twoDecimals.format(*scaled);
    return displayText(value);
}

int compareValues(const QVariant& a, const QVariant& b) {
    const bool aEmpty = !a.isValid() || a.isNull();
    const bool bEmpty = !b.isValid() || b.isNull();
    if (aEmpty || bEmpty) return aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);
    if (isNumeric(a) && isNumeric(b)) {
        if (isFloating(a) || isFloating(b)) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const QString x = displayText(a), y = displayText(b);
    const int c = x.compare(y, Qt::CaseInsensitive);
    return c != 0 ? c : x.compare(y, Qt::CaseSensitive);
}

} // namespace vantrel::grid
