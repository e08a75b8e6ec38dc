#pragma once
// Writes an exchange document straight to its file as text, in document order, without building a tree:
// how the export writes a large document at the speed of the disk. The bytes are those that the document
// model saves for the same elements built in the same order with its default options: the declaration,
// the root declaring its namespace, formatting text where automatic indentation places it (a line break
// and one tab per level before each element, none before a collection's items), texts escaped as the
// tree escapes them, an element without children written as an empty-element tag. The file is written
// beside the target and put in place by commit(); a writer destroyed before that leaves the target as it
// was.

#include "exchange/SaveFile.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::exchange {

class DocumentWriter {
public:
    class Collection;

    // An element being written: its end tag is written when the view goes. Views nest as elements do: a
    // view is written to only while the views made from it since are gone. Names are the format's own,
    // string literals.
    class Element {
    public:
        Element(const Element&) = delete;
        Element& operator=(const Element&) = delete;
        ~Element();
        void text(std::string_view name, std::string_view utf8) const; // <name>text</name>
        void integer(std::string_view name, int value) const;
        void boolean(std::string_view name, bool value) const; // "true" or "false"
        Element element(std::string_view name) const;          // an element of elements
        Collection collection(std::string_view name, std::string_view itemName) const;

    private:
        friend class DocumentWriter;
        friend class Collection;
        Element(DocumentWriter& writer, std::string_view name, int level, bool lineBefore);
        DocumentWriter& writer_;
        std::string_view name_;
        int level_;
    };

    // A collection element: its items follow one another without formatting text between them.
    class Collection {
    public:
        Collection(const Collection&) = delete;
        Collection& operator=(const Collection&) = delete;
        ~Collection() = default;
        Element item() const;
        // Throws, abandoning the file, when a write to it has failed (a full disk): checked after each item
        // rather than only at the end.
        void requireWritten() const;

    private:
        friend class Element;
        Collection(DocumentWriter& writer, std::string_view name, std::string_view itemName, int level);
        Element element_;
        std::string_view itemName_;
    };

    // Opens the temporary file and writes the declaration. An empty namespace is not declared.
    DocumentWriter(const QString& fileName, std::string_view namespaceUri);
    // The document element; one, before commit().
    Element root(std::string_view name);
    // Once the root's view has gone: ends the document and puts the file in place of the target.
    void commit();

private:
    // The text goes into a buffer handed to the file in large pieces. room(n) gives where the next n bytes
    // go; the writing ends with done(end), end being one past the last byte written.
    char* room(std::size_t n);
    void done(char* end) { used_ = std::size_t(end - buffer_.data()); }
    void write(std::string_view text);
    void flush();

    void startTag(std::string_view name, int level, bool lineBefore);
    void endTag(std::string_view name, int level);
    void text(std::string_view name, int level, std::string_view utf8);

    std::unique_ptr<QSaveFile> file_;
    detail::DeviceWriter writer_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::string namespace_;
    bool startOpen_ = false; // "<name" is written and the element has no child yet
};

} // namespace vantrel::exchange
