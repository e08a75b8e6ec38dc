#include "grid/GridValues.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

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
    if (!value.isValid() || value.isNull()) return {};
    if (isFloating(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return QString::number(d);
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    }
    switch (value.typeId()) {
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

DecimalFormat::DecimalFormat(const QString& pattern) {
    thousands_ = pattern.contains(QLatin1Char(','));
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    minDecimals_ = maxDecimals_ = 0;
    if (point >= 0)
        for (qsizetype i = point + 1; i < pattern.size(); ++i) {
            if (pattern[i] == QLatin1Char('0'))
                ++minDecimals_, ++maxDecimals_;
            else if (pattern[i] == QLatin1Char('#'))
                ++maxDecimals_;
            else
                break;
        }
    maxDecimals_ = std::min(maxDecimals_, 9);
    minDecimals_ = std::min(minDecimals_, maxDecimals_);
}

// Parses a plain decimal text ("-12.345", "+3", ".5") and rounds it to `decimals`, half away from zero.
static std::optional<qint64> parseScaled(QStringView text, int decimals) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    if (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+')) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10 - 10;
    qint64 result = 0;
    int fraction = -1; // digits seen after the point; -1 before it
    bool digits = false;
    bool roundUp = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (fraction >= 0) return std::nullopt;
            fraction = 0;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
        digits = true;
        const int digit = c.unicode() - '0';
        if (fraction >= decimals) {
            if (fraction == decimals) roundUp = digit >= 5;
            ++fraction;
            continue;
        }
        if (result > limit) return std::nullopt;
        result = result * 10 + digit;
        if (fraction >= 0) ++fraction;
    }
    if (!digits) return std::nullopt;
    for (int i = std::max(fraction, 0); i < decimals; ++i) {
        if (result > limit) return std::nullopt;
        result *= 10;
    }
    if (roundUp) ++result;
    return negative ? -result : result;
}

std::optional<qint64> DecimalFormat::scaled(const QVariant& value) const {
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::Bool) return std::nullopt;
    if (isFloating(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        // Most amounts are clearly nearest to one scaled integer; only values at a rounding half (and
        // beyond double's exact integers) need the decimal text below.
        static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        const double x = d * powers[maxDecimals_];
        if (std::fabs(x) < 1e15 && std::fabs(std::fabs(x - std::trunc(x)) - 0.5) > 1e-6)
            return static_cast<qint64>(std::llround(x));
        // The shortest text that reads back as the same double is what the user typed or sees.
        return parseScaled(QString::number(d, 'f', QLocale::FloatingPointShortest), maxDecimals_);
    }
    if (isNumeric(value)) return parseScaled(QString::number(value.toLongLong()), maxDecimals_);
    const QString text = value.toString();
    if (auto parsed = parseScaled(text, maxDecimals_)) return parsed;
    bool ok = false; // texts such as "1e3"
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return parseScaled(QString::number(d, 'f', QLocale::FloatingPointShortest), maxDecimals_);
}

QString DecimalFormat::format(qint64 scaled) const {
    const bool negative = scaled < 0;
    // Work on the magnitude as text to avoid overflow at the minimum value.
    QString digits = QString::number(scaled);
    if (negative) digits.remove(0, 1);
    if (digits.size() <= maxDecimals_)
        digits.prepend(QString(maxDecimals_ - digits.size() + 1, QLatin1Char('0')));
    QString integer = digits.left(digits.size() - maxDecimals_);
    QString fraction = digits.right(maxDecimals_);
    while (fraction.size() > minDecimals_ && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (thousands_)
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, QLatin1Char(','));
    QString result = negative ? QStringLiteral("-") : QString();
    result += integer;
    if (!fraction.isEmpty()) result += QLatin1Char('.') + fraction;
    return result;
}

} // namespace vantrel::grid
