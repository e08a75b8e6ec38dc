#include "exchange/XMLDocument.h"

#include "Error.h"
#include "exchange/XMLParser.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <optional>

namespace vantrel::exchange {
namespace {

// Streams pugixml's output to a device and remembers whether every write succeeded.
class DeviceWriter : public pugi::xml_writer {
public:
    explicit DeviceWriter(QIODevice& device) : device_(device) {}
    void write(const void* data, size_t size) override {
        if (ok_ && device_.write(static_cast<const char*>(data), qint64(size)) != qint64(size)) ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    QIODevice& device_;
    bool ok_ = true;
};

// Every node is written raw (the tree holds its own formatting text); the top-level nodes, which cannot
// carry formatting text in the tree, each end with a line feed.
void writeTree(const pugi::xml_document& tree, pugi::xml_writer& writer) {
    for (pugi::xml_node node : tree.children()) {
        node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        writer.write("\n", 1);
    }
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
    std::swap(options_, other.options_);
    std::swap(indent_, other.indent_);
    std::swap(namespace_, other.namespace_);
    std::swap(lineBreaks_, other.lineBreaks_);
    std::swap(cursors_, other.cursors_);
    std::swap(cursorUses_, other.cursorUses_);
}

void XMLDocument::Clear() {
    forgetCursors();
    tree_.reset();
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

void XMLDocument::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
    LoadFromXML(bytes);
}

void XMLDocument::LoadFromXML(const QByteArray& xml) {
    auto parsed = detail::parseXml(xml); // throws before anything here changes
    forgetCursors();
    tree_ = std::move(parsed);
}

void XMLDocument::SaveToFile(const QString& fileName) const {
    const pugi::xml_document& tree = requireActive(tree_);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, file.errorString()));
    DeviceWriter writer(file);
    writeTree(tree, writer);
    if (!writer.ok()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, reason));
    }
    if (!file.commit())
        throw Error(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, file.errorString()));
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
