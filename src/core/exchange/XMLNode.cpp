/*
 * Implements the element and collection views over the pugixml tree of an XMLDocument. Namespaces
 * are resolved by walking xmlns attributes from an element up through its ancestors. Typed values
 * are read from and written to an element's single text child. A named child is found through the
 * document's per-level ChildIndex, or by a sibling scan where no index is kept, and is created
 * when missing if doNodeAutoCreate is set. New elements are placed with indentation text, and
 * every placement is reported back through placed(). Collections locate items and child positions
 * through the document's cursors, and add what a save in progress has already written to their
 * counts and indexes.
 */
#include "exchange/XMLNode.h"

#include "Error.h"
#include "ValueForms.h"

#include <QStringEncoder>

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace vantrel::exchange {
namespace {

// An unprefixed name gives an empty view, and so does a name that starts with a colon: "a:b" gives
// "a", "b" gives "".
std::string_view prefixOf(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(name, std::size_t(colon - name)) : std::string_view();
}

// Points into `name` itself, just past the first colon, so the result lives as long as the name:
// "a:b" gives "b".
const char* localNameOf(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// The namespace declared for `prefix` on `element` itself, if any.
std::optional<std::string_view> declaredOn(pugi::xml_node element, std::string_view prefix) {
    // An empty prefix matches only the default declaration "xmlns"; any other prefix matches
    // "xmlns:" followed by exactly that prefix, substr(6) skipping the six characters of "xmlns:".
    for (pugi::xml_attribute attribute : element.attributes()) {
        const std::string_view name = attribute.name();
        if (prefix.empty() ? name == "xmlns" : (name.starts_with("xmlns:") && name.substr(6) == prefix))
            return std::string_view(attribute.value());
    }
    return std::nullopt;
}

// The namespace `prefix` stands for at `element`; "" for no namespace, nullopt for an unbound prefix.
std::optional<std::string_view> resolve(pugi::xml_node element, std::string_view prefix) {
    // The "xml" prefix is bound by the XML standard and needs no declaration.
    if (prefix == "xml") return std::string_view("http://www.w3.org/XML/1998/namespace");
    // Walks up from the element itself and stops at the document node, so the nearest declaration
    // wins.
    for (pugi::xml_node at = element; at.type() == pugi::node_element; at = at.parent())
        if (auto uri = declaredOn(at, prefix)) return uri;
    // With no default declaration anywhere above, unprefixed names are in no namespace (""), while
    // an undeclared non-empty prefix stays unbound (nullopt).
    if (prefix.empty()) return std::string_view();
    return std::nullopt;
}

} // namespace

namespace detail {

std::string_view localName(const char* qualifiedName) {
    return localNameOf(qualifiedName);
}

std::optional<std::string_view> namespaceOfPrefix(pugi::xml_node element, std::string_view prefix) {
    return resolve(element, prefix);
}

// Matches either the whole qualified name or the part after its first colon: "p:Item" matches
// "Item" and "p:Item", but "Item" does not match "p:Item".
bool nameMatches(const char* elementName, const char* name) {
    if (std::strcmp(elementName, name) == 0) return true;
    const char* colon = std::strchr(elementName, ':');
    return colon && std::strcmp(colon + 1, name) == 0;
}

// nullopt when the element's own prefix is unbound.
std::optional<std::string_view> namespaceOf(pugi::xml_node element) {
    return resolve(element, prefixOf(element.name()));
}

QString namespaceText(std::string_view uri) {
    if (uri.empty()) return QStringLiteral("in no namespace");
    return QStringLiteral("in namespace \"%1\"").arg(QString::fromUtf8(uri));
}

// Builds the path from the outermost element down. A step is numbered only when several siblings
// share its qualified name, counting only those: the third of four "Item" siblings under "Root"
// gives "Root/Item[3]".
QString pathOf(pugi::xml_node element) {
    QString path;
    for (pugi::xml_node at = element; at.type() == pugi::node_element; at = at.parent()) {
        int position = 0, count = 0;
        for (pugi::xml_node sibling = at.parent().first_child(); sibling; sibling = sibling.next_sibling()) {
            if (sibling.type() != pugi::node_element || std::strcmp(sibling.name(), at.name()) != 0) continue;
            ++count;
            if (sibling == at) position = count;
        }
        QString step = QString::fromUtf8(at.name());
        if (count > 1) step += u'[' + QString::number(position) + u']';
        path = path.isEmpty() ? step : step + u'/' + path;
    }
    return path;
}

} // namespace detail

namespace {

QString listIndexError(int index) {
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}

// Algorithm of reading text: no child gives "" and an empty text node; one text or CDATA child gives its
// value; anything else is an error.
[[noreturn]] void notSingleText(pugi::xml_node element) {
    throw Error(QStringLiteral("Element \"%1\" does not contain a single text node")
                    .arg(QString::fromUtf8(element.name())));
}

// CDATA counts as text just as plain character data does.
bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The writing side of textOf: an element with no child is given an empty text node, so that a
// value can be set. value() comes through here too, so reading an empty element also gives it that
// node.
pugi::xml_node textNodeOf(pugi::xml_node element) {
    pugi::xml_node child = element.first_child();
    if (!child) return element.append_child(pugi::node_pcdata);
    if (!child.next_sibling() && isText(child)) return child;
    notSingleText(element);
}

int toInteger(std::string_view text) {
    if (const auto number = forms::readInteger(text)) return *number;
    forms::throwFault(forms::Fault::NotInteger, QString::fromUtf8(text));
}

double toReal(std::string_view text) {
    if (const auto number = forms::readReal(text)) return *number;
    forms::throwFault(forms::Fault::NotNumber, QString::fromUtf8(text));
}

// "true" or "false" in any letter case, or a number: zero is false, any other number true.
bool toBoolean(std::string_view text) {
    if (const auto value = forms::readBoolean(text)) return *value;
    forms::throwFault(forms::Fault::NotBoolean, QString::fromUtf8(text));
}

// The UTF-8 of `text`, in a buffer that the next call reuses: writing a field converts it once and
// allocates nothing (pugixml copies the bytes into its own tree).
std::string_view utf8Of(const QString& text) {
    // thread_local, so each thread has its own buffer and encoder; the view stays valid only until
    // the next call on the same thread. Stateless keeps each conversion independent of the one
    // before.
    thread_local std::string buffer;
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // requiredSpace is an upper bound; the returned end trims the view to the bytes actually
    // written.
    buffer.resize(std::size_t(encoder.requiredSpace(text.size())));
    const char* end = encoder.appendToBuffer(buffer.data(), text);
    return std::string_view(buffer.data(), std::size_t(end - buffer.data()));
}

// The shortest decimal text that reads back to the same double, '.' as separator, no exponent.
std::string realText(double value) {
    // std::to_chars without a precision gives the shortest text that round-trips. In fixed form
    // the largest double needs 309 integer digits and the smallest subnormal about 326 characters,
    // so 400 covers every value; 0.1 gives "0.1" and 1e20 gives "100000000000000000000".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

} // namespace

namespace detail {

// When the child has no attributes and shares the parent's prefix, both resolve in the same scope,
// so the answer is known without walking (parent "a:Root", child "a:Item"). Otherwise both are
// resolved; an unbound child prefix gives false.
bool inNamespaceOf(pugi::xml_node parent, pugi::xml_node child) {
    const std::string_view childPrefix = prefixOf(child.name());
    // The usual case: same prefix and no declaration of its own, so the same scope decides both.
    if (!child.first_attribute() && childPrefix == prefixOf(parent.name())) return true;
    const auto childNamespace = resolve(child, childPrefix);
    return childNamespace && childNamespace == namespaceOf(parent);
}

// Namespace declarations, and attributes whose prefix resolves to the XML Schema instance
// namespace (such as xsi:nil with xsi bound to it), count as machinery. An unbound prefix resolves
// to nullopt and so never matches.
bool isMachinery(pugi::xml_node element, pugi::xml_attribute attribute) {
    const std::string_view name = attribute.name();
    if (name == "xmlns" || name.starts_with("xmlns:")) return true;
    const auto colon = name.find(':');
    return colon != std::string_view::npos &&
           namespaceOfPrefix(element, name.substr(0, colon)) == "http://www.w3.org/2001/XMLSchema-instance";
}

// An unbound prefix is reported as "in no namespace" through value_or.
void wrongNamespace(pugi::xml_node parent, pugi::xml_node child) {
    const auto expected = namespaceOf(parent).value_or(std::string_view());
    const auto found = namespaceOf(child).value_or(std::string_view());
    throw Error(QStringLiteral("Element %1 is %2; expected %3")
                    .arg(pathOf(child), namespaceText(found), namespaceText(expected)));
}

void notFound(std::string_view name) {
    throw Error(QStringLiteral("Node \"%1\" not found").arg(QString::fromUtf8(name)));
}

// The read-only counterpart of textNodeOf: an empty element reads as "" and the tree is left
// unchanged. The view points into the tree's storage.
std::string_view textOf(pugi::xml_node element) {
    const pugi::xml_node child = element.first_child();
    if (!child) return "";
    if (!child.next_sibling() && isText(child)) return child.value();
    notSingleText(element);
}

// The kind is chosen at compile time; every kind other than Text, Integer and Boolean is read as a
// real.
template <ValueKind K> typename ValueTraits<K>::Type valueOf(std::string_view text) {
    if constexpr (K == ValueKind::Text)
        return QString::fromUtf8(text);
    else if constexpr (K == ValueKind::Integer)
        return toInteger(text);
    else if constexpr (K == ValueKind::Boolean)
        return toBoolean(text);
    else
        return toReal(text);
}

// Explicit instantiations for the four kinds, so that the template's definition can stay in this
// file.
template QString valueOf<ValueKind::Text>(std::string_view);
template int valueOf<ValueKind::Integer>(std::string_view);
template bool valueOf<ValueKind::Boolean>(std::string_view);
template double valueOf<ValueKind::Real>(std::string_view);

} // namespace detail

// --- element node ---------------------------------------------------------------------------------------

bool TXMLNode::inMyNamespace(pugi::xml_node child) const {
    return detail::inNamespaceOf(node_, child);
}

// A new child takes this element's prefix so that it lands in the same namespace: node "a:Root"
// with name "Item" gives "a:Item".
std::string TXMLNode::qualified(const char* name) const {
    const std::string_view prefix = prefixOf(node_.name());
    if (prefix.empty()) return name;
    return std::string(prefix) + ':' + name;
}

void TXMLNode::wrongNamespace(pugi::xml_node child) const {
    detail::wrongNamespace(node_, child);
}

// The first child with a matching local name decides: a wrong namespace throws rather than moving
// on to a later sibling. Indexed children marked plain skip the namespace check.
pugi::xml_node TXMLNode::childElement(const char* name) const {
    if (detail::ChildIndex* index = doc_->childIndex(node_, level_)) {
        if (const detail::ChildIndex::Child* found = index->find(name)) {
            if (!found->plain && !inMyNamespace(found->element)) wrongNamespace(found->element);
            return found->element;
        }
    } else {
        // Sibling scan, used where childIndex keeps no index: beyond kMaxElementDepth, or a parent
        // with more than kMaxChildren distinct names.
        for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || std::strcmp(localNameOf(child.name()), name) != 0)
                continue;
            if (!inMyNamespace(child)) wrongNamespace(child);
            return child;
        }
    }
    // A missing child throws "not found" unless doNodeAutoCreate is set; otherwise it is appended.
    if (!doc_->options().testFlag(XMLDocument::doNodeAutoCreate)) detail::notFound(name);
    if (prefixOf(node_.name()).empty()) return placeElement(name, Placement::Append); // no name to build
    return placeElement(qualified(name).c_str(), Placement::Append);
}

// With indentation at level L, each element is preceded by an indent unit and followed by a line
// break, so that its parent's end tag lands back at L. Appending to an empty parent gives "\n"+L
// units, one unit, the element, then "\n"+L units. A second append adds one unit after that
// trailing break, so both elements sit at L+1.
pugi::xml_node TXMLNode::placeElement(const char* name, Placement how, pugi::xml_node before) const {
    pugi::xml_node parent = node_; // the handle is const, the tree is not
    const bool indent = doc_->options().testFlag(XMLDocument::doNodeAutoIndent);
    if (indent && !parent.first_child()) {
        const std::string& opening = doc_->lineBreak(level_);
        parent.append_child(pugi::node_pcdata).set_value(opening.data(), opening.size());
        // On an empty parent the new element goes before the opening text just added, so that text
        // then follows it.
        if (how == Placement::Insert) before = parent.first_child();
    }
    if (indent && how == Placement::Append)
        parent.append_child(pugi::node_pcdata)
            .set_value(doc_->indentUnit().data(), doc_->indentUnit().size());
    pugi::xml_node element = (how == Placement::Insert && before) ? parent.insert_child_before(name, before)
                                                                  : parent.append_child(name);
    // A null next sibling has type node_null, so an element appended last always gets its closing
    // break. When inserting before an element, the new one is followed by "\n"+(L+1) units, which
    // indents the element it was inserted before.
    if (indent && element.next_sibling().type() != pugi::node_pcdata) {
        const std::string& closing = doc_->lineBreak(level_ + (how == Placement::Insert ? 1 : 0));
        parent.insert_child_after(pugi::node_pcdata, element).set_value(closing.data(), closing.size());
    }
    // Keeps the document's child indexes true: an appended element is noted, an inserted one drops
    // its parent's index.
    doc_->placed(parent, element, how == Placement::Append);
    return element;
}

// Goes through childElement, so a missing child may be created even for a read.
template <ValueKind K> typename ValueTraits<K>::Type TXMLNode::value(const char* name) const {
    return detail::valueOf<K>(textNodeOf(childElement(name)).value());
}

template <ValueKind K> void TXMLNode::setValue(const char* name, typename ValueTraits<K>::Param v) const {
    pugi::xml_node text = textNodeOf(childElement(name));
    if constexpr (K == ValueKind::Text) {
        // The view lives only until the next utf8Of call on this thread; set_value copies the
        // bytes before then.
        const std::string_view utf8 = utf8Of(v);
        if (text.type() == pugi::node_cdata && utf8.find("]]>") != std::string_view::npos) {
            // A CDATA section cannot hold "]]>": the value goes into a plain text node, so that it reads
            // back as written from a saved file.
            pugi::xml_node element = text.parent();
            const pugi::xml_node cdata = text;
            // The new text node takes the CDATA's place before the CDATA is removed, so the order
            // of siblings is kept.
            text = element.insert_child_before(pugi::node_pcdata, cdata);
            element.remove_child(cdata);
        }
        text.set_value(utf8.data(), utf8.size());
    } else if constexpr (K == ValueKind::Integer) {
        text.set_value(std::to_string(v).c_str());
    } else if constexpr (K == ValueKind::Boolean) {
        text.set_value(forms::writeBoolean(v).data());
    } else {
        text.set_value(realText(v).c_str());
    }
}

template QString TXMLNode::value<ValueKind::Text>(const char*) const;
template int TXMLNode::value<ValueKind::Integer>(const char*) const;
template bool TXMLNode::value<ValueKind::Boolean>(const char*) const;
template double TXMLNode::value<ValueKind::Real>(const char*) const;
template void TXMLNode::setValue<ValueKind::Text>(const char*, const QString&) const;
template void TXMLNode::setValue<ValueKind::Integer>(const char*, int) const;
template void TXMLNode::setValue<ValueKind::Boolean>(const char*, bool) const;
template void TXMLNode::setValue<ValueKind::Real>(const char*, double) const;

// --- collection node ------------------------------------------------------------------------------------

bool TXMLNodeCollection::isItem(pugi::xml_node node) const {
    // An element counts as an item when its name is the item tag, qualified or local, and it is in
    // the collection's namespace.
    if (node.type() != pugi::node_element) return false;
    const Name name = itemName(node.name());
    return name != Name::Other && inItemNamespace(node, name);
}

// An unprefixed item without attributes declares no namespace, so it shares its collection's.
bool TXMLNodeCollection::inItemNamespace(pugi::xml_node item, Name name) const {
    return (name == Name::Plain && !item.first_attribute()) || inMyNamespace(item);
}

// For itemTag_ "Item": "Item" under "Items" is Plain; "Item" under "a:Items" is Prefixed and needs
// the full namespace check; "b:Item" is Prefixed; "Items" is Other.
TXMLNodeCollection::Name TXMLNodeCollection::itemName(const char* name) const {
    if (std::strcmp(name, itemTag_) == 0) {
        // Unprefixed, like its collection: the same scope decides both namespaces unless it declares one.
        if (!std::strchr(node_.name(), ':')) return Name::Plain;
        return Name::Prefixed;
    }
    return std::strcmp(localNameOf(name), itemTag_) == 0 ? Name::Prefixed : Name::Other;
}

// Items and positions count what a save in progress has written of the collection; the cursors count
// only the children still in the tree.
int TXMLNodeCollection::Count() const {
    // Adds every element child that a save in progress has written of this collection.
    return presentCount() + doc_->written(node_).elements;
}

// Cached in the cursor; -1 means unknown and triggers a fresh count. An evicted or forgotten
// cursor comes back with -1. An item-named child in the wrong namespace throws instead of being
// skipped.
int TXMLNodeCollection::presentCount() const {
    detail::CollectionCursor& cursor = doc_->cursor(node_);
    if (cursor.count < 0) {
        cursor.count = 0;
        for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            const Name name = itemName(child.name());
            if (name == Name::Other) continue;
            if (!inItemNamespace(child, name)) wrongNamespace(child);
            ++cursor.count;
        }
    }
    return cursor.count;
}

pugi::xml_node TXMLNodeCollection::itemAt(int itemIndex) const {
    // Items already written are gone from the tree: with 3 written, index 5 is the third item
    // still present. A negative result means the item was written, and it is reported as out of
    // bounds.
    const int index = itemIndex - doc_->written(node_).elements;
    if (index < 0) throw Error(listIndexError(itemIndex));
    detail::CollectionCursor& cursor = doc_->cursor(node_);
    // Walk from the remembered item when that is nearer than the first child.
    int at = -1;
    pugi::xml_node item;
    // Starts from the remembered item when it lies at or before the target, or when stepping back
    // from it is shorter than walking from the start. Cursor at 10: target 7 steps back 3; target
    // 2 walks from the first child.
    if (cursor.item >= 0 && (cursor.item <= index || cursor.item - index < index)) {
        at = cursor.item;
        item = cursor.itemNode;
    }
    for (; at > index; --at) {
        item = item.previous_sibling();
        while (!isItem(item))
            item = item.previous_sibling(); // an earlier item exists: at > index >= 0
    }
    // from at = -1 the walk begins at the first child; running off the end means there are fewer
    // items than asked for.
    while (at < index) {
        item = item ? item.next_sibling() : node_.first_child();
        while (item && !isItem(item))
            item = item.next_sibling();
        if (!item) throw Error(listIndexError(itemIndex));
        ++at;
    }
    cursor.item = at;
    cursor.itemNode = item;
    return item;
}

// `position` counts every child node, text included. Asking for one past the last child sets
// atEnd, so an insert there appends; anything further throws. With 4 children, 4 is atEnd and 5
// throws. The cursor is not moved at the end.
pugi::xml_node TXMLNodeCollection::childAt(int position, bool& atEnd) const {
    detail::CollectionCursor& cursor = doc_->cursor(node_);
    int at = -1;
    pugi::xml_node child;
    if (cursor.position >= 0 && (cursor.position <= position || cursor.position - position < position)) {
        at = cursor.position;
        child = cursor.positionNode;
    }
    for (; at > position; --at)
        child = child.previous_sibling();
    for (; at < position; ++at) {
        pugi::xml_node next = child ? child.next_sibling() : node_.first_child();
        if (!next) break;
        child = next;
    }
    atEnd = at < position;
    // The error names the position as the caller counted it, written nodes included.
    if (atEnd && at + 1 < position) throw Error(listIndexError(position + doc_->written(node_).nodes));
    if (!atEnd) {
        cursor.position = at;
        cursor.positionNode = child;
    }
    return atEnd ? pugi::xml_node() : child;
}

pugi::xml_node TXMLNodeCollection::addItem() const {
    // The count is raised only when it is already known; an unknown count stays -1 and is
    // recounted on demand.
    const int count = doc_->cursor(node_).count;
    pugi::xml_node item = placeElement(qualified(itemTag_).c_str(), Placement::Append);
    // Appending moves no earlier node, so the remembered positions stay true.
    if (count >= 0) doc_->cursor(node_).count = count + 1;
    return item;
}

pugi::xml_node TXMLNodeCollection::insertItem(int childPosition) const {
    // Positions count written nodes too; a negative result falls within the part already written
    // and is refused.
    const int position = childPosition - doc_->written(node_).nodes;
    if (position < 0) throw Error(listIndexError(childPosition));
    bool atEnd = false;
    const pugi::xml_node before = node_.first_child() ? childAt(position, atEnd) : pugi::xml_node();
    // An empty collection takes an insert only at position 0.
    if (!node_.first_child() && position > 0) throw Error(listIndexError(childPosition));
    pugi::xml_node item = placeElement(qualified(itemTag_).c_str(), Placement::Insert, before);

    // The new item is now at `position`; its item index follows from the item before it, when that is the
    // remembered one (always so when items are appended in order).
    detail::CollectionCursor& cursor = doc_->cursor(node_);
    // Any formatting text is placed after the new element, so it sits exactly at `position`.
    cursor.position = position;
    cursor.positionNode = item;
    if (cursor.count >= 0) ++cursor.count;
    pugi::xml_node previous = item.previous_sibling();
    while (previous && !isItem(previous))
        previous = previous.previous_sibling();
    // With no earlier item the new one is item 0. If the item before it is the remembered one at
    // k, the new one is k+1; otherwise its index is unknown.
    if (!previous) {
        cursor.item = 0;
        cursor.itemNode = item;
    } else if (cursor.item >= 0 && previous == cursor.itemNode) {
        cursor.item += 1;
        cursor.itemNode = item;
    } else {
        cursor.item = -1;
    }
    return item;
}

void TXMLNodeCollection::removeItem(pugi::xml_node item) const {
    // Copied out of node_ because the method is const while the tree is not.
    pugi::xml_node(node_).remove_child(item);
    // The removed subtree may hold collections of its own: forget every cursor.
    doc_->forgetPositions();
}

void TXMLNodeCollection::Delete(int index) const {
    // `index` counts written items too; itemAt refuses those already written.
    removeItem(itemAt(index));
}

int TXMLNodeCollection::Remove(const TXMLNode& item) const {
    // The returned index counts written items as well; -1 when `item` is not an item of this
    // collection.
    int index = doc_->written(node_).elements;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
        if (!isItem(child)) continue;
        if (child == item.DOMNode()) {
            removeItem(child);
            return index;
        }
        ++index;
    }
    return -1;
}

void TXMLNodeCollection::Clear() const {
    // Deletes the first item still in the tree again and again until only the written ones are
    // counted.
    const int written = doc_->written(node_).elements; // those stay in the file
    while (Count() > written)
        Delete(written);
}

} // namespace vantrel::exchange
