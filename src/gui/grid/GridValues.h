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

// Order for sorting and grouping: no value first, numbers by value, texts without regard to case.
int compareValues(const QVariant& a, const QVariant& b);

// Amounts and decimals are written by the data layer's one formatter.
using vantrel::DecimalFormat;

} // namespace vantrel::grid
