#pragma once
// Keys: the one form in which the data layer compares values. A filter FIELD='value', a master/detail link
// (the partners of the current project, a detail grid), a lookup column and the export's and check's
// indexes of detail rows all compare the key texts of two values, so the text "12" matches the integer 12
// and 12.0, whichever dataset holds them.

#include <QHash>
#include <QString>
#include <QVariant>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Dataset;

// The key text of a value: integers by their decimal digits, floating numbers by the shortest plain text
// that reads back as the same number (no exponent; -0 as 0), booleans "True"/"False", dates "yyyy-MM-dd",
// date-times "yyyy-MM-dd HH:mm:ss", texts as they are. Null for no value (an invalid or null QVariant);
// note that a hash holds a null and an empty key as the same key.
QString keyText(const QVariant& value);
// The key text of a finite floating number, in UTF-8 in `buffer`.
std::string_view keyText(double value, std::string& buffer);

// Row numbers grouped by key text, each group in row order.
using RowsByKey = QHash<QString, std::vector<int>>;

// The rows of `dataset` (its rows as a view sees them) by the key text of `field`, read in one pass.
RowsByKey rowsByKey(const Dataset& dataset, int field);

} // namespace vantrel
