#pragma once
// The two base views of the exchange document: an element node (TXMLNode), whose children are named,
// mostly single elements, and a collection node (TXMLNodeCollection), whose children are repeated items
// with one tag. The node kinds of the format (ECDataExchangev20.h) derive from them and only declare their
// children; the rules live here, once: finding a child by name and namespace, creating a missing child on
// read as on write, reading and writing text, the four value kinds, and automatic indentation.
//
// Views are cheap value handles: the document, one element, and the element's level (0 for the root).
// They hold no values; two views of one element see the same content. A view must not outlive the
// document's tree. Accessors are const because they do not change the handle, though they change the tree.

#include "exchange/XMLDocument.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <pugixml.hpp>

namespace vantrel::exchange {

// The value kinds of simple children and the C++ types their accessors use.
enum class ValueKind { Text, Integer, Boolean, Real };

template <ValueKind K> struct ValueTraits;
template <> struct ValueTraits<ValueKind::Text> {
    using Type = QString;
    using Param = const QString&;
};
template <> struct ValueTraits<ValueKind::Integer> {
    using Type = int;
    using Param = int;
};
template <> struct ValueTraits<ValueKind::Boolean> {
    using Type = bool;
    using Param = bool;
};
template <> struct ValueTraits<ValueKind::Real> {
    using Type = double;
    using Param = double;
};

namespace detail {
// The local part of a qualified name: "Expense" of "a:Expense" and of "Expense".
std::string_view localName(const char* qualifiedName);
// The namespace `prefix` stands for at `element`: "" for no namespace, nullopt when it is not bound.
std::optional<std::string_view> namespaceOfPrefix(pugi::xml_node element, std::string_view prefix);
// Whether an attribute belongs to the document's machinery rather than its content: a namespace
// declaration, or an attribute of XML Schema instances (xsi:schemaLocation and the like).
bool isMachinery(pugi::xml_node element, pugi::xml_attribute attribute);
// Whether an element's qualified or local name is `name`.
bool nameMatches(const char* elementName, const char* name);
// The namespace of an element: "" for none, nullopt when its prefix is not bound.
std::optional<std::string_view> namespaceOf(pugi::xml_node element);
// "in namespace \"<uri>\"", or "in no namespace" for "".
QString namespaceText(std::string_view uri);
// Where an element stands: its qualified name and those of its ancestors from the root, with the position
// among same-named siblings where there are several: "ECDataExchangeXmlFormat/Expenses/Expense[2]".
QString pathOf(pugi::xml_node element);

// The rules of reading a simple child, for readers that find the child themselves (the accessors below
// apply the same ones). Whether `child` is in the namespace of its parent element `parent`:
bool inNamespaceOf(pugi::xml_node parent, pugi::xml_node child);
// Throws for `child` of `parent`, an element of the format's name found in another namespace.
[[noreturn]] void wrongNamespace(pugi::xml_node parent, pugi::xml_node child);
// Throws for a child `name` that is missing where the document creates none.
[[noreturn]] void notFound(std::string_view name);
// The text of a simple child: "" without children, the value of its one text or CDATA child, else an
// error. Changes nothing in the tree.
std::string_view textOf(pugi::xml_node element);
// A simple child's text as a value of kind K; a text that does not convert throws an error naming it.
template <ValueKind K> typename ValueTraits<K>::Type valueOf(std::string_view text);

// An element name given as the accessor's name: "Type_" names the element Type (the accessors of Type and
// Function carry an underscore that the file does not). Used as a template argument, so the name has
// static storage.
template <std::size_t N> struct TagName {
    char text[N]{};
    consteval TagName(const char (&accessor)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = accessor[i];
        if (N >= 2 && text[N - 2] == '_') text[N - 2] = '\0';
    }
};
} // namespace detail

class TXMLNode {
public:
    TXMLNode() = default;
    // A view over `node`, an element of `doc`'s tree at `level` (0 for the root).
    TXMLNode(XMLDocument* doc, pugi::xml_node node, int level) : doc_(doc), node_(node), level_(level) {}

    QString NodeName() const { return QString::fromUtf8(node_.name()); } // qualified name
    pugi::xml_node DOMNode() const { return node_; }
    XMLDocument* OwnerDocument() const { return doc_; }
    int Level() const { return level_; }
    bool operator==(const TXMLNode& other) const { return node_ == other.node_; }

protected:
    // The first child element named `name` (qualified or local name) in this element's namespace,
    // created (in this element's namespace, with its prefix, after all children, indented) when missing.
    pugi::xml_node childElement(const char* name) const;

    template <class Node> Node childNode(const char* name) const {
        return Node(doc_, childElement(name), level_ + 1);
    }

    // Values of simple children by kind. Reading empty content as a number or boolean, or text that does
    // not convert, throws a conversion error that names the text.
    template <ValueKind K> typename ValueTraits<K>::Type value(const char* name) const;
    template <ValueKind K> void setValue(const char* name, typename ValueTraits<K>::Param v) const;

    // Accessor helpers for the generated Get_/Set_ functions: the element name is a template argument.
    template <ValueKind K, detail::TagName Tag> typename ValueTraits<K>::Type get() const {
        return value<K>(Tag.text);
    }
    template <ValueKind K, detail::TagName Tag> void set(typename ValueTraits<K>::Param v) const {
        setValue<K>(Tag.text, v);
    }
    template <class Node, detail::TagName Tag> Node getNode() const { return childNode<Node>(Tag.text); }

    // How a new element is placed among this element's children, which decides its formatting.
    enum class Placement { Append, Insert };
    // Places a new element `name` (qualified) with automatic indentation. Append puts it after all child
    // nodes; Insert puts it before `before` (after all when null) or, when this element has no children
    // yet, before the line break that indentation first gives it.
    pugi::xml_node placeElement(const char* name, Placement how, pugi::xml_node before = {}) const;
    // `name` with this element's prefix, if it has one.
    std::string qualified(const char* name) const;
    // Whether `child`, a child element of this element, is in this element's namespace.
    bool inMyNamespace(pugi::xml_node child) const;
    // Throws for `child`, an element of the format's name found in another namespace: never skipped.
    [[noreturn]] void wrongNamespace(pugi::xml_node child) const;

    XMLDocument* doc_ = nullptr;
    pugi::xml_node node_;
    int level_ = 0;
};

class TXMLNodeCollection : public TXMLNode {
public:
    TXMLNodeCollection() = default;
    TXMLNodeCollection(XMLDocument* doc, pugi::xml_node node, int level, const char* itemTag)
        : TXMLNode(doc, node, level), itemTag_(itemTag) {}

    const char* ItemTag() const { return itemTag_; }
    // The items: children whose local name is the item tag, in this element's namespace. Formatting text,
    // comments and other children are neither counted nor indexed.
    int Count() const;
    int GetCount() const { return Count(); }
    // The item at `index` (from 0, in document order); "List index out of bounds (%d)" outside the items.
    TXMLNode GetNode(int index) const { return TXMLNode(doc_, itemAt(index), level_ + 1); }
    void Clear() const;                     // removes the first item until none is left (none written)
    void Delete(int index) const;           // removes the item at `index`
    int Remove(const TXMLNode& item) const; // removes `item`; its former index, -1 when not an item here

protected:
    pugi::xml_node itemAt(int itemIndex) const;
    pugi::xml_node addItem() const;                     // a new item after all child nodes
    pugi::xml_node insertItem(int childPosition) const; // a new item before the child node at that position

private:
    bool isItem(pugi::xml_node node) const;
    // What an element's name says of it: no item, an item in this collection's namespace unless it declares
    // one of its own, or an item whose namespace its prefixes decide.
    enum class Name { Other, Plain, Prefixed };
    Name itemName(const char* name) const;
    bool inItemNamespace(pugi::xml_node item, Name name) const;
    int presentCount() const; // the items still in the tree
    pugi::xml_node childAt(int position, bool& atEnd) const;
    void removeItem(pugi::xml_node item) const;

    const char* itemTag_ = nullptr;
};

using IXMLNode = TXMLNode;
using IXMLNodeCollection = TXMLNodeCollection;

// What the table of a node kind declares, kept at run time so that generic code (tests, tools) can walk
// every kind and every accessor: each child's element name, accessor name, value kind or node kind, and the
// generated accessors themselves.
using Value = std::variant<QString, int, bool, double>;
struct NodeKind;
struct ChildDecl {
    const char* element;                                     // the child's tag
    const char* accessor;                                    // what follows Get_ / Set_
    ValueKind valueKind;                                     // for a simple child
    const NodeKind& (*nodeKind)();                           // for a complex child; null for a simple one
    Value (*get)(const TXMLNode& parent);                    // simple child: Get_
    void (*set)(const TXMLNode& parent, const Value& value); // simple child: Set_
    TXMLNode (*node)(const TXMLNode& parent);                // complex child: Get_
};
struct NodeKind {
    const char* name;                        // "TXMLProject"
    std::span<const ChildDecl> children;     // element kinds, in declared order
    const char* itemTag = nullptr;           // collection kinds: the item tag ...
    const NodeKind& (*itemKind)() = nullptr; // ... its node kind ...
    TXMLNode (*getItem)(const TXMLNode& collection, int index) = nullptr; // ... Get_<item tag>
    TXMLNode (*add)(const TXMLNode& collection) = nullptr;
    TXMLNode (*insert)(const TXMLNode& collection, int position) = nullptr;
};

namespace detail {
template <TagName Tag> constexpr const char* tagText() {
    return Tag.text;
}
// The same element seen as node kind View.
template <class View> View viewAs(const TXMLNode& node) {
    return View(node.OwnerDocument(), node.DOMNode(), node.Level());
}
} // namespace detail

} // namespace vantrel::exchange
