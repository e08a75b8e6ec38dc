#pragma once
// The value forms of the exchange document, each with one reader and one writer: the import, the check,
// the staging tables (and so a grid's cell editor and paste) read values with these, the export and the
// check write them with these, so that all of them agree on what a text means.
//
//   integer  a typed element (Status, Type, ...): XML white space around an optional minus and decimal
//            digits, within 32 bits; "+5", "1e3" and other-script digits are none.
//   id       an identifier held as a number (Entity, Partner and Expense Id): an integer within 32 bits as
//            a decimal text, trimmed of any white space, with an optional sign.
//   boolean  "true" or "false" in any letter case, exactly, or a number (zero is false).
//   amount   written as digits with a point, at most two decimals, no grouping ("1234.5"); read with a
//            point whatever the locale and no grouping, an exponent allowed; finite, and at most 10^15
//            either way as it will be written.
//   date     yyyy-mm-dd, a real day.
//   text     counted in UTF-16 units, as a staging field counts its width.

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The largest amount, in either direction: beyond it a double has no cents left.
inline constexpr double kMaxAmount = 1e15;

namespace forms {

// The forms a value of the document takes; a staging field of a number type reads text in the form of the
// elements it is read from (Integer or Id for an integer field).
enum class Form { Text, Integer, Id, Boolean, Amount };

// Why a text is no value of its form.
enum class Fault {
    None,
    NotInteger, // "'x' is not a valid integer value"
    NotBoolean, // "'x' is not a valid boolean value"
    NotNumber,  // "'x' is not a valid floating point value"
    NotAmount,  // "'x' is no amount (finite, at most 10^15 either way)"
};

// The import's message for a text that is no value: the text quoted (quoteValue) and the reason.
QString faultMessage(Fault fault, QStringView text);
[[noreturn]] void throwFault(Fault fault, QStringView text);

std::optional<int> readInteger(std::string_view utf8);
std::optional<int> readInteger(QStringView text);

std::optional<int> readId(std::string_view utf8);
std::optional<int> readId(QStringView text);

// A real element of the format (Block's capacities): a decimal number with a point or an exponent, XML
// white space around.
std::optional<double> readReal(std::string_view utf8);

std::optional<bool> readBoolean(std::string_view utf8);
std::optional<bool> readBoolean(QStringView text);
// "true" or "false" (a literal: its data ends with a NUL).
std::string_view writeBoolean(bool value);
// How the export writes a value of a row that is not there (a project without a block), as an empty field
// of the form gives it: "0" for an integer or an amount, "false", or nothing.
std::string_view writeEmpty(Form form);

struct Amount {
    double value = 0;
    Fault fault = Fault::None; // NotNumber or NotAmount when there is no value
    explicit operator bool() const { return fault == Fault::None; }
};
Amount readAmount(std::string_view utf8);
Amount readAmount(QStringView text);
// How the export writes an amount: "0.##", a point whatever the locale.
QString writeAmount(double value);
std::string_view writeAmount(double value, std::string& buffer);
// Whether a number is an amount: finite and within ±10^15 as it will be written.
bool isAmount(double value);
// The written form of `value`, read from `text`, when it differs from what was read (more than two
// decimals: "12.345" is written "12.35"); empty when the export writes the same value.
QString rewrittenAmount(QStringView text, double value);
QString rewrittenAmount(std::string_view utf8, double value);
// The same of an amount held as a number: its written form, when that reads as another number.
QString rewrittenAmount(double value);
// The cents of an amount of whole cents below 10^13 either way. Such an amount is written as its cents'
// digits and reads back as the same number: below 10^13 two of them are always far enough apart for their
// doubles to differ.
std::optional<long long> wholeCents(double value);

std::optional<QDate> readDate(QStringView text);
std::optional<QDate> readDate(std::string_view utf8);

// The length of a text as a staging field counts its width, in UTF-16 units, from its UTF-8 (valid, as
// a parsed document holds it): a character beyond U+FFFF counts two.
qsizetype textLength(std::string_view utf8);

// A value quoted for a message: 'text', or its first 60 characters followed by "..." and its length
// ("'xxx...' (20000000 characters)"), so that a huge value is never echoed whole.
QString quoteValue(QStringView text);

} // namespace forms
} // namespace vantrel
