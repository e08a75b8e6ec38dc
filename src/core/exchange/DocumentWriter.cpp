/*
 * Writes the document's text straight into a byte buffer that is passed to the save file in 64 KiB
 * pieces. Each step asks room for a worst-case byte count, writes through a raw pointer, then done
 * records how far the buffer is filled. Element views call startTag when made and endTag when
 * destroyed, at their nesting level; startOpen_ records that a start tag's ">" is still owed, so
 * the next child closes it with ">" and an element without children ends as "/>". Collection items
 * begin without a line break, so they follow one another directly.
 */
#include "exchange/DocumentWriter.h"

#include "ValueForms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace vantrel::exchange {

namespace {

// 1 << 16 is 65536 bytes; the buffer grows beyond this only for a single write larger than it.
constexpr std::size_t kPiece = std::size_t(1) << 16;

// What the tree's writer escapes, by byte: in text "&", "<", ">" and the control characters but tab, line
// feed and carriage return; in an attribute value "&", "<", '"' and every control character. NUL ends a
// text, as it ends the tree's texts.
enum Escape : unsigned char { kPlain = 0, kInText = 1, kInAttribute = 2 };
// The control characters get both marks first; tab, line feed and carriage return are then reset
// to the attribute mark alone. Example: line feed (10) gets 3, then 2, so in text (mask 1) it
// passes unescaped.
constexpr std::array<unsigned char, 256> kEscapes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[std::size_t(c)] = kInText | kInAttribute;
    for (const char c : {'\t', '\n', '\r'})
        table[std::size_t(c)] = kInAttribute;
    table['&'] = table['<'] = kInText | kInAttribute;
    table['>'] = kInText;
    table['"'] = kInAttribute;
    return table;
}();

// Writes `bytes` at `p` and returns the end.
char* put(char* p, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size()); // an empty view may hold no address
    return p + bytes.size();
}

// A line break and `level` tabs.
char* lineBreak(char* p, int level) {
    *p++ = '\n';
    // level must not be negative; level 0 writes the line feed alone.
    std::memset(p, '\t', std::size_t(level));
    return p + level;
}

// `text` escaped as the tree's writer escapes it (kEscapes), at most kWorst bytes for each byte of it.
constexpr std::size_t kWorst = 6; // "&quot;"
// Plain runs are copied whole between special bytes. Example: "a<b" in text writes "a" at '<',
// then "&lt;", sets from to 2, and the final put writes "b".
char* escaped(char* p, std::string_view text, unsigned char special) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!(kEscapes[c] & special)) continue;
        p = put(p, text.substr(from, i - from));
        from = i + 1;
        switch (c) {
        // NUL carries both marks, so it always stops here, dropping the rest of the text.
        case 0:
            return p;
        case '&':
            p = put(p, "&amp;");
            break;
        case '<':
            p = put(p, "&lt;");
            break;
        case '>':
            p = put(p, "&gt;");
            break;
        case '"':
            p = put(p, "&quot;");
            break;
        // Control characters are below 32, so two decimal digits suffice: 27 becomes "&#27;".
        default: // a control character, as a two-digit reference
            p = put(p, std::string_view{"&#"});
            *p++ = char('0' + c / 10);
            *p++ = char('0' + c % 10);
            *p++ = ';';
        }
    }
    return put(p, text.substr(from));
}

} // namespace

DocumentWriter::DocumentWriter(const QString& fileName, std::string_view namespaceUri)
    : file_(detail::openSaveFile(fileName)), writer_(*file_), buffer_(kPiece), namespace_(namespaceUri) {
    write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
}

DocumentWriter::Element DocumentWriter::root(std::string_view name) {
    // Beyond the name: '<', ' xmlns="' (8 bytes) and the closing '"' make 10; the namespace
    // escapes to at most kWorst bytes per byte.
    char* p = room(name.size() + 10 + kWorst * namespace_.size());
    *p++ = '<';
    p = put(p, name);
    if (!namespace_.empty()) {
        p = put(p, " xmlns=\"");
        p = escaped(p, namespace_, kInAttribute);
        *p++ = '"';
    }
    done(p);
    // The root's ">" is owed like any start tag; its level-0 Element writes nothing of its own
    // when made.
    startOpen_ = true;
    return Element(*this, name, 0, false);
}

void DocumentWriter::commit() {
    // The final line break follows the root's end tag; flush hands the buffered bytes to the file
    // before it is put in place.
    write("\n");
    flush();
    detail::commitSaveFile(*file_, writer_);
}

char* DocumentWriter::room(std::size_t n) {
    // Flushing first means resize only ever runs on an empty buffer; the returned pointer holds
    // until the next room.
    if (used_ + n > buffer_.size()) {
        flush();
        if (n > buffer_.size()) buffer_.resize(n);
    }
    return buffer_.data() + used_;
}

void DocumentWriter::flush() {
    writer_.write(buffer_.data(), used_);
    used_ = 0;
}

void DocumentWriter::write(std::string_view text) {
    done(put(room(text.size()), text));
}

void DocumentWriter::startTag(std::string_view name, int level, bool lineBefore) {
    // '>', line feed, level tabs, '<' and the name: name + level + 3 bytes at most.
    char* p = room(name.size() + std::size_t(level) + 3);
    if (startOpen_) *p++ = '>';
    if (lineBefore) p = lineBreak(p, level);
    *p++ = '<';
    done(put(p, name));
    startOpen_ = true;
}

void DocumentWriter::endTag(std::string_view name, int level) {
    // No child since the start tag: "/>" closes it, so an element left untouched becomes
    // "<name/>".
    if (startOpen_) {
        write("/>");
        startOpen_ = false;
        return;
    }
    // Line feed, "</" and '>' add 4 bytes to the name and the tabs.
    char* p = lineBreak(room(name.size() + std::size_t(level) + 4), level);
    p = put(p, "</");
    p = put(p, name);
    *p++ = '>';
    done(p);
}

// <name>text</name> on a line of its own: the usual element, written in one piece.
void DocumentWriter::text(std::string_view name, int level, std::string_view utf8) {
    // '>', line feed, level tabs, '<', name, '>', escaped text, "</", name and '>' give 2 × name +
    // level + 7 plus the escaped text.
    char* p = room(2 * name.size() + std::size_t(level) + 7 + kWorst * utf8.size());
    if (startOpen_) *p++ = '>';
    // This element closes itself, so after it no ">" is owed.
    startOpen_ = false;
    p = lineBreak(p, level);
    *p++ = '<';
    p = put(p, name);
    *p++ = '>';
    p = escaped(p, utf8, kInText);
    p = put(p, "</");
    p = put(p, name);
    *p++ = '>';
    done(p);
}

DocumentWriter::Element::Element(DocumentWriter& writer, std::string_view name, int level, bool lineBefore)
    : writer_(writer), name_(name), level_(level) {
    // Level 0 is the root, whose start tag root() writes.
    if (level > 0) writer_.startTag(name, level, lineBefore);
}

DocumentWriter::Element::~Element() {
    writer_.endTag(name_, level_);
}

void DocumentWriter::Element::text(std::string_view name, std::string_view utf8) const {
    writer_.text(name, level_ + 1, utf8);
}

void DocumentWriter::Element::integer(std::string_view name, int value) const {
    char digits[16];
    // An int needs at most 11 characters, so 16 always suffice.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text(name, std::string_view(digits, std::size_t(end - digits)));
}

void DocumentWriter::Element::boolean(std::string_view name, bool value) const {
    text(name, forms::writeBoolean(value));
}

DocumentWriter::Element DocumentWriter::Element::element(std::string_view name) const {
    // A child element starts on its own line, one level deeper.
    return Element(writer_, name, level_ + 1, true);
}

DocumentWriter::Collection DocumentWriter::Element::collection(std::string_view name,
                                                               std::string_view itemName) const {
    return Collection(writer_, name, itemName, level_ + 1);
}

DocumentWriter::Collection::Collection(DocumentWriter& writer, std::string_view name,
                                       std::string_view itemName, int level)
    : element_(writer, name, level, true), itemName_(itemName) {}

void DocumentWriter::Collection::requireWritten() const {
    DocumentWriter& w = element_.writer_;
    // Checks, through the save-file helper, whether a write to the file has failed so far.
    detail::requireWritten(*w.file_, w.writer_);
}

DocumentWriter::Element DocumentWriter::Collection::item() const {
    // lineBefore false: an item's start tag follows directly on the previous one, while elements
    // inside an item still begin on lines of their own.
    return Element(element_.writer_, itemName_, element_.level_ + 1, false);
}

} // namespace vantrel::exchange
