#include "exchange/XmlChars.h"

#include <cstdint>
#include <cstring>

namespace vantrel::exchange {

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

namespace {

// Whether eight bytes may hold the start of such a character: a byte below 0x20, or 0xEF.
bool mayHoldOne(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    const std::uint64_t ef = word ^ (kOnes * 0xEF);
    return (control | ((ef - kOnes) & ~ef & kHighs)) != 0;
}

} // namespace

std::optional<char32_t> firstCharacterXmlCannotHold(std::string_view utf8) {
    // In valid UTF-8 (no surrogates) only the control characters and U+FFFE, U+FFFF (EF BF BE, EF BF BF)
    // are left to find, so the bytes are looked at without decoding, eight at a time where none is one.
    std::size_t from = 0;
    for (std::uint64_t word; from + 8 <= utf8.size(); from += 8) {
        std::memcpy(&word, utf8.data() + from, 8);
        if (mayHoldOne(word)) break;
    }
    for (std::size_t i = from; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x20 && !isXmlChar(b)) return b;
        if (b == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            static_cast<unsigned char>(utf8[i + 2]) >= 0xBE)
            return 0xFFF0u | (static_cast<unsigned char>(utf8[i + 2]) & 0x0Fu); // BE: U+FFFE, BF: U+FFFF
    }
    return std::nullopt;
}

std::optional<char32_t> firstCharacterXmlCannotHold(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800) continue; // the usual characters
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // a pair: a character beyond U+FFFF, which a document can hold
            continue;
        }
        if (!isXmlChar(c)) return c; // also a lone surrogate, which falls outside the ranges
    }
    return std::nullopt;
}

QString characterName(char32_t c) {
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

} // namespace vantrel::exchange
