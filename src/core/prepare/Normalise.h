#pragma once
// Text and number normalisation: the shapes that eMS values take in the staging tables and the exchange
// document. Pure functions of their arguments.

#include <QString>

namespace vantrel {

// The characters removed from VAT numbers: ampersand, space, slash, backslash and vertical bar.
inline const QString kVatCharacters = QStringLiteral("& /\\|");

// Removes every occurrence of each character of `characters` from `text`; letters match in either case.
QString CleanAllChars(const QString& text, const QString& characters);

// Removes the spaces (U+0020 only) at both ends of a name; inner spaces stay.
QString CleanString(const QString& text);

// Formats `value` by a number pattern such as "0.##" ('0' a digit always written, '#' a digit written
// when significant, '.' the decimal point, ',' thousands grouping), with "." as the decimal separator
// whatever the locale. The value is first taken to 18 significant digits; the cut-off is rounded half
// away from zero; a value that rounds to zero has no minus sign.
QString FloatToStrWithDecimalPoint(double value, const QString& pattern);

} // namespace vantrel
