#pragma once
// Numbers and dates as a user types or pastes them into a grid: in the form of the user's locale
// ("1.234,56" in German, "1,234.56" in English, "01.02.2019") or in the plain form of the files ("1234.56",
// "2019-02-01"). The locale's form is read first, then the plain form; a number is turned into the plain
// form, which the readers of ValueForms then read as the import reads a file's value, so a cell holds exactly
// what an import of the plain text holds. Files and copies keep the plain form.
//
// The locale's number form is strict: after a group separator come exactly three digits (the first group
// has one to three and does not start with 0), its decimal point comes at most once, a minus may lead. A
// plain text as the export or a grid's copy writes it (at most two decimals after a point) therefore never
// reads as another number in a locale's form; the one kind of text that both forms read, differently, is a
// group separator that is a point followed by exactly three digits ("1.234" in German: 1234 in the
// locale's form, 1.234 in the plain form). The C locale has no form of its own: only the plain form.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace vantrel::forms {

// `text` in the plain form when it is a number written in `locale`'s form with at least one of the
// locale's own separators ("1.234,5" in German gives "1234.5"); nothing otherwise, a text the plain readers
// then judge as it stands.
std::optional<QString> plainOfLocaleNumber(QStringView text, const QLocale& locale);

// A number as the user writes it, in the plain form: the locale's form first, else `text` as it is.
QString plainOfUserNumber(QStringView text, const QLocale& locale);

// Whether `text` is a plain decimal with a point that `locale`'s form does not read ("1234.5" or "0.123"
// in German): a value written as files write it, never as the user's locale writes it.
bool isPlainOnlyNumber(QStringView text, const QLocale& locale);

// A value in the form an editor shows it to the user: a plain decimal ("-1234.5") with the locale's minus
// and decimal point and no grouping ("-1234,5" in German), which plainOfUserNumber reads back as it was;
// any other text as it is.
QString userOfPlainNumber(const QString& plain, const QLocale& locale);

// The locale's short date format with the year in four digits ("dd.MM.yyyy" in German), as spreadsheets
// copy dates; "yyyy-MM-dd" for the C locale.
QString userDateFormat(const QLocale& locale);

// A date as the user writes it: yyyy-mm-dd, or the locale's short form with the day and month in one or
// two digits and the year in four (or in two, meaning 20yy); nothing when neither names a real day.
std::optional<QDate> readUserDate(QStringView text, const QLocale& locale);

} // namespace vantrel::forms
