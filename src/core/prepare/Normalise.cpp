#include "Normalise.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vantrel {

QString CleanAllChars(const QString& text, const QString& characters) {
    QString result = text;
    for (const QChar c : characters) {
        const QChar upper = c.toUpper();
        result.removeIf([upper](QChar x) { return x.toUpper() == upper; });
    }
    return result;
}

QString CleanString(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

namespace {

struct Pattern {
    int minIntegerDigits = 0;
    int minFractionDigits = 0;
    int maxFractionDigits = 0;
    bool grouping = false;
};

Pattern parse(const QString& pattern) {
    Pattern p;
    bool fraction = false;
    for (const QChar c : pattern) {
        if (c == u'.') {
            fraction = true;
        } else if (c == u',') {
            if (!fraction) p.grouping = true;
        } else if (c == u'0' || c == u'#') {
            if (fraction) {
                ++p.maxFractionDigits;
                if (c == u'0') p.minFractionDigits = p.maxFractionDigits;
            } else if (c == u'0') {
                ++p.minIntegerDigits;
            }
        }
    }
    return p;
}

// The decimal digits of |value| rounded to 18 significant digits, and the position of the decimal point
// within them (digits before the point).
struct Decimal {
    std::string digits;
    int point = 0;
};

Decimal toDecimal(double value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                         std::chars_format::scientific, 17);
    const std::string text(buffer.data(), end); // d.ddddddddddddddddde±XX
    Decimal d;
    const auto e = text.find('e');
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.point = std::atoi(text.c_str() + e + 1) + 1;
    return d;
}

} // namespace

QString FloatToStrWithDecimalPoint(double value, const QString& pattern) {
    const Pattern p = parse(pattern);
    if (!std::isfinite(value)) return QString::number(value);
    Decimal d = toDecimal(value);

    // Align so that there are at least one integer digit and exactly maxFractionDigits+1 fraction digits.
    if (d.point < 1) {
        d.digits.insert(0, static_cast<size_t>(1 - d.point), '0');
        d.point = 1;
    }
    const size_t keep = static_cast<size_t>(d.point + p.maxFractionDigits);
    if (d.digits.size() <= keep) d.digits.append(keep + 1 - d.digits.size(), '0');
    const bool roundUp = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (roundUp) {
        size_t i = keep;
        while (i > 0 && d.digits[i - 1] == '9')
            d.digits[--i] = '0';
        if (i == 0) {
            d.digits.insert(0, 1, '1');
            ++d.point;
        } else {
            ++d.digits[i - 1];
        }
    }

    std::string integer = d.digits.substr(0, static_cast<size_t>(d.point));
    std::string fraction = d.digits.substr(static_cast<size_t>(d.point));
    while (integer.size() > 1 && integer[0] == '0')
        integer.erase(0, 1);
    if (integer == "0" && p.minIntegerDigits == 0 && !fraction.empty()) integer.clear();
    while (static_cast<int>(integer.size()) < p.minIntegerDigits)
        integer.insert(0, 1, '0');
    while (static_cast<int>(fraction.size()) > p.minFractionDigits && fraction.back() == '0')
        fraction.pop_back();
    if (p.grouping)
        for (int i = static_cast<int>(integer.size()) - 3; i > 0; i -= 3)
            integer.insert(static_cast<size_t>(i), 1, ',');

    const bool zero = (integer + fraction).find_first_not_of("0,") == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += integer.empty() ? "0" : integer;
    if (!fraction.empty()) out += "." + fraction;
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace vantrel
