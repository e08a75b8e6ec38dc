#pragma once
// Reading one item of a document: its values, each from its element and in its form by the catalogue, into
// a row of a staging table (or only through the checks storing it would pass), a failure naming the
// element. Internal to the import.

#include "Error.h"
#include "prepare/ImportElements.h"
#include "staging/StagingTable.h"

#include <span>
#include <string_view>
#include <unordered_map>

namespace vantrel::importing {

using exchange::ValueKind;

// Runs one read, naming where it happened when it fails: "Entities/Entity[3]/Id: <message>".
template <typename Fn> auto at(const Where& where, std::string_view element, Fn read) {
    try {
        return read();
    } catch (const Error& e) {
        throw Error(where.of(element) + QStringLiteral(": ") + e.message());
    }
}

// The ids of one section met so far, so that a second item with an id already used is refused.
template <typename Key> class UniqueIds {
public:
    void add(const Key& id, const Where& where) {
        const auto [first, isNew] = seen_.try_emplace(id, where.index);
        if (!isNew) {
            Where earlier = where;
            earlier.index = first->second;
            throw Error(QStringLiteral("%1/Id: the id \"%2\" is also the id of %3")
                            .arg(where.text(), idText(id), earlier.text()));
        }
    }

private:
    static QString idText(const QString& id) { return id; }
    static QString idText(int id) { return QString::number(id); }
    std::unordered_map<Key, int> seen_; // the index of the item that has it
};

// The keys of one section met so far: ids by their number, as the import compares them, texts as they
// stand.
struct Keys {
    UniqueIds<int> ids;
    UniqueIds<QString> texts;
};

// Where the items of one section go: rows of a staging table or, when the file is only counted, through
// the table's checks of a value and no further, so that a count fails exactly where an import would.
class Rows {
public:
    Rows(StagingTable& table, bool store) : table_(table), store_(store), appender_(table) {}
    int field(const QString& name) const { return table_.requireField(name); }
    void begin() {
        if (store_) appender_.begin();
    }
    void set(int field, const QVariant& v) {
        if (store_)
            appender_.set(field, v);
        else
            table_.validate(field, v);
    }
    void set(const QString& field, const QVariant& v) { set(this->field(field), v); }
    // A text, from the file's UTF-8, which stays as it is until end().
    void setText(int field, std::string_view utf8) {
        if (store_)
            appender_.setText(field, utf8);
        else
            table_.validateText(field, utf8);
    }
    void end() {
        if (store_) appender_.end();
    }

private:
    StagingTable& table_;
    bool store_;
    StagingTable::Appender appender_;
};

// One item of the file being read: sets fields of its row from its elements, naming the element on failure.
class Item {
public:
    Item(Rows& rows, const Where& where, const Children* children = nullptr, bool autoCreate = true)
        : rows_(rows), where_(where), children_(children), autoCreate_(autoCreate) {}

    // Sets `field` from the text of the item's element `element`: as it is, converted from its UTF-8, or
    // read as a value of kind K.
    void put(int field, std::string_view element) const {
        at(where_, element, [&] { rows_.setText(field, utf8(element)); });
    }
    template <typename Convert> void put(int field, std::string_view element, Convert convert) const {
        at(where_, element, [&] { rows_.set(field, convert(utf8(element))); });
    }
    template <ValueKind K> void put(int field, std::string_view element) const {
        at(where_, element, [&] { rows_.set(field, exchange::detail::valueOf<K>(utf8(element))); });
    }
    // The text of the item's element `name` as an accessor reads it: a missing element is empty (the
    // accessor would create it empty) or, where the document creates none, an error; else the element must
    // be in the item's namespace and hold one text.
    // A path ("Address/City") reads the element below the item's element of elements in the same way.
    std::string_view utf8(std::string_view path) const {
        const size_t slash = path.find('/');
        if (slash == std::string_view::npos) return textOf(elementIn(*children_, path));
        const std::string_view outer = path.substr(0, slash);
        const pugi::xml_node e = elementIn(*children_, outer);
        if (!e) return "";
        const Children inner(e, *children_->elements().belowOf(outer));
        return textOf(elementIn(inner, path.substr(slash + 1)));
    }

    // Reads the item's values by the catalogue: each field of `s` whose table is `table` (null: the
    // section's own) from its element, in its form, into the row being made; a key is also added to `keys`.
    void readValues(const SectionDecl& s, const char* table, std::span<const int> fields, Keys* keys,
                    NotRead& rewritten) const;

private:
    pugi::xml_node elementIn(const Children& children, std::string_view name) const {
        const auto [e, plain] = children[name];
        if (!e) {
            if (!autoCreate_) exchange::detail::notFound(name);
            return {};
        }
        if (!plain && !exchange::detail::inNamespaceOf(children.element(), e))
            exchange::detail::wrongNamespace(children.element(), e);
        return e;
    }
    static std::string_view textOf(pugi::xml_node e) {
        return e ? exchange::detail::textOf(e) : std::string_view("");
    }

    Rows& rows_;
    Where where_;
    const Children* children_;
    bool autoCreate_;
};

} // namespace vantrel::importing
