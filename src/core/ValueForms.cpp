#include "ValueForms.h"

#include "DecimalFormat.h"
#include "Error.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace vantrel::forms {

namespace {

std::string_view trimmedXmlSpace(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Number text: decimal, '.' as separator whatever the locale, XML white space around, nothing else.
template <class Number> std::optional<Number> parseNumber(std::string_view text) {
    const std::string_view t = trimmedXmlSpace(text);
    Number number{};
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), number);
    if (t.empty() || error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return number;
}

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i]) != word[i]) return false;
    return true;
}

QLocale numberLocale() {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}

} // namespace

QString faultMessage(Fault fault, QStringView text) {
    const QString quoted = quoteValue(text);
    switch (fault) {
    case Fault::None:
        break;
    case Fault::NotInteger:
        return quoted + u" is not a valid integer value";
    case Fault::NotBoolean:
        return quoted + u" is not a valid boolean value";
    case Fault::NotNumber:
        return quoted + u" is not a valid floating point value";
    case Fault::NotAmount:
        return quoted + u" is no amount (finite, at most 10^15 either way)";
    }
    return {};
}

void throwFault(Fault fault, QStringView text) {
    throw Error(faultMessage(fault, text));
}

std::optional<int> readInteger(std::string_view utf8) {
    return parseNumber<int>(utf8);
}

namespace {
// `text` in ASCII in `buffer`, or nothing when it holds another character (none of which a number or a
// boolean of the document holds) or is too long to be one.
std::optional<std::string_view> ascii(QStringView text, std::array<char, 64>& buffer) {
    if (text.size() > qsizetype(buffer.size())) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > 0x7f) return std::nullopt;
        buffer[size_t(i)] = char(text[i].unicode());
    }
    return std::string_view(buffer.data(), size_t(text.size()));
}
} // namespace

std::optional<int> readInteger(QStringView text) {
    std::array<char, 64> buffer;
    if (const auto a = ascii(text, buffer)) return readInteger(*a);
    return text.size() > 64 ? readInteger(std::string_view(text.toUtf8())) : std::nullopt;
}

std::optional<int> readId(QStringView text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

std::optional<int> readId(std::string_view utf8) {
    // Up to nine digits, perhaps after a minus, the form every writer uses, are read straight.
    const bool minus = utf8.starts_with('-');
    const std::string_view digits = utf8.substr(minus ? 1 : 0);
    if (digits.empty() || digits.size() > 9) return readId(QString::fromUtf8(utf8));
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return readId(QString::fromUtf8(utf8));
        n = n * 10 + (c - '0');
    }
    return minus ? -n : n;
}

std::optional<double> readReal(std::string_view utf8) {
    return parseNumber<double>(utf8);
}

std::optional<bool> readBoolean(std::string_view utf8) {
    if (equalsIgnoringCase(utf8, "true")) return true;
    if (equalsIgnoringCase(utf8, "false")) return false;
    if (const auto number = parseNumber<double>(utf8)) return *number != 0;
    return std::nullopt;
}

std::optional<bool> readBoolean(QStringView text) {
    std::array<char, 64> buffer;
    if (const auto a = ascii(text, buffer)) return readBoolean(*a);
    return text.size() > 64 ? readBoolean(std::string_view(text.toUtf8())) : std::nullopt;
}

std::string_view writeBoolean(bool value) {
    return value ? "true" : "false";
}

bool isAmount(double value) {
    if (!(std::abs(value) <= kMaxAmount)) return false; // also NaN
    // Only near the limit can rounding to cents carry a value past it.
    if (std::abs(value) < kMaxAmount - 1) return true;
    std::string buffer;
    const auto written = plainDecimal(writeAmount(value, buffer));
    return written && std::abs(*written) <= kMaxAmount;
}

Amount readAmount(QStringView text) {
    const QStringView t = text.trimmed();
    double d = 0;
    if (const auto plain = plainDecimal(t)) {
        d = *plain;
    } else {
        static const QLocale c = numberLocale();
        bool ok = false;
        d = c.toDouble(t, &ok);
        if (!ok) return {0, Fault::NotNumber};
    }
    return isAmount(d) ? Amount{d} : Amount{0, Fault::NotAmount};
}

Amount readAmount(std::string_view utf8) {
    // The usual form is read straight; anything else as text.
    if (const auto d = plainDecimal(utf8); d && std::abs(*d) < kMaxAmount - 1) return {*d};
    return readAmount(QString::fromUtf8(utf8));
}

QString writeAmount(double value) {
    std::string buffer;
    return QString::fromLatin1(writeAmount(value, buffer));
}

std::optional<long long> wholeCents(double value) {
    if (!(std::abs(value) < 1e13)) return std::nullopt;
    const long long cents = std::llround(value * 100);
    if (double(cents) / 100 != value) return std::nullopt;
    return cents;
}

std::string_view writeAmount(double value, std::string& buffer) {
    static const DecimalFormat format(QStringLiteral("0.##"));
    return format.format(value, buffer);
}

namespace {
// A decimal written with digits, perhaps a sign and a point, in its shortest form ("+012.50" is "12.5",
// "-0" is "0"); nothing for any other spelling.
template <typename Text> std::optional<std::string> shortestDecimal(Text text) {
    std::size_t i = 0;
    const bool minus = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    std::string integer, fraction;
    bool point = false;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        if (c == U'.' && !point) {
            point = true;
        } else if (c >= U'0' && c <= U'9') {
            (point ? fraction : integer) += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    if (integer.empty() && fraction.empty()) return std::nullopt;
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    std::string result = integer.empty() ? "0" : integer;
    if (!fraction.empty()) result += '.' + fraction;
    if (minus && result != "0") result.insert(0, 1, '-');
    return result;
}

// The export's form of `value`, when it differs from the value `text` reads as: by its digits when `text`
// is a plain decimal (a double may not tell 999999999999999.99 from what is written), else by value.
template <typename Text> QString rewritten(Text text, double value) {
    std::string buffer;
    const std::string_view written = writeAmount(value, buffer);
    if (const auto digits = shortestDecimal(text))
        return *digits == written ? QString() : QString::fromLatin1(written);
    return rewrittenAmount(value);
}

// A plain decimal of at most 15 digits and two decimals, which the export writes as it reads.
template <typename Text> bool writtenAsRead(Text text) {
    if (text.size() > 16) return false;
    const auto point = text.find(typename Text::value_type('.'));
    return (point == Text::npos || text.size() - point <= 3) && isPlainDecimal(text);
}
} // namespace

QString rewrittenAmount(QStringView text, double value) {
    const QStringView t = text.trimmed();
    const std::u16string_view u(t.utf16(), size_t(t.size()));
    return writtenAsRead(u) ? QString() : rewritten(u, value);
}

QString rewrittenAmount(std::string_view utf8, double value) {
    if (writtenAsRead(utf8)) return {};
    return rewrittenAmount(QString::fromUtf8(utf8), value);
}

QString rewrittenAmount(double value) {
    if (wholeCents(value)) return {}; // most amounts
    std::string buffer;
    const std::string_view written = writeAmount(value, buffer);
    return plainDecimal(written) == value ? QString() : QString::fromLatin1(written);
}

// yyyy-mm-dd in UTF-16 or UTF-8 units alike.
template <class Text> std::optional<QDate> dateOf(const Text& text) {
    const auto unit = [&](qsizetype i) -> char32_t {
        if constexpr (std::is_same_v<Text, QStringView>)
            return text[i].unicode();
        else
            return static_cast<unsigned char>(text[static_cast<size_t>(i)]);
    };
    if (qsizetype(text.size()) != 10 || unit(4) != U'-' || unit(7) != U'-') return std::nullopt;
    const auto number = [&](qsizetype from, qsizetype to) {
        int n = 0;
        for (qsizetype i = from; i < to; ++i) {
            const char32_t c = unit(i);
            if (c < U'0' || c > U'9') return -1;
            n = n * 10 + static_cast<int>(c - U'0');
        }
        return n;
    };
    const int year = number(0, 4), month = number(5, 7), day = number(8, 10);
    // A real day of the Gregorian calendar (there is no year 0), made straight from its Julian day.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap))
        return std::nullopt;
    const int a = month <= 2 ? 1 : 0; // January and February count as months 13 and 14 of the year before
    const qint64 y = qint64(year) + 4800 - a, m = month + 12 * a - 3;
    return QDate::fromJulianDay(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

std::optional<QDate> readDate(QStringView text) {
    return dateOf(text);
}
std::optional<QDate> readDate(std::string_view utf8) {
    return dateOf(utf8);
}

std::string_view writeEmpty(Form form) {
    switch (form) {
    case Form::Integer:
    case Form::Amount:
        return "0";
    case Form::Boolean:
        return writeBoolean(false);
    case Form::Text:
    case Form::Id:
        break;
    }
    return {};
}

qsizetype textLength(std::string_view utf8) {
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80; // a character's first byte
        units += byte >= 0xF0;          // ... of four: a surrogate pair
    }
    return units;
}

QString quoteValue(QStringView text) {
    constexpr qsizetype kShown = 60;
    if (text.size() <= kShown + 10) return u'\'' + text.toString() + u'\'';
    qsizetype cut = kShown;
    if (text[cut - 1].isHighSurrogate()) --cut; // never half a character
    return u'\'' + text.first(cut).toString() + u"...' (" + QString::number(text.size()) + u" characters)";
}

} // namespace vantrel::forms
