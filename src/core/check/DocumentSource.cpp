#include "check/DocumentSource.h"

#include "check/Checker.h"
#include "exchange/XMLNode.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vantrel::check::detail {

namespace {

using exchange::detail::localName;

// A qualified name split at its colon, found in one look: its prefix ("" for none) and its local name.
struct SplitName {
    std::string_view prefix;
    std::string_view local;
};
SplitName splitName(const char* name) {
    const std::string_view n(name);
    const auto colon = n.find(':');
    if (colon == std::string_view::npos) return {{}, n};
    return {n.substr(0, colon), n.substr(colon + 1)};
}

// Reads the items of a loaded document as the model would find them: each child by its local name in the
// target namespace, the first of a name when there are several, a missing element as empty text.
class DocumentSource {
public:
    DocumentSource(pugi::xml_node root, std::string_view ns) : root_(root), ns_(ns) {}

    // Whether `e` (of prefix `prefix`), a child of an element in the target namespace whose prefix is
    // `parentPrefix`, is in the target namespace: so for certain when it has no attributes and the parent's
    // prefix.
    bool inNamespace(pugi::xml_node e, std::string_view prefix, std::string_view parentPrefix) const {
        if (prefix == parentPrefix && !e.first_attribute()) return true;
        return exchange::detail::namespaceOf(e) == ns_;
    }

    // An element found by its local name, as the import finds it: the first of the name, which must be in
    // the target namespace.
    struct Found {
        pugi::xml_node element;
        bool foreign = false;
    };

    // The element children of one element, the first of each local name, found in one pass. An item has
    // a handful of names: they are kept in place, and only an item of many names takes memory for more.
    class Children {
    public:
        Children(const DocumentSource& source, pugi::xml_node parent) : parent_(parent) {
            const std::string_view parentPrefix = splitName(parent.name()).prefix;
            for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element) continue;
                const SplitName name = splitName(c.name());
                if (find(name.local)) continue;
                const Entry entry{name.local, Found{c, !source.inNamespace(c, name.prefix, parentPrefix)}};
                if (count_ < first_.size())
                    first_[count_++] = entry;
                else
                    more_.push_back(entry);
            }
        }
        pugi::xml_node parent() const { return parent_; }
        // The child named `name`, looked for first at `hint`, its place when the children stand in the
        // catalogue's order, as the export writes them.
        Found child(std::string_view name, size_t hint) const {
            if (hint < count_ && first_[hint].name == name) return first_[hint].found;
            const Entry* e = find(name);
            return e ? e->found : Found{};
        }
        Found operator[](std::string_view name) const { return child(name, count_); }

    private:
        struct Entry {
            std::string_view name;
            Found found;
        };
        const Entry* find(std::string_view name) const {
            for (size_t i = 0; i < count_; ++i)
                if (first_[i].name == name) return &first_[i];
            for (const Entry& e : more_)
                if (e.name == name) return &e;
            return nullptr;
        }

        pugi::xml_node parent_;
        std::array<Entry, 16> first_;
        size_t count_ = 0;
        std::vector<Entry> more_;
    };

    // The element at `path` ("Address/City") below the element whose children `top` holds; `below` keeps
    // the children of the elements passed on the way, so that each is gathered once.
    Found descendant(const Children& top, std::string_view path, size_t hint,
                     std::vector<Children>& below) const {
        const Children* at = &top;
        for (;;) {
            const auto slash = path.find('/');
            const Found next = at->child(path.substr(0, slash), at == &top ? hint : size_t(-1));
            if (slash == std::string_view::npos || !next.element || next.foreign) return next;
            path.remove_prefix(slash + 1);
            auto known = std::find_if(below.begin(), below.end(),
                                      [&](const Children& c) { return c.parent() == next.element; });
            if (known == below.end()) known = below.insert(below.end(), Children(*this, next.element));
            at = &*known;
        }
    }

    // The items of a section below `parent` (at `parentPath`); a collection in another namespace, which
    // the import refuses, is reported and holds none.
    std::vector<pugi::xml_node> items(pugi::xml_node parent, const SectionDecl& s, Checker& checker,
                                      const QString& parentPath = {}) const {
        std::vector<pugi::xml_node> list;
        const auto [collection, foreign] = Children(*this, parent)[s.collection];
        if (foreign) {
            checker.foreign((parentPath.isEmpty() ? QString() : parentPath + u'/') +
                            QLatin1String(s.collection));
            return list;
        }
        if (!collection) return list;
        const std::string_view collectionPrefix = splitName(collection.name()).prefix;
        for (pugi::xml_node c = collection.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                if (const SplitName name = splitName(c.name());
                    name.local == s.item && inNamespace(c, name.prefix, collectionPrefix))
                    list.push_back(c);
        return list;
    }

    Record record(pugi::xml_node item, const SectionDecl& s, const QString* parent, int index) const {
        Record r;
        r.section = &s;
        r.parent = parent;
        r.index = index;
        r.values.reserve(s.fields.size());
        const Children children(*this, item);
        std::vector<Children> below;
        for (size_t i = 0; i < s.fields.size(); ++i)
            r.values.push_back(value(descendant(children, s.fields[i].element, i, below)));
        return r;
    }

    void run(Checker& checker) const {
        checker.header(record(root_, kHeaderSection, nullptr, -1));
        int i = 0;
        const std::vector<pugi::xml_node> entities = items(root_, kEntitySection, checker);
        checker.expect(kEntitySection, int(entities.size()));
        for (pugi::xml_node e : entities)
            checker.entity(record(e, kEntitySection, nullptr, i++));
        eachWithNested(kProjectSection, checker, [&](const Record& r, const std::vector<Record>& partners) {
            checker.project(r, partners);
        });
        eachWithNested(kPersonSection, checker,
                       [&](const Record& r, const std::vector<Record>& roles) { checker.person(r, roles); });
        const std::vector<pugi::xml_node> expenses = items(root_, kExpenseSection, checker);
        checker.expect(kExpenseSection, int(expenses.size()));
        // The expenses are most of a file: their records are read a block ahead of the rules.
        readAhead(
            expenses.size(), [&](size_t k) { return record(expenses[k], kExpenseSection, nullptr, int(k)); },
            [&](const Record& r) { checker.expense(r); });
    }

private:
    // The items of a section below the root, each handed to `take` with the items of the collection nested
    // in it (a project's partners, a person's roles).
    template <typename Take>
    void eachWithNested(const SectionDecl& s, Checker& checker, const Take& take) const {
        const SectionDecl& inner = *s.nested.front().section;
        const std::vector<pugi::xml_node> list = items(root_, s, checker);
        checker.expect(s, int(list.size()));
        for (int i = 0; i < int(list.size()); ++i) {
            const QString path = itemPath({}, s, i);
            std::vector<Record> nested;
            int k = 0;
            for (pugi::xml_node n : items(list[size_t(i)], inner, checker, path))
                nested.push_back(record(n, inner, &path, k++));
            take(record(list[size_t(i)], s, nullptr, i), nested);
        }
    }

    static Value value(Found found) {
        if (found.foreign) return {{}, true, true};
        const pugi::xml_node e = found.element;
        if (!e) return {};
        const pugi::xml_node first = e.first_child();
        if (!first) return {};
        if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
            return {{}, false};
        return {first.value(), true};
    }

    pugi::xml_node root_;
    std::string_view ns_;
};

} // namespace

void readDocument(pugi::xml_node root, std::string_view targetNamespace, Checker& checker) {
    DocumentSource(root, targetNamespace).run(checker);
}

} // namespace vantrel::check::detail
