#include "exchange/DocumentWriter.h"

#include <charconv>

namespace vantrel::exchange {

DocumentWriter::DocumentWriter(const QString& fileName, std::string_view namespaceUri)
    : file_(detail::openSaveFile(fileName)), writer_(*file_), namespace_(namespaceUri) {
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
    detail::commitSaveFile(*file_, writer_);
}

void DocumentWriter::lineBreak(int level) {
    static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    write("\n");
    for (; level > int(kTabs.size()); level -= int(kTabs.size()))
        write(kTabs);
    write(kTabs.substr(0, std::size_t(level)));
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
}

// As the tree's writer escapes: in text "&", "<", ">"; in an attribute value "&", "<", '"'; and control
// characters as two-digit references, in text all but tab, line feed and carriage return. A text ends at
// a NUL character, as the tree's texts do.
void DocumentWriter::escaped(std::string_view text, bool attribute) {
    std::size_t from = 0;
    const auto flush = [&](std::size_t to) { write(text.substr(from, to - from)); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"') continue;
        if (c == 0) {
            flush(i);
            return;
        }
        const char* replacement = nullptr;
        char reference[6] = {'&', '#', char('0' + c / 10), char('0' + c % 10), ';', '\0'};
        if (c == '&')
            replacement = "&amp;";
        else if (c == '<')
            replacement = "&lt;";
        else if (c == '>')
            replacement = attribute ? nullptr : "&gt;";
        else if (c == '"')
            replacement = attribute ? "&quot;" : nullptr;
        else if (attribute || (c != '\t' && c != '\n' && c != '\r'))
            replacement = reference;
        if (!replacement) continue;
        flush(i);
        write(replacement);
        from = i + 1;
    }
    flush(text.size());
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
