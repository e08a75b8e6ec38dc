#include "exchange/DocumentWriter.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vantrel::exchange {

namespace {

constexpr std::size_t kPiece = std::size_t(1) << 16;

// What the tree's writer escapes, by byte: in text "&", "<", ">" and the control characters but tab, line
// feed and carriage return; in an attribute value "&", "<", '"' and every control character. NUL ends a
// text, as it ends the tree's texts.
enum Escape : unsigned char { kPlain = 0, kInText = 1, kInAttribute = 2 };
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

} // namespace

DocumentWriter::DocumentWriter(const QString& fileName, std::string_view namespaceUri)
    : file_(detail::openSaveFile(fileName)), writer_(*file_), namespace_(namespaceUri) {
    out_.reserve(2 * kPiece);
    write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
}

DocumentWriter::Element DocumentWriter::root(std::string_view name) {
    write("<");
    write(name);
    if (!namespace_.empty()) {
        write(" xmlns=\"");
        escaped(namespace_, true);
        write("\"");
    }
    startOpen_ = true;
    return Element(*this, name, 0, false);
}

void DocumentWriter::commit() {
    write("\n");
    writer_.write(out_);
    out_.clear();
    detail::commitSaveFile(*file_, writer_);
}

void DocumentWriter::flushIfFull() {
    if (out_.size() < kPiece) return;
    writer_.write(out_);
    out_.clear();
}

void DocumentWriter::lineBreak(int level) {
    static constexpr std::string_view kBreak = "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int kTabs = int(kBreak.size()) - 1;
    write(kBreak.substr(0, std::size_t(std::min(level, kTabs)) + 1));
    for (level -= kTabs; level > 0; level -= kTabs)
        write(kBreak.substr(1, std::size_t(std::min(level, kTabs))));
}

void DocumentWriter::childFollows() {
    if (startOpen_) write(">");
    startOpen_ = false;
}

void DocumentWriter::startTag(std::string_view name, int level, bool lineBefore) {
    childFollows();
    if (lineBefore) lineBreak(level);
    write("<");
    write(name);
    startOpen_ = true;
}

void DocumentWriter::endTag(std::string_view name, int level) {
    if (startOpen_) {
        write("/>");
        startOpen_ = false;
        return;
    }
    lineBreak(level);
    write("</");
    write(name);
    write(">");
    flushIfFull();
}

void DocumentWriter::escaped(std::string_view text, bool attribute) {
    const unsigned char special = attribute ? kInAttribute : kInText;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!(kEscapes[c] & special)) continue;
        out_.append(text.substr(from, i - from));
        from = i + 1;
        switch (c) {
        case 0:
            return;
        case '&':
            write("&amp;");
            break;
        case '<':
            write("&lt;");
            break;
        case '>':
            write("&gt;");
            break;
        case '"':
            write("&quot;");
            break;
        default: // a control character, as a two-digit reference
            const char reference[] = {'&', '#', char('0' + c / 10), char('0' + c % 10), ';'};
            write(std::string_view(reference, sizeof reference));
        }
    }
    out_.append(text.substr(from));
}

DocumentWriter::Element::Element(DocumentWriter& writer, std::string_view name, int level, bool lineBefore)
    : writer_(writer), name_(name), level_(level) {
    if (level > 0) writer_.startTag(name, level, lineBefore);
}

DocumentWriter::Element::~Element() {
    writer_.endTag(name_, level_);
}

void DocumentWriter::Element::text(std::string_view name, std::string_view utf8) const {
    writer_.startTag(name, level_ + 1, true);
    writer_.childFollows();
    writer_.escaped(utf8, false);
    writer_.write("</");
    writer_.write(name);
    writer_.write(">");
    writer_.flushIfFull();
}

void DocumentWriter::Element::integer(std::string_view name, int value) const {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text(name, std::string_view(digits, std::size_t(end - digits)));
}

void DocumentWriter::Element::boolean(std::string_view name, bool value) const {
    text(name, value ? "true" : "false");
}

DocumentWriter::Element DocumentWriter::Element::element(std::string_view name) const {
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
    detail::requireWritten(*w.file_, w.writer_);
}

DocumentWriter::Element DocumentWriter::Collection::item() const {
    return Element(element_.writer_, itemName_, element_.level_ + 1, false);
}

} // namespace vantrel::exchange
