#pragma once
// The characters an XML 1.0 document can hold: tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to
// U+FFFD and U+10000 to U+10FFFF. No other can be written, not even as a character reference: a document
// with one is not well-formed, and every reader refuses it.

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace vantrel::exchange {

bool isXmlChar(char32_t c);

// The first character of a text that a document cannot hold; nothing when it can hold them all. `utf8` is
// valid UTF-8 (as the staging tables keep texts); in UTF-16 a lone surrogate counts as such a character.
std::optional<char32_t> firstCharacterXmlCannotHold(std::string_view utf8);
std::optional<char32_t> firstCharacterXmlCannotHold(QStringView text);

// "U+0001": a character named for a message.
QString characterName(char32_t c);

} // namespace vantrel::exchange
