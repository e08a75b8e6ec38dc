#include "exchange/XMLParser.h"

#include "Error.h"
#include "exchange/TreeMemory.h"
#include "exchange/XMLDocument.h"
#include "exchange/XmlChars.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vantrel::exchange::detail {
namespace {

// Escapes are decoded here, not by pugixml, which lets undefined entities through and cuts a value at
// "&#0;". DOCTYPE nodes are parsed only to be refused; fragment mode keeps text outside the root element in
// the tree, where it is refused too (otherwise pugixml drops it without a word).
constexpr unsigned kParseOptions = (pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                    pugi::parse_pi | pugi::parse_doctype | pugi::parse_fragment) &
                                   ~pugi::parse_escapes;

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

int lineOfOffset(const QByteArray& text, qsizetype offset) {
    int line = 1;
    const qsizetype end = std::min(offset, text.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

// The first 40 characters of line `line` (from 1).
QString lineText(const QByteArray& text, int line) {
    qsizetype start = 0;
    for (int current = 1; current < line && start < text.size(); ++start) {
        if (text[start] == '\n' ||
            (text[start] == '\r' && (start + 1 >= text.size() || text[start + 1] != '\n')))
            ++current;
    }
    qsizetype end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    const QString whole = QString::fromUtf8(text.constData() + start, end - start);
    // Count characters, not UTF-16 units, so a pair is never cut in half.
    qsizetype units = 0;
    for (int characters = 0; characters < 40 && units < whole.size(); ++characters)
        units += (whole[units].isHighSurrogate() && units + 1 < whole.size()) ? 2 : 1;
    return whole.left(units);
}

[[noreturn]] void failAtLine(const QByteArray& text, int line, const QString& reason) {
    throw Error(reason + u"\nLine: " + QString::number(line) + u'\n' + lineText(text, line));
}

[[noreturn]] void failAt(const QByteArray& text, qsizetype offset, const QString& reason) {
    failAtLine(text, lineOfOffset(text, offset), reason);
}

// A fault found while or after parsing: the offset of the node where it is, the line breaks before it within
// that node's value, and the reason. Parsing in place changes the text, so the message is made from the text
// as it was (parseXml).
struct Fault {
    qsizetype offset;
    int linesAfter;
    QString reason;
};

[[noreturn]] void faultAt(pugi::xml_node node, const QString& reason, std::string_view valueBefore = {}) {
    throw Fault{node.offset_debug(), int(std::count(valueBefore.begin(), valueBefore.end(), '\n')), reason};
}

// The encoding named by the XML declaration at the start of `text` (in an ASCII-compatible encoding), or
// "" without one.
QString declaredEncoding(const QByteArray& text) {
    static const QRegularExpression declared(
        QStringLiteral(R"(^<\?xml[^>]*?\sencoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
    return declared.match(QString::fromLatin1(text.left(256))).captured(1);
}

// A byte-order mark and a declaration that names another encoding contradict each other.
void requireDeclared(const QByteArray& utf8, const char16_t* family) {
    const QString name = declaredEncoding(utf8);
    if (!name.isEmpty() && !name.toLower().startsWith(QStringView(family)))
        failAtLine(
            utf8, 1,
            QStringLiteral("The declared encoding \"%1\" does not match the byte-order mark").arg(name));
}

// Whether parsing failed because the text ran out: what it was reading never ends with a '>', or the end
// came with elements still open. pugixml names both as faults of the tags ("Start-end tags mismatch").
bool endsEarly(const QByteArray& text, const pugi::xml_parse_result& result) {
    const auto offset = static_cast<qsizetype>(result.offset);
    return text.indexOf('>', offset) < 0 ||
           (result.status == pugi::status_end_element_mismatch && offset + 1 >= text.size());
}

// The offset of the last character that is not white space: where a file that ends early ended.
qsizetype lastContent(const QByteArray& text) {
    qsizetype end = text.size();
    while (end > 0 &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    return std::max<qsizetype>(end - 1, 0);
}

// Converts the file to UTF-8 (without byte-order mark) by its byte-order mark or declared encoding.
QByteArray toUtf8(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        const QByteArray utf8 = bytes.mid(3);
        requireDeclared(utf8, u"utf-8");
        return utf8;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
        bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4))) {
        const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf16);
        QStringDecoder decoder(encoding);
        const QString text = decoder(bytes);
        const QByteArray utf8 = text.toUtf8();
        if (decoder.hasError())
            failAt(utf8, utf8.indexOf("\xEF\xBF\xBD"), QStringLiteral("Invalid character for the encoding"));
        const bool wide = encoding == QStringConverter::Utf32LE || encoding == QStringConverter::Utf32BE;
        requireDeclared(utf8, wide ? u"utf-32" : u"utf-16");
        return utf8;
    }
    // The declaration, if any, is ASCII in every encoding that can reach this point.
    const QString name = declaredEncoding(bytes);
    if (name.isEmpty()) return bytes;
    const QString lower = name.toLower();
    if (lower == u"utf-8" || lower == u"utf8" || lower == u"us-ascii" || lower == u"ascii") return bytes;
    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid() || lower.startsWith(u"utf-16") || lower.startsWith(u"utf-32") ||
        lower.startsWith(u"ucs"))
        failAtLine(bytes, 1, QStringLiteral("Unsupported encoding \"%1\"").arg(name));
    const QString text = decoder(bytes);
    if (decoder.hasError()) failAtLine(bytes, 1, QStringLiteral("Invalid character for the encoding"));
    return text.toUtf8();
}

// Checks that `text` is UTF-8 made only of XML characters; returns the offset of the first fault.
// Whether eight bytes are all ASCII XML characters: each below 0x80, and each lifted by 0x60 reaching 0x80
// (from 0x20 on; no byte carries into the next) or a tab, line feed or carriage return.
bool isAsciiWord(std::uint64_t word) {
    constexpr std::uint64_t kHigh = 0x8080808080808080, kLift = 0x6060606060606060;
    if (word & kHigh) return false;
    for (std::uint64_t low = ~(word + kLift) & kHigh; low; low &= low - 1) {
        const auto b = static_cast<unsigned char>(word >> (std::countr_zero(low) & ~7));
        if (b != '\t' && b != '\n' && b != '\r') return false;
    }
    return true;
}

// How many bytes from `s` on, up to `n`, are ASCII XML characters, sixteen at a time: as a signed byte,
// each is at least 0x20 (which leaves out the bytes from 0x80 on) or a tab, line feed or carriage return.
// Indented text has a line break or a tab in most blocks, so the second test is the usual one.
qsizetype asciiRun(const unsigned char* s, qsizetype n) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(0x20), tab = _mm_set1_epi8('\t'), lineFeed = _mm_set1_epi8('\n'),
                  carriageReturn = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int below = _mm_movemask_epi8(_mm_cmplt_epi8(v, space));
        if (below == 0) continue;
        const __m128i allowed =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lineFeed)),
                         _mm_cmpeq_epi8(v, carriageReturn));
        if ((below & ~_mm_movemask_epi8(allowed)) != 0) break;
    }
#endif
    std::uint64_t word;
    while (i + 8 <= n && (std::memcpy(&word, s + i, 8), isAsciiWord(word)))
        i += 8;
    return i;
}

// The first byte of s[from, n) that is no part of a character XML can hold, with the reason.
std::optional<std::pair<qsizetype, QString>> firstInvalidCharacterIn(const unsigned char* s, qsizetype from,
                                                                     qsizetype n) {
    for (qsizetype i = from; i < n;) {
        i += asciiRun(s + i, n - i);
        if (i == n) break;
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                return std::pair(i, QStringLiteral("Invalid character"));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;  // overlong
            if (b == 0xED) high = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;  // overlong
            if (b == 0xF4) high = 0x8F; // beyond U+10FFFF
        }
        bool valid = length > 0 && i + length <= n && s[i + 1] >= low && s[i + 1] <= high;
        for (int k = 2; valid && k < length; ++k)
            valid = (s[i + k] & 0xC0) == 0x80;
        if (!valid) return std::pair(i, QStringLiteral("Invalid UTF-8 byte sequence"));
        if (length == 3 && b == 0xEF && s[i + 1] == 0xBF && s[i + 2] >= 0xBE) // U+FFFE, U+FFFF
            return std::pair(i, QStringLiteral("Invalid character"));
        i += length;
    }
    return std::nullopt;
}

// A large text is scanned in two halves at once. They meet where no character can straddle: at a byte that
// does not continue a character, or after three that do (no character has more).
std::optional<std::pair<qsizetype, QString>> firstInvalidCharacter(const QByteArray& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.constData());
    const qsizetype n = text.size();
    constexpr qsizetype kWorthAThread = qsizetype(1) << 22;
    if (n < kWorthAThread) return firstInvalidCharacterIn(s, 0, n);
    qsizetype middle = n / 2;
    for (int k = 0; k < 3 && (s[middle] & 0xC0) == 0x80; ++k)
        ++middle;
    auto second = std::async(std::launch::async, firstInvalidCharacterIn, s, middle, n);
    auto first = firstInvalidCharacterIn(s, 0, middle);
    auto later = second.get();
    return first ? first : later;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

struct ReferenceFault {
    std::size_t index; // of the '&' in the raw text
    QString reason;
};

// Replaces the entity and character references of `raw` by their characters, into `out`.
std::optional<ReferenceFault> decodeReferences(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    std::size_t from = 0;
    for (std::size_t amp; (amp = raw.find('&', from)) != std::string_view::npos;) {
        out.append(raw.substr(from, amp - from));
        const std::size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos || semi == amp + 1)
            return ReferenceFault{amp, QStringLiteral("Invalid entity or character reference")};
        const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        if (name[0] == '#') {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view written = name.substr(hex ? 2 : 1);
            // Any number of leading zeros is allowed; the digits after them must fit a code point.
            const std::string_view digits =
                written.substr(std::min(written.find_first_not_of('0'), written.size()));
            char32_t code = 0;
            bool valid = !written.empty() && digits.size() <= 8;
            for (char d : digits) {
                const int v = (d >= '0' && d <= '9')          ? d - '0'
                              : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                              : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                              : -1;
                if (v < 0)
                    valid = false;
                else
                    code = code * (hex ? 16 : 10) + char32_t(v);
            }
            if (!valid || !isXmlChar(code))
                return ReferenceFault{amp, QStringLiteral("Invalid character reference")};
            appendUtf8(out, code);
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "apos") {
            out += '\'';
        } else if (name == "quot") {
            out += '"';
        } else {
            return ReferenceFault{
                amp, QStringLiteral("Reference to undefined entity '%1'").arg(QString::fromUtf8(name))};
        }
        from = semi + 1;
    }
    out.append(raw.substr(from));
    return std::nullopt;
}

// Decodes the references of a text node or the attributes of an element or declaration, in place.
void decodeNode(pugi::xml_node node, std::string& scratch) {
    if (node.type() == pugi::node_pcdata) {
        const std::string_view raw = node.value();
        if (raw.find('&') == std::string_view::npos) return;
        // Line breaks inside the value are one '\n' each after end-of-line normalisation.
        if (const auto fault = decodeReferences(raw, scratch))
            faultAt(node, fault->reason, raw.substr(0, fault->index));
        node.set_value(scratch.data(), scratch.size());
        return;
    }
    for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view raw = attribute.value();
        if (raw.find('&') == std::string_view::npos) continue;
        if (const auto fault = decodeReferences(raw, scratch)) faultAt(node, fault->reason);
        attribute.set_value(scratch.data(), scratch.size());
    }
}

bool isNameStartChar(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == ':' || c == '-' || c == '.';
    return isNameStartChar(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The code point at `i` of valid UTF-8 (the whole text was checked before parsing); moves `i` past it.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
    i += std::size_t(length);
    return c;
}

// Whether `name` is an XML name that is also a qualified name of Namespaces: at most one colon, with a
// name on either side. ASCII names, the usual case, are checked a byte at a time.
bool isQualifiedName(std::string_view name) {
    if (name.empty() || name.front() == ':' || name.back() == ':') return false;
    std::size_t colons = 0;
    bool start = true; // at a position that needs a name-start character
    for (std::size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        const char32_t c = b < 0x80 ? (++i, b) : nextCodePoint(name, i);
        if (!(start ? isNameStartChar(c) : isNameChar(c))) return false;
        start = c == ':';
        if (start && ++colons > 1) return false;
    }
    return true;
}

std::string_view prefixOf(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view localOf(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Which bytes may start a name or continue one, of those a name needs no general test for: ASCII.
enum : std::uint8_t { kNameStart = 1, kNameRest = 2 };
constexpr std::array<std::uint8_t, 256> kAsciiName = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int b = 0; b < 128; ++b) {
        const bool start = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
        const bool rest = start || (b >= '0' && b <= '9') || b == '-' || b == '.';
        classes[std::size_t(b)] = std::uint8_t((start ? kNameStart : 0) | (rest ? kNameRest : 0));
    }
    return classes;
}();

// isQualifiedName for a name given with its terminating NUL, which also finds its prefix ("" for none).
// ASCII names, the usual case, take one pass of a table look-up per byte; any other goes to the general
// test.
bool isQualifiedName(const char* name, std::string_view& prefix) {
    const auto* at = reinterpret_cast<const unsigned char*>(name);
    const unsigned char* colon = nullptr;
    while (kAsciiName[*at] & kNameStart) { // each part, prefix and local name, starts so
        ++at;
        while (kAsciiName[*at] & kNameRest)
            ++at;
        if (*at == ':' && !colon) {
            colon = at++;
            continue;
        }
        if (*at != '\0') break;
        prefix =
            colon ? std::string_view(name, std::size_t(colon - reinterpret_cast<const unsigned char*>(name)))
                  : std::string_view();
        return true;
    }
    const std::string_view whole(name);
    prefix = prefixOf(whole);
    return isQualifiedName(whole);
}

// The well-formedness rules of XML 1.0 and of Namespaces that pugixml does not apply, checked in one walk
// over the tree while the references are decoded. The tree still shows each of these faults: pugixml keeps
// duplicate attributes, a raw '<' in a value, "]]>" in text, "--" in a comment, any name characters and
// (in fragment mode) text outside the root element. Iterative, since trees may be deep.
class StrictCheck {
public:
    // `size`: of the text; `textMarks`: whether it holds a '&' or a ']' anywhere, without which no text
    // node can hold a reference or "]]>".
    StrictCheck(qsizetype size, bool textMarks) : size_(size), textMarks_(textMarks) {}

    void run(pugi::xml_document& doc) {
        int roots = 0;
        bool first = true;
        for (pugi::xml_node top : doc.children()) {
            switch (top.type()) {
            case pugi::node_doctype:
                fail(top, QStringLiteral("A document type declaration is not allowed"));
            case pugi::node_declaration:
                if (!first || top.offset_debug() != 2 ||
                    std::string_view(top.name()) != "xml") // "<?xml" at 0
                    fail(top, QStringLiteral("The XML declaration is allowed only at the very start"));
                checkDeclaration(top);
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                failText(top, std::string_view(top.value()).find_first_not_of(" \t\r\n"),
                         QStringLiteral("Text is not allowed outside the root element"));
            case pugi::node_element:
                if (++roots > 1) fail(top, QStringLiteral("Only one top level element is allowed"));
                break;
            default:
                checkOther(top);
            }
            first = false;
        }
        if (roots == 0) throw Fault{size_, 0, QStringLiteral("No document element found")};
        if (textMarks_)
            walk(doc.document_element(), 1); // decoding references changes the tree: one walk
        else
            walkShared(doc.document_element());
    }

private:
    struct Binding {
        int depth;
        std::string_view prefix; // "" for the default namespace
        std::string_view uri;
    };

    [[noreturn]] void fail(pugi::xml_node node, const QString& reason) const { faultAt(node, reason); }

    // Checks one node standing at `depth` (the root element at 1); returns its type.
    pugi::xml_node_type visit(pugi::xml_node node, int depth) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_element) {
            if (depth > kMaxElementDepth) fail(node, QStringLiteral("Elements are nested too deeply"));
            checkElement(node, depth);
        } else if (type == pugi::node_pcdata) {
            // Most text holds neither ']' nor '&': one scan for both, unless the document has none.
            if (textMarks_) {
                const char* value = node.value();
                if (value[std::strcspn(value, "]&")] != '\0') checkText(node);
            }
        } else if (type != pugi::node_cdata) {
            checkOther(node);
        }
        return type;
    }

    // Checks `top`, standing at `depth`, and everything below it, in document order.
    void walk(pugi::xml_node top, int depth) {
        const int topDepth = depth;
        pugi::xml_node node = top;
        while (true) {
            // Only an element has children: text, comments and instructions are not looked into.
            if (const pugi::xml_node child =
                    visit(node, depth) == pugi::node_element ? node.first_child() : pugi::xml_node()) {
                node = child;
                ++depth;
                continue;
            }
            while (true) {
                if (depth == topDepth) return;
                if (const pugi::xml_node next = node.next_sibling()) {
                    node = next;
                    break;
                }
                node = node.parent();
                --depth;
            }
        }
    }

    // walk(root, 1) for a tree that the checks leave as it is (no references to decode): when the nodes below
    // the root's children (the items of its sections) are many, a second thread checks from the middle one
    // on. Each reports its first fault, and the one named is the first in document order, the one a single
    // walk meets. Nothing is gathered: the middle is found by counting.
    void walkShared(pugi::xml_node root) {
        constexpr std::size_t kWorthAThread = 4096;
        std::size_t units = 0;
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
            for (pugi::xml_node unit = child.first_child(); unit; unit = unit.next_sibling())
                ++units;
        if (units < kWorthAThread) return walk(root, 1);
        // The middle unit, and the child of the root it stands below.
        pugi::xml_node section, middle;
        std::size_t before = units / 2; // the units before the middle one
        for (section = root.first_child(); !middle; section = section.next_sibling()) {
            for (pugi::xml_node unit = section.first_child(); unit && !middle; unit = unit.next_sibling())
                if (before-- == 0) middle = unit;
            if (middle) break;
        }
        StrictCheck second(size_, textMarks_);
        auto later = std::async(std::launch::async, [&] {
            return faultOf([&] { second.walkFromMiddle(root, section, middle); });
        });
        std::optional<Fault> first = faultOf([&] { walkToMiddle(root, section, middle); });
        std::optional<Fault> other = later.get();
        if (other && (!first || other->offset < first->offset)) first = std::move(other);
        if (first) throw std::move(*first);
    }

    // In document order, the root and what stands before `middle`, a node below the root's child `section`.
    void walkToMiddle(pugi::xml_node root, pugi::xml_node section, pugi::xml_node middle) {
        visit(root, 1);
        for (pugi::xml_node child = root.first_child();; child = child.next_sibling()) {
            visit(child, 2);
            const pugi::xml_node end = child == section ? middle : pugi::xml_node();
            for (pugi::xml_node unit = child.first_child(); unit != end; unit = unit.next_sibling())
                walk(unit, 3);
            if (child == section) return;
        }
    }

    // In document order, `middle` and what follows it; the root and its children up to `section` are visited
    // for the namespaces they declare.
    void walkFromMiddle(pugi::xml_node root, pugi::xml_node section, pugi::xml_node middle) {
        visit(root, 1);
        for (pugi::xml_node child = root.first_child(); child != section; child = child.next_sibling())
            visit(child, 2);
        for (pugi::xml_node child = section; child; child = child.next_sibling()) {
            visit(child, 2);
            for (pugi::xml_node unit = child == section ? middle : child.first_child(); unit;
                 unit = unit.next_sibling())
                walk(unit, 3);
        }
    }

    template <typename Check> static std::optional<Fault> faultOf(Check check) {
        try {
            check();
        } catch (Fault& f) {
            return std::move(f);
        }
        return std::nullopt;
    }

    // Comments and processing instructions, wherever they stand.
    void checkOther(pugi::xml_node node) const {
        if (node.type() == pugi::node_comment) {
            const std::string_view value = node.value();
            if (value.find("--") != std::string_view::npos || value.ends_with('-'))
                fail(node, QStringLiteral("\"--\" is not allowed in a comment"));
        } else if (node.type() == pugi::node_pi) {
            const std::string_view target = node.name();
            if (!isQualifiedName(target) || target.find(':') != std::string_view::npos)
                fail(node, QStringLiteral("Invalid processing instruction target '%1'")
                               .arg(QString::fromUtf8(target)));
        }
    }

    // version, then optionally encoding and standalone, in this order and nothing else.
    void checkDeclaration(pugi::xml_node declaration) {
        static const QRegularExpression version(QStringLiteral("^1\\.[0-9]+$"));
        static const QRegularExpression encoding(QStringLiteral("^[A-Za-z][A-Za-z0-9._-]*$"));
        pugi::xml_attribute a = declaration.first_attribute();
        bool ok = a && std::string_view(a.name()) == "version" &&
                  version.match(QString::fromUtf8(a.value())).hasMatch();
        if (ok) a = a.next_attribute();
        if (ok && a && std::string_view(a.name()) == "encoding") {
            ok = encoding.match(QString::fromUtf8(a.value())).hasMatch();
            a = a.next_attribute();
        }
        if (ok && a && std::string_view(a.name()) == "standalone") {
            ok = std::string_view(a.value()) == "yes" || std::string_view(a.value()) == "no";
            a = a.next_attribute();
        }
        if (!ok || a) fail(declaration, QStringLiteral("Malformed XML declaration"));
        decodeNode(declaration, scratch_);
    }

    void checkElement(pugi::xml_node element, int depth) {
        const char* name = element.name();
        std::string_view prefix;
        if (!isQualifiedName(name, prefix))
            fail(element, QStringLiteral("Invalid element name '%1'").arg(QString::fromUtf8(name)));
        while (!bindings_.empty() && bindings_.back().depth >= depth)
            bindings_.pop_back();
        if (element.first_attribute()) checkAttributes(element, depth);
        if (!prefix.empty() && !resolve(prefix)) // no prefix: no namespace or the default one
            fail(element,
                 QStringLiteral("Namespace prefix '%1' is not bound").arg(QString::fromUtf8(prefix)));
    }

    void checkAttributes(pugi::xml_node element, int depth) {
        std::vector<std::string_view> names;
        for (pugi::xml_attribute a : element.attributes()) {
            const std::string_view name = a.name();
            if (!isQualifiedName(name))
                fail(element, QStringLiteral("Invalid attribute name '%1'").arg(QString::fromUtf8(name)));
            if (std::strchr(a.value(), '<'))
                fail(element, QStringLiteral("'<' is not allowed in the value of attribute '%1'")
                                  .arg(QString::fromUtf8(name)));
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        if (const auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
            fail(element, QStringLiteral("Attribute '%1' is given twice").arg(QString::fromUtf8(*twice)));
        decodeNode(element, scratch_);

        // Namespace declarations first, since they hold for the element's own name and attributes.
        for (pugi::xml_attribute a : element.attributes()) {
            const std::string_view name = a.name();
            const std::string_view uri = a.value();
            if (name != "xmlns" && prefixOf(name) != "xmlns") continue;
            const std::string_view prefix = name == "xmlns" ? std::string_view() : localOf(name);
            const bool ok = prefix == "xml"     ? uri == kXmlNamespace
                            : prefix == "xmlns" ? false
                                                : uri != kXmlNamespace && uri != kXmlnsNamespace &&
                                                      (prefix.empty() || !uri.empty());
            if (!ok)
                fail(element, QStringLiteral("Invalid namespace declaration %1=\"%2\"")
                                  .arg(QString::fromUtf8(name), QString::fromUtf8(uri)));
            bindings_.push_back({depth, prefix, uri});
        }
        // Prefixed attributes: bound, and no two with the same namespace and local name.
        std::vector<std::pair<std::string_view, std::string_view>> expanded;
        for (pugi::xml_attribute a : element.attributes()) {
            const std::string_view name = a.name();
            const std::string_view prefix = prefixOf(name);
            if (prefix.empty() || prefix == "xmlns") continue;
            const auto uri = resolve(prefix);
            if (!uri)
                fail(element,
                     QStringLiteral("Namespace prefix '%1' is not bound").arg(QString::fromUtf8(prefix)));
            expanded.emplace_back(*uri, localOf(name));
        }
        std::sort(expanded.begin(), expanded.end());
        if (std::adjacent_find(expanded.begin(), expanded.end()) != expanded.end())
            fail(element, QStringLiteral("Two attributes have the same namespace and local name"));
    }

    // The namespace a prefix stands for here: "" for none, nullopt when unbound.
    std::optional<std::string_view> resolve(std::string_view prefix) const {
        if (prefix == "xml") return kXmlNamespace;
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
            if (b->prefix == prefix) return b->uri;
        if (prefix.empty()) return std::string_view();
        return std::nullopt;
    }

    [[noreturn]] void failText(pugi::xml_node node, std::size_t index, const QString& reason) const {
        faultAt(node, reason, std::string_view(node.value()).substr(0, index));
    }

    void checkText(pugi::xml_node node) {
        const std::string_view value = node.value();
        if (value.find("]]>") != std::string_view::npos)
            failText(node, value.find("]]>"), QStringLiteral("\"]]>\" is not allowed in text"));
        if (value.find('&') != std::string_view::npos) decodeNode(node, scratch_);
    }

    qsizetype size_; // of the text
    bool textMarks_;
    std::string scratch_;
    std::vector<Binding> bindings_;
};

} // namespace

namespace {

// Throws the Error of a fault met in `text` as parsed (`result`), naming the line of `original`.
[[noreturn]] void failWith(const Fault& fault, const pugi::xml_parse_result& result,
                           const std::function<QByteArray()>& original) {
    const QByteArray before = toUtf8(original());
    if (!result && endsEarly(before, result))
        failAtLine(before, lineOfOffset(before, lastContent(before)),
                   QStringLiteral("The file ends early, before the document is complete"));
    failAtLine(before, lineOfOffset(before, fault.offset) + fault.linesAfter, fault.reason);
}

} // namespace

Parsed parseXml(QByteArray bytes, const std::function<QByteArray()>& original, bool checkOn) {
    // A large tree takes about four times the size of its text; a small one is not worth a second thread.
    constexpr qsizetype kWorthTouchingAhead = qsizetype(1) << 22;
    std::optional<TreeMemory> memory;
    if (bytes.size() >= kWorthTouchingAhead) memory.emplace(std::size_t(bytes.size()) * 4);
    Parsed parsed{toUtf8(bytes), std::make_unique<pugi::xml_document>(), {}};
    bytes = {}; // the UTF-8 text is usually the same bytes: now held once
    QByteArray& text = parsed.text;
    if (const auto fault = firstInvalidCharacter(text)) failAt(text, fault->first, fault->second);
    const bool textMarks = text.contains('&') || text.contains(']'); // before parsing changes the text
    const pugi::xml_parse_result result = parsed.tree->load_buffer_inplace(
        text.data(), std::size_t(text.size()), kParseOptions, pugi::encoding_utf8);
    memory.reset(); // what was touched and not taken goes back at once
    if (!result) failWith(Fault{result.offset, 0, QString::fromUtf8(result.description())}, result, original);
    if (checkOn && !textMarks) { // without references to decode, the checks only read the tree
        parsed.checking =
            std::async(std::launch::async, [tree = parsed.tree.get(), size = text.size(), result, &original] {
                try {
                    StrictCheck(size, false).run(*tree);
                } catch (const Fault& fault) {
                    failWith(fault, result, original);
                }
            });
        return parsed;
    }
    try {
        StrictCheck(text.size(), textMarks).run(*parsed.tree);
    } catch (const Fault& fault) {
        failWith(fault, result, original);
    }
    return parsed;
}

} // namespace vantrel::exchange::detail
