#pragma once
// The exchange document object: one XML tree that the export builds and saves and the import loads and
// reads. The typed node views (XMLNode.h, ECDataExchangev20.h) read and write this tree directly; the
// object itself keeps only the tree and the settings that shape how the views change it.
//
// A document is inactive (no tree) or active (a tree, possibly without elements). Views are handles into
// the tree: they stay valid until the tree is discarded, replaced by a load, or their element is removed.
// All failures throw vantrel::Error; a failed load or save leaves the document as it was.
//
// Threads: a document is used by one thread at a time (a worker loads or saves it, then hands it on);
// its loaded tree may be read through const access from several threads at once, as the check does.
//
// A document may also be written while it is built (BeginSave, WriteThrough, EndSave), so that a large one
// is never held whole: the part written leaves the tree, and the file gets the bytes SaveToFile would
// have written of the whole tree.

#include <QFlags>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace vantrel::exchange {

// The namespace of the Arachne data-exchange format, written on the root of every document built and
// required on the root of every document read. Users override it from a setting (window settings,
// --namespace, VANTREL_ARACHNE_NAMESPACE) through XMLDocument::SetTargetNamespace.
inline constexpr char kDefaultArachneNamespace[] = "urn:arachne:ECDataExchangeXmlFormat";

// Loading refuses trees nested deeper than this; the format itself needs about six levels.
inline constexpr int kMaxElementDepth = 64;

// Loading refuses files larger than this unless the document is given another limit (SetMaxInputSize).
inline constexpr qint64 kDefaultMaxInputSize = qint64(2) << 30; // 2 GiB

class TXMLNode;
class TXMLNodeCollection;
class TXMLECDataExchangeXmlFormat;
class XMLDocument;
TXMLECDataExchangeXmlFormat GetECDataExchangeXmlFormat(XMLDocument& doc);

namespace detail {
// Where a collection's last positional and item lookups ended, so that sequential Insert and Get_ calls
// cost constant time. Only the collection operations change a collection element's children; any removal
// forgets every cursor, since the removed subtree may hold collections of its own (and a freed element's
// address may come back as another's).
struct CollectionCursor {
    int position = -1; // index among all child nodes of positionNode
    pugi::xml_node positionNode;
    int item = -1; // index among the items of itemNode
    pugi::xml_node itemNode;
    int count = -1; // number of items, -1 when unknown
};

// The element children of one element, the first of each local name in document order, so that a view
// finds a child without searching among its siblings. Built in one pass when a view first asks that
// element for a child; the views keep it true as they place elements.
struct ChildIndex {
    static constexpr std::size_t kMaxChildren = 64; // more names: search among the siblings instead
    struct Child {
        const char* localName;
        pugi::xml_node element;
        bool plain; // no attributes and the parent's prefix: in the parent's namespace for certain
    };
    pugi::xml_node_struct* parent = nullptr; // null: no element indexed
    std::vector<Child> children;
    std::uint64_t names = 0; // a bit for each local name's first two bytes: most new names skip the scan
    std::size_t next = 0;    // where the next look-up starts: reading and writing go in document order
    const Child* find(const char* localName);
    // Notes `element`, just appended to the indexed element; false when there are too many to index.
    bool add(const char* localName, pugi::xml_node element, bool plain);
};

// What a save in progress has written of an element that is still being built.
struct Written {
    int nodes = 0;    // children written out and taken from the tree
    int elements = 0; // of which elements
};
struct StreamSave;
} // namespace detail

class XMLDocument {
public:
    // The document's options, all on by default. doAttrNull and doAutoPrefix are kept for completeness
    // and change nothing: the format has no attributes and uses no prefixes of its own.
    enum Option {
        doNodeAutoCreate = 0x01, // asking for a missing child creates it; off: "Node "X" not found"
        doNodeAutoIndent = 0x02, // formatting text is placed around elements as they are placed
        doAttrNull = 0x04,
        doAutoPrefix = 0x08,
        doNamespaceDecl = 0x10, // the root created by the model declares the target namespace
    };
    Q_DECLARE_FLAGS(Options, Option)

    XMLDocument();
    ~XMLDocument();
    XMLDocument(const XMLDocument&) = delete;
    XMLDocument& operator=(const XMLDocument&) = delete;

    // Active: there is a tree. SetActive(true) gives an inactive document an empty tree; SetActive(false)
    // and Clear discard the tree (nothing is saved).
    bool Active() const { return tree_ != nullptr; }
    void SetActive(bool active);
    void Clear();

    // The unit of automatic indentation; one tab by default.
    QString NodeIndentStr() const;
    void SetNodeIndentStr(const QString& indent);

    Options options() const { return options_; }
    void SetOptions(Options options) { options_ = options; }

    // The namespace the root must be in (kDefaultArachneNamespace unless overridden). Set it before
    // calling GetECDataExchangeXmlFormat.
    QString TargetNamespace() const;
    void SetTargetNamespace(const QString& uri);

    // Parses a file (or bytes) into a new tree and makes the document active with it. The encoding comes
    // from a byte-order mark or the XML declaration (UTF-8 when neither names one). White-space-only text
    // is dropped; comments, processing instructions and the declaration are kept; nothing is validated
    // against a schema and no DTD or external entity is ever read. A malformed file throws Error with
    // "<reason>\nLine: <n>\n<first 40 characters of that line>"; the document is then unchanged.
    // A file larger than MaxInputSize bytes is refused: a regular file before anything is read, a device or
    // pipe (whose size is not known) as soon as more has come, so memory never grows beyond the limit.
    void LoadFromFile(const QString& fileName);
    void LoadFromXML(const QByteArray& xml);
    // LoadFromFile, running `alongside` on the new tree while the last checks of its well-formedness still
    // run on other threads, when they only read it (else after them): `alongside` may only read the
    // document, from any number of threads, and what it finds counts only when the load succeeds. A
    // malformed file throws its Error after `alongside` returned, and the document is then unchanged;
    // else an exception of `alongside` comes out.
    void LoadFromFile(const QString& fileName, const std::function<void()>& alongside);

    qint64 MaxInputSize() const { return maxInputSize_; }
    void SetMaxInputSize(qint64 bytes) { maxInputSize_ = bytes; }

    // Writes the tree as it stands, formatting text included, in UTF-8, each top-level node (declaration,
    // root) followed by a line feed. SaveToFile writes a temporary file in the target's folder and
    // replaces the target only when the whole document is written. Both need an active document.
    void SaveToFile(const QString& fileName) const;
    QByteArray SaveToXML() const;

    // Exchanges the trees and settings of two documents: how work built aside on another thread is put in
    // place in one step.
    void swap(XMLDocument& other) noexcept;

    // Writing while building. BeginSave opens the file as SaveToFile does (a temporary file beside it, the
    // target replaced only at the end). WriteThrough(node) writes every node up to the end of `node` that is
    // not written yet, the start tags of its ancestors included, and takes the written nodes out of the
    // tree. EndSave writes the rest, replaces the target and leaves the document inactive. Build in
    // document order: a written node is gone (views of it are invalid; asking for it again makes a new
    // element), an ancestor's start tag is written as it stands when first reached, and a collection
    // counts its written items and keeps their positions, so that items go on being added as before.
    // Clearing or destroying the document before EndSave leaves the target as it was.
    void BeginSave(const QString& fileName);
    void WriteThrough(pugi::xml_node node);
    void EndSave();
    bool Saving() const { return save_ != nullptr; }

    // The encoding named by the XML declaration ("" without one). SetEncoding writes the declaration:
    // version kept (else "1.0"), the new encoding, standalone kept when present; an existing declaration
    // is replaced in its place, else the new one becomes the first child. Activates an inactive document.
    QString Encoding() const;
    void SetEncoding(const QString& encoding);

    // The document element, or a null node (inactive document, or a tree without elements).
    pugi::xml_node DocumentElement() const;

private:
    friend class TXMLNode;
    friend class TXMLNodeCollection;
    friend TXMLECDataExchangeXmlFormat GetECDataExchangeXmlFormat(XMLDocument& doc);

    pugi::xml_document& tree();                    // activates an inactive document
    const std::string& lineBreak(int level) const; // "\n" followed by `level` indentation units
    const std::string& indentUnit() const { return indent_; }
    const std::string& targetNamespaceUtf8() const { return namespace_; }
    // The cursor of a collection element. A few are kept, the least recently used giving way, so that the
    // export's nested loops (projects and the partners of each) keep theirs without one per collection.
    detail::CollectionCursor& cursor(pugi::xml_node collection) const;
    // The child index of `element`, a view's element at `level`; one is kept for each level, so that a walk
    // down and back up keeps the index of each element on its way. Null where none is kept.
    detail::ChildIndex* childIndex(pugi::xml_node element, int level) const;
    // Keeps the child indexes true after `element` was placed among the children of `parent`: appended
    // last, it is noted; inserted before others, it may now come first of its name, so the index of
    // `parent` is rebuilt when next asked.
    void placed(pugi::xml_node parent, pugi::xml_node element, bool appended) const;
    // Cursors and indexes hold nodes: any removal forgets them all (a freed node's address may come back).
    void forgetPositions() const;
    // What a save in progress has written of `element` (nothing when no save is in progress).
    detail::Written written(pugi::xml_node element) const;

    // Parses into a new tree in place of the old; `original` gives the bytes again for an error message.
    // `alongside`, when given, runs as LoadFromFile's.
    void load(QByteArray bytes, const std::function<QByteArray()>& original,
              const std::function<void()>& alongside = {});

    std::unique_ptr<pugi::xml_document> tree_;
    QByteArray text_; // a loaded document's text, which the tree's names and texts point into
    Options options_ =
        Options(doNodeAutoCreate | doNodeAutoIndent | doAttrNull | doAutoPrefix | doNamespaceDecl);
    std::string indent_ = "\t";
    std::string namespace_ = kDefaultArachneNamespace;
    qint64 maxInputSize_ = kDefaultMaxInputSize;
    mutable std::vector<std::string> lineBreaks_;
    struct CursorSlot {
        pugi::xml_node_struct* collection = nullptr;
        std::uint64_t lastUse = 0;
        detail::CollectionCursor cursor;
    };
    mutable std::array<CursorSlot, 8> cursors_{};
    mutable std::uint64_t cursorUses_ = 0;
    mutable std::vector<detail::ChildIndex> childIndexes_; // by level
    std::unique_ptr<detail::StreamSave> save_;
};

} // namespace vantrel::exchange

Q_DECLARE_OPERATORS_FOR_FLAGS(vantrel::exchange::XMLDocument::Options)
