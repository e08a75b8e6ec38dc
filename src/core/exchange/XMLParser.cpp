#include "exchange/XMLParser.h"

#include "Error.h"
#include "exchange/XMLDocument.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::exchange::detail {
namespace {

// Escapes are decoded here, not by pugixml, which lets undefined entities through and cuts a value at
// "&#0;". DOCTYPE nodes are parsed only to be refused.
constexpr unsigned kParseOptions = (pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                    pugi::parse_pi | pugi::parse_doctype) &
                                   ~pugi::parse_escapes;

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

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Converts the file to UTF-8 (without byte-order mark) by its byte-order mark or declared encoding.
QByteArray toUtf8(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
        bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4))) {
        const auto encoding = QStringConverter::encodingForData(bytes);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf16));
        const QString text = decoder(bytes);
        if (decoder.hasError()) {
            const QByteArray utf8 = text.toUtf8();
            failAt(utf8, utf8.indexOf("\xEF\xBF\xBD"), QStringLiteral("Invalid character for the encoding"));
        }
        return text.toUtf8();
    }
    // The declaration, if any, is ASCII in every encoding that can reach this point.
    static const QRegularExpression declared(
        QStringLiteral(R"(^<\?xml[^>]*?\sencoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
    const auto match = declared.match(QString::fromLatin1(bytes.left(256)));
    if (!match.hasMatch()) return bytes;
    const QString name = match.captured(1);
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
std::optional<std::pair<qsizetype, QString>> firstInvalidCharacter(const QByteArray& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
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
            const std::string_view digits = name.substr(hex ? 2 : 1);
            char32_t code = 0;
            bool valid = !digits.empty() && digits.size() <= 8;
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
            return ReferenceFault{amp, QStringLiteral("Reference to undefined entity '%1'")
                                           .arg(QString::fromUtf8(name.data(), qsizetype(name.size())))};
        }
        from = semi + 1;
    }
    out.append(raw.substr(from));
    return std::nullopt;
}

// Decodes the references of a text node or the attributes of an element or declaration, in place.
void decodeNode(pugi::xml_node node, const QByteArray& text, std::string& scratch) {
    if (node.type() == pugi::node_pcdata) {
        const std::string_view raw = node.value();
        if (raw.find('&') == std::string_view::npos) return;
        if (const auto fault = decodeReferences(raw, scratch)) {
            // Line breaks inside the value are one '\n' each after end-of-line normalisation.
            const auto before = raw.substr(0, fault->index);
            const int line =
                lineOfOffset(text, node.offset_debug()) + int(std::count(before.begin(), before.end(), '\n'));
            failAtLine(text, line, fault->reason);
        }
        node.set_value(scratch.data(), scratch.size());
        return;
    }
    for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view raw = attribute.value();
        if (raw.find('&') == std::string_view::npos) continue;
        if (const auto fault = decodeReferences(raw, scratch))
            failAt(text, node.offset_debug(), fault->reason);
        attribute.set_value(scratch.data(), scratch.size());
    }
}

// Refuses what pugixml accepts but XML does not, and decodes references. Iterative: trees may be deep.
void checkTree(pugi::xml_document& doc, const QByteArray& text) {
    std::string scratch;
    int roots = 0;
    for (pugi::xml_node top : doc.children()) {
        if (top.type() == pugi::node_doctype)
            failAt(text, top.offset_debug(), QStringLiteral("A document type declaration is not allowed"));
        if (top.type() == pugi::node_declaration) decodeNode(top, text, scratch);
        if (top.type() == pugi::node_element && ++roots > 1)
            failAt(text, top.offset_debug(), QStringLiteral("Only one top level element is allowed"));
    }
    pugi::xml_node node = doc.document_element();
    int depth = 1;
    while (node) {
        if (node.type() == pugi::node_element || node.type() == pugi::node_pcdata)
            decodeNode(node, text, scratch);
        if (node.type() == pugi::node_element && depth > kMaxElementDepth)
            failAt(text, node.offset_debug(), QStringLiteral("Elements are nested too deeply"));
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node.type() == pugi::node_document) return;
        }
        if (node) node = node.next_sibling();
    }
}

} // namespace

std::unique_ptr<pugi::xml_document> parseXml(const QByteArray& bytes) {
    const QByteArray text = toUtf8(bytes);
    if (const auto fault = firstInvalidCharacter(text)) failAt(text, fault->first, fault->second);
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result =
        doc->load_buffer(text.constData(), std::size_t(text.size()), kParseOptions, pugi::encoding_utf8);
    if (!result) failAt(text, result.offset, QString::fromUtf8(result.description()));
    checkTree(*doc, text);
    return doc;
}

} // namespace vantrel::exchange::detail
