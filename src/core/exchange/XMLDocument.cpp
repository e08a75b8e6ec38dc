#include "exchange/XMLDocument.h"

#include "Error.h"
#include "exchange/XMLParser.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <optional>

namespace vantrel::exchange {
namespace {

// Streams pugixml's output to a device and remembers whether every write succeeded, and the operating
// system's error code of the first that did not (Qt reports a failed write as "Unknown error").
class DeviceWriter : public pugi::xml_writer {
public:
    explicit DeviceWriter(QIODevice& device) : device_(device) {}
    void write(const void* data, size_t size) override {
        if (!ok_) return;
        errno = 0;
        if (device_.write(static_cast<const char*>(data), qint64(size)) != qint64(size)) {
            ok_ = false;
            error_ = errno;
        }
    }
    bool ok() const { return ok_; }
    int error() const { return error_; }

private:
    QIODevice& device_;
    bool ok_ = true;
    int error_ = 0;
};

// Why a file operation failed: the operating system's reason when it left one, else Qt's.
QString failureReason(const QFileDevice& file, int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
}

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
    const auto tooLarge = [&] {
        throw Error(QStringLiteral("File \"%1\" is larger than the limit of %2 bytes for an input file")
                        .arg(fileName)
                        .arg(maxInputSize_));
    };
    QByteArray bytes;
    if (QFileInfo(file).isFile()) {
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
    LoadFromXML(bytes);
}

void XMLDocument::LoadFromXML(const QByteArray& xml) {
    auto parsed = detail::parseXml(xml); // throws before anything here changes
    forgetCursors();
    tree_ = std::move(parsed);
}

void XMLDocument::SaveToFile(const QString& fileName) const {
    const pugi::xml_document& tree = requireActive(tree_);
    const auto fail = [&](const QString& reason) {
        throw Error(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, reason));
    };
    // A device, a pipe or a folder of that name is never replaced by a regular file.
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile()) fail(QStringLiteral("it exists and is not a regular file"));
    QSaveFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) fail(failureReason(file, errno));
    DeviceWriter writer(file);
    writeTree(tree, writer);
    if (!writer.ok()) {
        const QString reason = failureReason(file, writer.error());
        file.cancelWriting();
        fail(reason);
    }
    errno = 0;
    if (!file.commit()) fail(failureReason(file, errno));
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
