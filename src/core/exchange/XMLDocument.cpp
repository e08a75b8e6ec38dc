#include "exchange/XMLDocument.h"

#include "Error.h"
#include "exchange/SaveFile.h"
#include "exchange/XMLParser.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

namespace vantrel::exchange {
namespace {

using detail::commitSaveFile;
using detail::DeviceWriter;
using detail::openSaveFile;
using detail::requireWritten;

// Every node is written raw (the tree holds its own formatting text); the top-level nodes, which cannot
// carry formatting text in the tree, each end with a line feed.
void writeNode(pugi::xml_node node, DeviceWriter& writer) {
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    if (node.parent().type() == pugi::node_document) writer.write("\n");
}

void writeTree(const pugi::xml_document& tree, DeviceWriter& writer) {
    for (pugi::xml_node node : tree.children())
        writeNode(node, writer);
    writer.flush();
}

// The start tag of an element as pugixml writes it: that of a copy without children, "<name .../>",
// made "<name ...>".
std::string startTag(pugi::xml_node element) {
    pugi::xml_document scratch;
    pugi::xml_node copy = scratch.append_child(element.name());
    for (pugi::xml_attribute attribute : element.attributes())
        copy.append_copy(attribute);
    std::ostringstream out;
    copy.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    std::string tag = std::move(out).str();
    tag.replace(tag.size() - 2, 2, ">");
    return tag;
}

pugi::xml_node declarationOf(const pugi::xml_document& tree) {
    for (pugi::xml_node node : tree.children())
        if (node.type() == pugi::node_declaration) return node;
    return {};
}

const pugi::xml_document& requireActive(const std::unique_ptr<pugi::xml_document>& tree) {
    if (!tree) throw Error(QStringLiteral("No active document"));
    return *tree;
}

} // namespace

namespace detail {

namespace {
std::uint64_t nameBit(const char* name) {
    return std::uint64_t(1) << ((unsigned(static_cast<unsigned char>(name[0])) * 31 +
                                 (name[0] ? static_cast<unsigned char>(name[1]) : 0u)) %
                                64);
}
} // namespace

const ChildIndex::Child* ChildIndex::find(const char* localName) {
    if (!(names & nameBit(localName))) return nullptr;
    const std::size_t n = children.size();
    for (std::size_t k = 0, i = next; k < n; ++k, ++i) {
        if (i == n) i = 0;
        if (std::strcmp(children[i].localName, localName) == 0) {
            next = i + 1;
            return &children[i];
        }
    }
    return nullptr;
}

bool ChildIndex::add(const char* localName, pugi::xml_node element, bool plain) {
    const std::uint64_t bit = nameBit(localName);
    if (names & bit)
        for (const Child& child : children)
            if (std::strcmp(child.localName, localName) == 0) return true; // not the first of its name
    if (children.size() == kMaxChildren) return false;
    children.push_back({localName, element, plain});
    names |= bit;
    return true;
}

// A save in progress: the file, and the elements whose start tags are written, from the document element
// down, each with what is written of its children. Everything before the last of them, in document order,
// is written and gone from the tree.
struct StreamSave {
    explicit StreamSave(const QString& fileName) : file(openSaveFile(fileName)), writer(*file) {}
    struct Open {
        pugi::xml_node element;
        Written written;
    };
    std::unique_ptr<QSaveFile> file;
    DeviceWriter writer;
    std::vector<Open> open;
    Written top; // of the document's own children

    Written& writtenOf(pugi::xml_node parent) {
        return parent.type() == pugi::node_document ? top : open.back().written;
    }

    // Writes the children of `parent` (the document or the last open element) before `end` (null: all),
    // whole, and takes them out of the tree.
    void writeBefore(pugi::xml_node parent, pugi::xml_node end) {
        Written& w = writtenOf(parent);
        for (pugi::xml_node node = parent.first_child(); node != end;) {
            const pugi::xml_node next = node.next_sibling();
            writeNode(node, writer);
            ++w.nodes;
            if (node.type() == pugi::node_element) ++w.elements;
            parent.remove_child(node);
            node = next;
        }
    }

    // Writes the start tag of `element`, a child of the document or of the last open element.
    void enter(pugi::xml_node element) {
        writeBefore(element.parent(), element);
        writer.write(startTag(element));
        open.push_back({element, {}});
    }

    // Writes the rest of the last open element and its end tag, and takes it out of the tree.
    void leave() {
        const pugi::xml_node element = open.back().element;
        writeBefore(element, {});
        writer.write("</");
        writer.write(element.name());
        writer.write(">");
        open.pop_back();
        pugi::xml_node parent = element.parent();
        if (parent.type() == pugi::node_document) writer.write("\n");
        Written& w = writtenOf(parent);
        ++w.nodes;
        ++w.elements;
        parent.remove_child(element);
    }
};

} // namespace detail

XMLDocument::XMLDocument() = default;
XMLDocument::~XMLDocument() = default;

void XMLDocument::SetActive(bool active) {
    if (active)
        tree();
    else
        Clear();
}

void XMLDocument::swap(XMLDocument& other) noexcept {
    std::swap(tree_, other.tree_);
    std::swap(text_, other.text_);
    std::swap(options_, other.options_);
    std::swap(indent_, other.indent_);
    std::swap(namespace_, other.namespace_);
    std::swap(lineBreaks_, other.lineBreaks_);
    std::swap(cursors_, other.cursors_);
    std::swap(cursorUses_, other.cursorUses_);
    std::swap(childIndexes_, other.childIndexes_);
    std::swap(save_, other.save_);
}

void XMLDocument::Clear() {
    forgetPositions();
    save_.reset(); // a save in progress is abandoned: its temporary file goes
    tree_.reset();
    text_.clear();
}

pugi::xml_document& XMLDocument::tree() {
    if (!tree_) tree_ = std::make_unique<pugi::xml_document>();
    return *tree_;
}

QString XMLDocument::NodeIndentStr() const {
    return QString::fromStdString(indent_);
}

void XMLDocument::SetNodeIndentStr(const QString& indent) {
    indent_ = indent.toStdString();
    lineBreaks_.clear();
}

const std::string& XMLDocument::lineBreak(int level) const {
    while (lineBreaks_.size() <= std::size_t(level))
        lineBreaks_.push_back(lineBreaks_.empty() ? std::string("\n") : lineBreaks_.back() + indent_);
    return lineBreaks_[std::size_t(level)];
}

QString XMLDocument::TargetNamespace() const {
    return QString::fromStdString(namespace_);
}

void XMLDocument::SetTargetNamespace(const QString& uri) {
    namespace_ = uri.toStdString();
}

detail::CollectionCursor& XMLDocument::cursor(pugi::xml_node collection) const {
    CursorSlot* oldest = &cursors_.front();
    for (CursorSlot& slot : cursors_) {
        if (slot.collection == collection.internal_object()) {
            slot.lastUse = ++cursorUses_;
            return slot.cursor;
        }
        if (slot.lastUse < oldest->lastUse) oldest = &slot;
    }
    *oldest = CursorSlot{collection.internal_object(), ++cursorUses_, {}};
    return oldest->cursor;
}

detail::ChildIndex* XMLDocument::childIndex(pugi::xml_node element, int level) const {
    if (level < 0 || level > kMaxElementDepth) return nullptr;
    if (childIndexes_.size() <= std::size_t(level)) childIndexes_.resize(std::size_t(level) + 1);
    detail::ChildIndex& index = childIndexes_[std::size_t(level)];
    if (index.parent == element.internal_object()) return &index;
    index.parent = nullptr;
    index.children.clear();
    index.names = 0;
    index.next = 0;
    const char* parentColon = std::strchr(element.name(), ':');
    const std::string_view prefix(element.name(),
                                  parentColon ? std::size_t(parentColon - element.name()) : 0);
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const char* name = child.name();
        const char* colon = std::strchr(name, ':');
        const bool plain = !child.first_attribute() &&
                           std::string_view(name, colon ? std::size_t(colon - name) : 0) == prefix;
        if (!index.add(colon ? colon + 1 : name, child, plain)) return nullptr;
    }
    index.parent = element.internal_object();
    return &index;
}

void XMLDocument::placed(pugi::xml_node parent, pugi::xml_node element, bool appended) const {
    for (detail::ChildIndex& index : childIndexes_) {
        if (index.parent != parent.internal_object()) continue;
        const char* colon = std::strchr(element.name(), ':');
        if (!appended || !index.add(colon ? colon + 1 : element.name(), element, true))
            index.parent = nullptr;
    }
}

void XMLDocument::forgetPositions() const {
    cursors_.fill({});
    for (detail::ChildIndex& index : childIndexes_)
        index.parent = nullptr;
}

detail::Written XMLDocument::written(pugi::xml_node element) const {
    if (save_)
        for (const detail::StreamSave::Open& open : save_->open)
            if (open.element == element) return open.written;
    return {};
}

void XMLDocument::BeginSave(const QString& fileName) {
    auto save = std::make_unique<detail::StreamSave>(fileName); // throws before anything here changes
    save_ = std::move(save);
}

void XMLDocument::WriteThrough(pugi::xml_node node) {
    if (!save_) throw Error(QStringLiteral("No save in progress"));
    if (!tree_ || node.root() != *tree_) throw Error(QStringLiteral("The node is not in the document"));
    detail::StreamSave& save = *save_;
    std::vector<pugi::xml_node> ancestors; // the elements above `node`, from the document element down
    for (pugi::xml_node at = node.parent(); at.type() == pugi::node_element; at = at.parent())
        ancestors.push_back(at);
    std::reverse(ancestors.begin(), ancestors.end());
    std::size_t common = 0;
    while (common < save.open.size() && common < ancestors.size() &&
           save.open[common].element == ancestors[common])
        ++common;
    while (save.open.size() > common)
        save.leave();
    for (std::size_t i = common; i < ancestors.size(); ++i)
        save.enter(ancestors[i]);
    save.writeBefore(node.parent(), node.next_sibling());
    forgetPositions();
    requireWritten(*save.file, save.writer);
}

void XMLDocument::EndSave() {
    if (!save_) throw Error(QStringLiteral("No save in progress"));
    requireActive(tree_);
    detail::StreamSave& save = *save_;
    while (!save.open.empty())
        save.leave();
    save.writeBefore(*tree_, {});
    const std::unique_ptr<detail::StreamSave> done = std::move(save_);
    Clear();
    commitSaveFile(*done->file, done->writer);
}

void XMLDocument::LoadFromFile(const QString& fileName) {
    LoadFromFile(fileName, {});
}

void XMLDocument::LoadFromFile(const QString& fileName, const std::function<void()>& alongside) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    const auto tooLarge = [&] {
        throw Error(QStringLiteral("File \"%1\" is larger than the limit of %2 bytes for an input file")
                        .arg(fileName)
                        .arg(maxInputSize_));
    };
    QByteArray bytes;
    const bool regular = QFileInfo(file).isFile();
    if (regular) {
        if (file.size() > maxInputSize_) tooLarge();
        bytes = file.readAll();
    } else {
        // A device or a pipe: read in pieces up to the limit. Only UTF-16 and UTF-32 text holds NUL bytes,
        // and those start with a byte-order mark here; any other stream with a NUL byte (/dev/zero,
        // /dev/urandom) is no document, so reading stops at once and the parser names the fault.
        constexpr qint64 kPiece = 1 << 20;
        for (;;) {
            const QByteArray piece = file.read(kPiece);
            if (piece.isEmpty()) break;
            if (bytes.size() + piece.size() > maxInputSize_) tooLarge();
            bytes += piece;
            const bool wide = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
                              bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4));
            if (!wide && piece.contains('\0')) break;
        }
    }
    if (bytes.size() > maxInputSize_) tooLarge(); // a regular file that grew while it was read
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
    // The text is parsed in place; a message about a malformed file reads it again, or for a device or pipe
    // (which cannot be read again) a copy kept aside.
    const QByteArray kept = regular ? QByteArray() : bytes;
    load(
        std::move(bytes),
        [&] {
            if (!regular) return kept;
            QFile again(fileName);
            return again.open(QIODevice::ReadOnly) ? again.read(maxInputSize_) : QByteArray();
        },
        alongside);
}

void XMLDocument::LoadFromXML(const QByteArray& xml) {
    load(xml, [&] { return xml; });
}

void XMLDocument::load(QByteArray bytes, const std::function<QByteArray()>& original,
                       const std::function<void()>& alongside) {
    // Throws before anything changes.
    detail::Parsed parsed = detail::parseXml(std::move(bytes), original, bool(alongside));
    if (!parsed.checking.valid()) {
        Clear();
        tree_ = std::move(parsed.tree);
        text_ = std::move(parsed.text);
        if (alongside) alongside();
        return;
    }
    // The last checks go on while `alongside` reads the new tree; the old one waits aside until they pass.
    std::unique_ptr<pugi::xml_document> oldTree = std::exchange(tree_, std::move(parsed.tree));
    QByteArray oldText = std::exchange(text_, std::move(parsed.text));
    forgetPositions();
    std::exception_ptr failed;
    try {
        alongside();
    } catch (...) {
        failed = std::current_exception();
    }
    try {
        parsed.checking.get();
    } catch (...) {
        forgetPositions();
        tree_ = std::move(oldTree);
        text_ = std::move(oldText);
        throw;
    }
    save_.reset(); // as a load abandons a save in progress
    if (failed) std::rethrow_exception(failed);
}

void XMLDocument::SaveToFile(const QString& fileName) const {
    const pugi::xml_document& tree = requireActive(tree_);
    const std::unique_ptr<QSaveFile> file = openSaveFile(fileName);
    DeviceWriter writer(*file);
    writeTree(tree, writer);
    commitSaveFile(*file, writer);
}

QByteArray XMLDocument::SaveToXML() const {
    const pugi::xml_document& tree = requireActive(tree_);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    DeviceWriter writer(buffer);
    writeTree(tree, writer);
    return bytes;
}

QString XMLDocument::Encoding() const {
    if (!tree_) return {};
    return QString::fromUtf8(declarationOf(*tree_).attribute("encoding").value());
}

void XMLDocument::SetEncoding(const QString& encoding) {
    pugi::xml_document& doc = tree();
    pugi::xml_node declaration = declarationOf(doc);
    std::string version = "1.0";
    std::optional<std::string> standalone;
    if (declaration) {
        if (auto attribute = declaration.attribute("version")) version = attribute.value();
        if (auto attribute = declaration.attribute("standalone")) standalone = attribute.value();
        while (declaration.first_attribute())
            declaration.remove_attribute(declaration.first_attribute());
    } else {
        declaration = doc.prepend_child(pugi::node_declaration);
    }
    declaration.append_attribute("version").set_value(version.c_str());
    declaration.append_attribute("encoding").set_value(encoding.toStdString().c_str());
    if (standalone) declaration.append_attribute("standalone").set_value(standalone->c_str());
}

pugi::xml_node XMLDocument::DocumentElement() const {
    if (!tree_) return {};
    pugi::xml_node last;
    for (pugi::xml_node node : tree_->children())
        if (node.type() == pugi::node_element) last = node;
    return last;
}

} // namespace vantrel::exchange
