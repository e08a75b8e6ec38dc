/*
 * Reads numbers and dates typed in the user's locale and turns them into the plain forms that the
 * ValueForms readers take, and writes plain decimals back in the locale's form for editing.
 * plainOfLocaleNumber does the strict reading of the locale's number form; plainOfUserNumber and
 * isPlainOnlyNumber build on its result. readUserDate tries the plain yyyy-mm-dd first and then
 * the locale's short date format. A locale whose language is C has no form of its own, so only the
 * plain form applies there.
 */
#include "UserForms.h"

#include "DecimalFormat.h"
#include "ValueForms.h"

#include <algorithm>

namespace vantrel::forms {

namespace {

bool hasOwnForm(const QLocale& locale) {
    return locale.language() != QLocale::C;
}

bool asciiDigits(QStringView s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A space as a group separator (U+00A0, U+202F in many locales) is typed as any space.
bool isSpaceLike(QStringView s) {
    return s.size() == 1 && s.front().isSpace();
}

} // namespace

std::optional<QString> plainOfLocaleNumber(QStringView text, const QLocale& locale) {
    if (!hasOwnForm(locale)) return std::nullopt;
    const QString point = locale.decimalPoint();
    QString group = locale.groupSeparator();
    QString t = text.trimmed().toString();
    // When the locale groups with some kind of space, every white space in the text becomes an
    // ordinary space, so a typed space and a pasted U+00A0 both match the separator.
    if (isSpaceLike(group)) {
        for (QChar& c : t)
            if (c.isSpace()) c = u' ';
        group = u" "_qs;
    }
    QString sign;
    // The locale's minus is tried before an ASCII sign and is stored as "-"; an ASCII "+" is kept
    // as written.
    if (const QString minus = locale.negativeSign(); !minus.isEmpty() && t.startsWith(minus)) {
        sign = u"-"_qs;
        t.remove(0, minus.size());
    } else if (t.startsWith(u'-') || t.startsWith(u'+')) {
        sign = t.first(1);
        t.remove(0, 1);
    }
    const qsizetype pointAt = t.indexOf(point);
    const QStringView integer = QStringView(t).first(pointAt < 0 ? t.size() : pointAt);
    const QStringView fraction = pointAt < 0 ? QStringView() : QStringView(t).mid(pointAt + point.size());
    // The fraction must be ASCII digits only, so a trailing point ("12,") or a second point gives
    // nothing.
    if (pointAt >= 0 && !asciiDigits(fraction)) return std::nullopt;
    const QList<QStringView> groups = integer.split(group);
    QString digits;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QStringView g = groups[i];
        if (!asciiDigits(g)) return std::nullopt;
        // In German (point ",", group "."), "1.234,5" splits into "1" and "234": the first group
        // has one digit and no leading 0, the next has three, so the result is "1234.5". "01.234"
        // and "1.23" are refused.
        if (groups.size() > 1 && (i == 0 ? g.size() > 3 || g.front() == u'0' : g.size() != 3))
            return std::nullopt;
        digits += g;
    }
    // Written with none of the locale's own separators: the plain form's to read.
    if (groups.size() == 1 && (pointAt < 0 || point == u"."_qs)) return std::nullopt;
    return QString(sign + digits + (pointAt < 0 ? QString() : QString(u'.' + fraction.toString())));
}

QString plainOfUserNumber(QStringView text, const QLocale& locale) {
    if (auto plain = plainOfLocaleNumber(text, locale)) return *plain;
    return text.toString();
}

bool isPlainOnlyNumber(QStringView text, const QLocale& locale) {
    const QStringView t = text.trimmed();
    // In German, "1234.5" is true because a first group of "1234" is too long, while "1.234" is
    // false because the locale's form reads it as 1234.
    return hasOwnForm(locale) && locale.decimalPoint() != u"."_qs && t.contains(u'.') && plainDecimal(t) &&
           !plainOfLocaleNumber(t, locale);
}

QString userOfPlainNumber(const QString& plain, const QLocale& locale) {
    if (!hasOwnForm(locale) || !plainDecimal(plain)) return plain;
    QString user = plain;
    // No group separators are added, so plainOfLocaleNumber reads the result back through its
    // single-group path.
    user.replace(u'.', locale.decimalPoint());
    if (user.startsWith(u'-')) user.replace(0, 1, locale.negativeSign());
    return user;
}

QString userDateFormat(const QLocale& locale) {
    if (!hasOwnForm(locale)) return u"yyyy-MM-dd"_qs;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year is widened, so "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(u"yyyy"_qs)) format.replace(u"yy"_qs, u"yyyy"_qs);
    return format;
}

std::optional<QDate> readUserDate(QStringView text, const QLocale& locale) {
    const QStringView t = text.trimmed();
    if (const auto d = readDate(t)) return d;
    if (!hasOwnForm(locale)) return std::nullopt;
    // Day and month in one or two digits ("d" and "M" take either), the year in four or two.
    QString format = userDateFormat(locale);
    format.replace(u"dd"_qs, u"d"_qs).replace(u"MM"_qs, u"M"_qs);
    // This is checked on the locale's own format, because the widened format always holds "yyyy".
    const bool shortYear = !locale.dateFormat(QLocale::ShortFormat).contains(u"yyyy"_qs);
    QDate d = locale.toDate(t.toString(), format);
    if (!d.isValid() && shortYear) {
        format.replace(u"yyyy"_qs, u"yy"_qs);
        d = locale.toDate(t.toString(), format); // 19yy to Qt: this century meant
        // For example, "01.02.19" is read as 1919-02-01 and becomes 2019-02-01.
        if (d.isValid()) d = d.addYears(100);
    }
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

} // namespace vantrel::forms
