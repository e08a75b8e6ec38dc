#pragma once
// Text and number normalisation: the shapes that eMS values take in the staging tables and the exchange
// document. Pure functions of their arguments.

#include <QString>

#include <string>
#include <string_view>

namespace vantrel {

// The characters removed from VAT numbers: ampersand, space, slash, backslash and vertical bar.
inline const QString kVatCharacters = QStringLiteral("& /\\|");

// Removes every occurrence of each character of `characters` from `text`; letters match in either case.
QString CleanAllChars(const QString& text, const QString& characters);

// Removes the spaces (U+0020 only) at both ends of a name; inner spaces stay.
QString CleanString(const QString& text);

// Formats `value` by a number pattern such as "0.##": DecimalFormat(pattern).format(value), the one
// decimal formatter (18 significant digits, rounded half away from zero, "." whatever the locale).
QString FloatToStrWithDecimalPoint(double value, const QString& pattern);
// The same text, ASCII, in `buffer` (valid until the buffer changes), for writers of many amounts.
std::string_view FloatToStrWithDecimalPoint(double value, const QString& pattern, std::string& buffer);

} // namespace vantrel
