/*
 * The grid's value helpers: display text, locale forms of plain decimals, reading typed or pasted
 * input for each kind of column (with messages naming the accepted forms), an editor's starting
 * text, and the comparison used to sort and group. Parsing and the user's forms are left to the
 * forms helpers; this file picks which one to call and builds the error texts.
 */
#include "grid/GridValues.h"

#include "Error.h"
#include "Keys.h"
#include "UserForms.h"
#include "ValueForms.h"

#include <QCoreApplication>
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
    // Only text made of an optional leading '-', digits and a point is reformatted. The part after
    // the point is copied unchanged.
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
    // A value that does not scale to two decimals falls back to its display text.
    if (auto scaled = twoDecimals.scaled(value)) return twoDecimals.format(*scaled);
    return displayText(value);
}

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("vantrel::grid::GridValues", text);
}

// The forms in which `locale`'s user may write a number or a date, for a message: "1.234,56 or 1234.56".
QString numberForms(const QLocale& locale) {
    const QString plain = u"1234.56"_qs;
    const QString own = localeNumber(plain, locale);
    // When the locale writes 1234.56 as it is, only one form is offered.
    return own == plain ? plain : tr("%1 or %2").arg(own, plain);
}
QString dateForms(const QLocale& locale) {
    const QString plain = u"2019-02-01"_qs;
    const QString own = locale.toString(QDate(2019, 2, 1), forms::userDateFormat(locale));
    return own == plain ? plain : tr("%1 or %2").arg(plain, own);
}

} // namespace

QVariant readInput(ColumnInput input, const QString& text, const QLocale& locale, bool plainOnly) {
    // Text columns keep even blank input; the other kinds treat whitespace-only input as no value.
    if (input == ColumnInput::Text) return text;
    if (text.trimmed().isEmpty()) return {};
    switch (input) {
    case ColumnInput::Text:
        break;
    case ColumnInput::Integer:
        return plainOnly ? text : forms::plainOfUserNumber(text, locale);
    case ColumnInput::Amount: {
        const QString plain = (plainOnly ? text : forms::plainOfUserNumber(text, locale)).trimmed();
        const forms::Amount amount = forms::readAmount(plain);
        // Only the not-a-number fault gets this message with the accepted forms; other faults go
        // to throwFault.
        if (amount.fault == forms::Fault::NotNumber)
            throw Error(
                tr("%1 is no number: write it as %2.").arg(forms::quoteValue(text), numberForms(locale)));
        if (!amount) forms::throwFault(amount.fault, text);
        return plain;
    }
    case ColumnInput::Date:
        if (const auto day = forms::readUserDate(text, locale)) return day->toString(Qt::ISODate);
        throw Error(
            tr("%1 is no real day: write a date as %2.").arg(forms::quoteValue(text), dateForms(locale)));
    }
    return text;
}

QString editText(ColumnInput input, const QVariant& value, const QLocale& locale) {
    const QString text = displayText(value);
    return input == ColumnInput::Amount ? forms::userOfPlainNumber(text, locale) : text;
}

int compareValues(const QVariant& a, const QVariant& b) {
    const bool aEmpty = !a.isValid() || a.isNull();
    const bool bEmpty = !b.isValid() || b.isNull();
    // No value (invalid or null) sorts before any value and is equal to another empty one.
    if (aEmpty || bEmpty) return aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);
    if (isNumeric(a) && isNumeric(b)) {
        // A floating value on either side makes both compare as doubles; two integers compare as
        // qlonglong and stay exact.
        if (isFloating(a) || isFloating(b)) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const QString x = displayText(a), y = displayText(b);
    const int c = x.compare(y, Qt::CaseInsensitive);
    // Texts that differ only in case are then ordered case-sensitively, so only identical texts
    // compare equal.
    return c != 0 ? c : x.compare(y, Qt::CaseSensitive);
}

} // namespace vantrel::grid
