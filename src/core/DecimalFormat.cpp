/*
 * Turns numbers into text by a decimal pattern such as "#,##0.00" and reads text and variants back
 * as integers scaled by 10^scale_. The constructor takes the pattern apart once into minimum
 * integer digits, minimum and maximum decimals and a thousands flag. Each format overload reduces
 * its number to a string of integer digits and one of fraction digits and hands both to layout,
 * which alone applies those settings. Rounding works on decimal digits, half away from zero, both
 * in format(double) and, through parseScaled, in scaled. The plainDecimal functions accept only an
 * optional minus, digits and at most one point with digits on both sides, in UTF-16 or UTF-8.
 */
#include "DecimalFormat.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace vantrel {

// Example: "#,##0.0#" gives thousands_, minIntegers_ 1, minDecimals_ 1 and maxDecimals_ 2;
// characters other than '.', ',', '0' and '#' are ignored.
DecimalFormat::DecimalFormat(const QString& pattern) {
    minIntegers_ = minDecimals_ = maxDecimals_ = 0;
    bool fraction = false;
    for (const QChar c : pattern) {
        if (c == u'.') {
            fraction = true;
        } else if (c == u',') {
            if (!fraction) thousands_ = true;
        } else if (c == u'0' || c == u'#') {
            if (fraction) {
                ++maxDecimals_;
                // A '0' makes every decimal up to it compulsory, so "0.#0" needs two decimals just
                // as "0.00" does.
                if (c == u'0') minDecimals_ = maxDecimals_;
            } else if (c == u'0') {
                ++minIntegers_;
            }
        }
    }
    // scale_, the decimals of the scaled-integer forms, is at most 9, which keeps powers[scale_]
    // in scaled within its ten entries; format(double) uses maxDecimals_ itself.
    scale_ = std::min(maxDecimals_, 9);
}

void DecimalFormat::layout(bool negative, std::string_view integer, std::string_view fraction,
                           std::string& out) const {
    // Leading zeros, and trailing zeros beyond minDecimals_, are dropped here, so callers may pass
    // padded digit strings; the integer part is then padded back to at least one digit or
    // minIntegers_.
    while (!integer.empty() && integer.front() == '0')
        integer.remove_prefix(1);
    while (fraction.size() > size_t(minDecimals_) && fraction.back() == '0')
        fraction.remove_suffix(1);
    const size_t minIntegers = size_t(std::max(minIntegers_, 1));
    const size_t zeros = integer.size() < minIntegers ? minIntegers - integer.size() : 0;
    // A value that shows as zero gets no minus sign: -0.001 under "0.00" prints "0.00", not
    // "-0.00".
    const bool zero =
        integer.empty() && std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; });
    out.clear();
    if (negative && !zero) out += '-';
    const size_t digits = zeros + integer.size();
    for (size_t k = 0; k < digits; ++k) {
        // A comma goes before each digit that has a multiple of three digits after it: with seven
        // digits, before the second and the fifth, giving 1,234,567.
        if (thousands_ && k > 0 && (digits - k) % 3 == 0) out += ',';
        out += k < zeros ? '0' : integer[k - zeros];
    }
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
}

QString DecimalFormat::format(double value) const {
    // A buffer per thread lets repeated calls reuse its storage; the QString is copied out of it
    // before return.
    thread_local std::string buffer;
    const std::string_view text = format(value, buffer);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

namespace {
constexpr std::array<double, 16> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
}

// The returned view points into buffer and holds only until buffer changes.
std::string_view DecimalFormat::format(double value, std::string& buffer) const {
    if (!std::isfinite(value)) {
        buffer = QString::number(value).toStdString();
        return buffer;
    }
    // The usual amount is the double nearest a number of at most maxDecimals_ decimals: scaled, it is an
    // integer. Below 10^12 that integer is within 2^-12 of the exact scaled value, far from the halves
    // where the rounding below could go another way, so its digits are the ones that rounding gives.
    const double scaled = maxDecimals_ < int(kPowersOfTen.size())
                              ? std::fabs(value) * kPowersOfTen[size_t(maxDecimals_)]
                              : std::numeric_limits<double>::infinity();
    if (scaled < 1e12 && scaled == std::floor(scaled)) {
        std::array<char, 40> text{};
        char* end = std::to_chars(text.data(), text.data() + text.size(), static_cast<qint64>(scaled)).ptr;
        std::string_view all(text.data(), size_t(end - text.data()));
        thread_local std::string padded;
        if (all.size() <= size_t(maxDecimals_)) { // at least one integer digit
            padded.assign(size_t(maxDecimals_) + 1 - all.size(), '0');
            padded.append(all);
            all = padded;
        }
        // Example: 1234.5 with maxDecimals_ 2 gives "123450", split four digits in as "1234" and
        // "50", laid out as "1,234.50" under "#,##0.00".
        const size_t point = all.size() - size_t(maxDecimals_);
        layout(value < 0, all.substr(0, point), all.substr(point), buffer);
        return buffer;
    }
    // The digits of |value| to 18 significant digits, and where the point stands among them.
    std::array<char, 32> scientific{};
    // Precision 17 in scientific form gives 18 significant digits, one before the point and 17
    // after, then the exponent.
    const auto [end, ec] = std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                                         std::fabs(value), std::chars_format::scientific, 17);
    const char* e = std::find(scientific.data(), end, 'e'); // d.ddddddddddddddddde±XX
    // The exponent counts from after the first digit, so point becomes the number of digits before
    // the decimal point: 1.5e+02 gives 3.
    int point = std::atoi(e + 1) + 1;
    thread_local std::string digits;
    digits.assign(1, scientific[0]);
    digits.append(scientific.data() + 2, static_cast<size_t>(e - (scientific.data() + 2)));

    // At least one integer digit and exactly maxDecimals_ + 1 fraction digits, then rounded at the last.
    if (point < 1) {
        // Example: 0.5 reads as 5.000…e-01 with point 0, so one zero is put in front and point
        // becomes 1.
        digits.insert(0, static_cast<size_t>(1 - point), '0');
        point = 1;
    }
    const size_t keep = static_cast<size_t>(point + maxDecimals_);
    if (digits.size() <= keep) digits.append(keep + 1 - digits.size(), '0');
    // Only the first dropped digit decides; rounding up the magnitude is half away from zero once
    // layout adds the sign.
    const bool roundUp = digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp) {
        size_t i = keep;
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        // Every kept digit was 9 and is now 0, so a 1 goes in front and the point moves right:
        // 9.99 with one decimal keeps "99", carries to "100" and lays out as 10 or 10.0.
        if (i == 0) {
            digits.insert(0, 1, '1');
            ++point;
        } else {
            ++digits[i - 1];
        }
    }
    const std::string_view all = digits;
    layout(value < 0, all.substr(0, size_t(point)), all.substr(size_t(point)), buffer);
    return buffer;
}

// Lays out an integer already scaled by 10^scale_: -5 with scale_ 2 is "5", padded to "005",
// giving "-0.05".
QString DecimalFormat::format(qint64 scaled) const {
    char text[24];
    const auto end =
        std::to_chars(text, text + sizeof text, scaled).ptr; // as text: the minimum needs no negation
    const bool negative = scaled < 0;
    std::string digits(text + (negative ? 1 : 0), end);
    if (digits.size() <= size_t(scale_)) digits.insert(0, size_t(scale_) - digits.size() + 1, '0');
    const std::string_view all = digits;
    std::string out;
    layout(negative, all.substr(0, all.size() - size_t(scale_)), all.substr(all.size() - size_t(scale_)),
           out);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

namespace {

bool isFloating(const QVariant& v) {
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return isFloating(v);
    }
}

// Parses a plain decimal text ("-12.345", "+3", ".5") and rounds it to `decimals`, half away from zero.
std::optional<qint64> parseScaled(QStringView text, int decimals) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Keeping result at or below this before each multiplication by ten keeps result * 10 + digit,
    // and the final increment, within qint64.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 10 - 10;
    qint64 result = 0;
    int fraction = -1; // digits seen after the point; -1 before it
    bool digits = false;
    bool roundUp = false;
    for (const QChar c : text) {
        if (c == u'.') {
            if (fraction >= 0) return std::nullopt;
            fraction = 0;
            continue;
        }
        // QChar::isDigit also accepts digits of other scripts; the bound keeps only ASCII 0 to 9.
        if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
        digits = true;
        const int digit = c.unicode() - '0';
        // Digits past `decimals` are not added, and only the first of them sets roundUp: "12.345"
        // with two decimals gives 1234, and the 5 makes it 1235.
        if (fraction >= decimals) {
            if (fraction == decimals) roundUp = digit >= 5;
            ++fraction;
            continue;
        }
        if (result > limit) return std::nullopt;
        result = result * 10 + digit;
        if (fraction >= 0) ++fraction;
    }
    // A sign or point with no digit, such as "-" or ".", is rejected.
    if (!digits) return std::nullopt;
    // Missing decimals are filled with zeros: "3" with two decimals becomes 300.
    for (int i = std::max(fraction, 0); i < decimals; ++i) {
        if (result > limit) return std::nullopt;
        result *= 10;
    }
    // The increment applies to the magnitude before the sign, so "-.5" with no decimals gives -1.
    if (roundUp) ++result;
    return negative ? -result : result;
}

} // namespace

std::optional<qint64> DecimalFormat::scaled(const QVariant& value) const {
    // A bool is refused even though it converts to a number.
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::Bool) return std::nullopt;
    if (isFloating(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        // Most amounts are clearly nearest to one scaled integer; only values at a rounding half (and
        // beyond double's exact integers) need the decimal text below.
        static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        const double x = d * powers[scale_];
        // Example: 2.675 is stored just below the half, so at scale 2 x lies within 1e-6 of 267.5
        // and goes through the text "2.675", which rounds to 268.
        if (std::fabs(x) < 1e15 && std::fabs(std::fabs(x - std::trunc(x)) - 0.5) > 1e-6)
            return static_cast<qint64>(std::llround(x));
        // The shortest text that reads back as the same double is what the user typed or sees.
        return parseScaled(QString::number(d, 'f', QLocale::FloatingPointShortest), scale_);
    }
    // Integers go through their decimal text, so parseScaled appends scale_ zeros and reports
    // overflow as nullopt.
    if (isNumeric(value)) return parseScaled(QString::number(value.toLongLong()), scale_);
    const QString text = value.toString();
    if (auto parsed = parseScaled(text, scale_)) return parsed;
    bool ok = false; // texts such as "1e3"
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return parseScaled(QString::number(d, 'f', QLocale::FloatingPointShortest), scale_);
}

namespace {
// Whether `text` (UTF-16 units or UTF-8 bytes: the plain form is ASCII in either) is in the plain form; its
// characters are copied to `ascii` as they are looked at.
constexpr std::size_t kLongestPlain = 63;
// Example: "-12.50" and "7" are plain; "-.5", "5.", "+5", " 5" and "1e3" are not.
template <typename Char> bool plainForm(const Char* text, std::size_t n, char* ascii) {
    if (n == 0 || n > kLongestPlain) return false;
    // digitAfter starts true so that a number with no point needs no fraction digits.
    bool point = false, digitBefore = false, digitAfter = true;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        if (c >= U'0' && c <= U'9') {
            (point ? digitAfter : digitBefore) = true;
        } else if (c == U'.' && !point && digitBefore) {
            point = true;
            digitAfter = false;
        } else if (!(c == U'-' && i == 0)) {
            return false;
        }
        // Each character is copied only after passing the checks, so ascii holds only ASCII
        // digits, '.' and '-'.
        ascii[i] = static_cast<char>(c);
    }
    return digitBefore && digitAfter;
}

template <typename Char> std::optional<double> plainDecimalOf(const Char* text, std::size_t n) {
    std::array<char, kLongestPlain> ascii{};
    if (!plainForm(text, n, ascii.data())) return std::nullopt;
    double d = 0;
    // The fixed format admits no exponent, and the whole copy must be consumed.
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + n, d, std::chars_format::fixed);
    if (error != std::errc() || end != ascii.data() + n) return std::nullopt;
    return d;
}

template <typename Char> bool isPlainDecimalOf(const Char* text, std::size_t n) {
    std::array<char, kLongestPlain> ascii{};
    return plainForm(text, n, ascii.data());
}
} // namespace

std::optional<double> plainDecimal(QStringView text) {
    return plainDecimalOf(text.utf16(), static_cast<std::size_t>(text.size()));
}

std::optional<double> plainDecimal(std::string_view utf8) {
    // Bytes are read as unsigned char, so each compares by its value from 0 to 255, and no byte
    // above 127 matches the form.
    return plainDecimalOf(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

bool isPlainDecimal(QStringView text) {
    return isPlainDecimalOf(text.utf16(), static_cast<std::size_t>(text.size()));
}

bool isPlainDecimal(std::string_view utf8) {
    return isPlainDecimalOf(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

} // namespace vantrel
