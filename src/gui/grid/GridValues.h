#pragma once
// How the grid reads the values of a dataset: the text it shows, copies and filters on; the key form
// that lookups and master/detail links match on; the order it sorts and groups by; and exact decimal
// amounts for sums.

#include "DecimalFormat.h"
#include "Keys.h"

#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

namespace vantrel::grid {

// The text a cell shows: the value's key text (Keys.h), so a cell shows what a lookup or a filter matches:
// empty for no value, numbers without exponent and with a point.
QString displayText(const QVariant& value);

// A plain decimal text ("-1234567.5") as the user's locale writes it: its group separators (unless the
// locale leaves them out) and its decimal point. For the display only: files and copies keep the plain form.
QString localeNumber(const QString& plain, const QLocale& locale);

// An amount's plain text with two decimals ("1234.50"), exact for amounts held as text; empty for no value
// and the value's own text for one that is no number.
QString plainAmount(const QVariant& value);

// Lookups and master/detail links compare keys by the data layer's one key text (vantrel::keyText).
using vantrel::keyText;

// How a column reads what the user types or pastes into it: texts as they are; integers, amounts and
// dates as the user's locale writes them or in the plain form (UserForms.h).
enum class ColumnInput { Text, Integer, Amount, Date };

// The value `text`, typed or pasted into a column, stands for: for an amount its plain text, which the
// field reads as the import reads it ("1.234,56" in German gives "1234.56"), for a date "yyyy-mm-dd", for
// a blank text no value; a text column's text as it is. `plainOnly`: numbers in the plain form only (a
// pasted column written as files write it). Throws Error with the reason for a number that neither form
// reads, an amount past the limits and a date that is no real day.
QVariant readInput(ColumnInput input, const QString& text, const QLocale& locale, bool plainOnly = false);

// The text an editor starts with: numbers in the user's locale form without grouping ("1234,5" in
// German), which readInput reads back as the same value; anything else as displayText.
QString editText(ColumnInput input, const QVariant& value, const QLocale& locale);

// Order for sorting and grouping: no value first, numbers by value, texts without regard to case.
int compareValues(const QVariant& a, const QVariant& b);

// Amounts and decimals are written by the data layer's one formatter.
using vantrel::DecimalFormat;

} // namespace vantrel::grid
