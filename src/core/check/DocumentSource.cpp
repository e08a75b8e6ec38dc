#include "check/DocumentSource.h"

#include "check/Checker.h"
#include "check/Rules.h"
#include "exchange/XMLNode.h"
#include "prepare/ImportElements.h"

#include <cstring>
#include <future>
#include <optional>
#include <vector>

namespace vantrel::check::detail {

namespace {

using exchange::detail::inNamespaceOf;
using importing::Children;
using importing::Elements;
using importing::Shapes;

// Where each value of a section stands among the elements the import reads below its item: the element
// (`outer`) and, for a path ("Address/City"), the element below that one (`inner`).
struct FieldPlace {
    size_t outer;
    size_t inner = kNone;
    static constexpr size_t kNone = size_t(-1);
};
std::vector<FieldPlace> placesIn(const SectionDecl& s, const Elements& shape) {
    const auto find = [](const Elements& e, std::string_view name) {
        size_t k = 0;
        while (e.read[k].name != name)
            ++k;
        return k;
    };
    std::vector<FieldPlace> places;
    for (const FieldDecl& f : s.fields) {
        const std::string_view path = f.element;
        const size_t slash = path.find('/');
        if (slash == std::string_view::npos) {
            places.push_back({find(shape, path)});
            continue;
        }
        const size_t outer = find(shape, path.substr(0, slash));
        places.push_back({outer, find(*shape.read[outer].below, path.substr(slash + 1))});
    }
    return places;
}

// The places of the values of every section, found once.
const std::vector<FieldPlace>& placesOf(const SectionDecl& s) {
    static const BySection<std::vector<FieldPlace>> known = [] {
        BySection<std::vector<FieldPlace>> places;
        const Shapes& shapes = Shapes::get();
        places[&kHeaderSection] = placesIn(kHeaderSection, shapes.root());
        for (const SectionDecl* d : catalogue::kDocumentSections) {
            places[d] = placesIn(*d, shapes.of(*d));
            for (const catalogue::NestedDecl& n : d->nested)
                places[n.section] = placesIn(*n.section, shapes.of(*n.section));
        }
        return places;
    }();
    return *known.find(&s);
}

// Notes of what the import would not read, made findings in `list`: a second element where one is read
// loses its content (an error), anything else is a warning.
NotRead noting(std::vector<Finding>& list) {
    NotRead out;
    out.each = [&list](const QString& path, bool repeated) {
        const Rule& rule = ruleOf(repeated ? ContentRepeated : ContentNotRead);
        list.push_back({rule.severity,
                        QString::fromLatin1(rule.name),
                        path,
                        QString::fromLatin1(rule.message).arg(path.section(u'/', -1)),
                        {},
                        -1,
                        {},
                        {}});
    };
    return out;
}

// An item of a section's collection: its element, its place among the items of the name (as the import's
// notes number them), and among those the import reads, in the target namespace (-1: another one).
struct Item {
    pugi::xml_node element;
    int noted;
    int index;
};

// The items of a section in the first collection of its name below an element, listed in order as they are
// asked for. A collection in another namespace, which the import refuses, is reported, and the import reads
// none of its items.
class ItemWalk {
public:
    ItemWalk(const Children& parent, const SectionDecl& s, Checker& checker, const QString& parentPath = {})
        : item_(s.item) {
        const auto [collection, plain] = parent[s.collection];
        if (!collection) return;
        collection_ = collection;
        collectionUnprefixed_ = !std::strchr(collection.name(), ':');
        foreign_ = !plain && !inNamespaceOf(parent.element(), collection);
        if (foreign_)
            checker.foreign((parentPath.isEmpty() ? QString() : parentPath + u'/') +
                            QLatin1String(s.collection));
        at_ = collection.first_child();
    }

    // Appends the next items to `list`, up to `max` of them.
    void next(std::vector<Item>& list, size_t max) {
        for (; at_ && list.size() < max; at_ = at_.next_sibling()) {
            if (at_.type() != pugi::node_element) continue;
            const char* name = at_.name();
            const bool unprefixed = std::strcmp(name, item_) == 0;
            if (!unprefixed && !exchange::detail::nameMatches(name, item_)) continue;
            // Without a prefix or a declaration of its own, an item of an unprefixed collection is in its
            // namespace for certain.
            const bool read = !foreign_ && ((unprefixed && collectionUnprefixed_ && !at_.first_attribute()) ||
                                            inNamespaceOf(collection_, at_));
            list.push_back({at_, noted_++, read ? index_++ : -1});
        }
    }
    std::vector<Item> all() {
        std::vector<Item> list;
        next(list, size_t(-1));
        return list;
    }

private:
    const char* item_;
    pugi::xml_node collection_;
    bool collectionUnprefixed_ = true;
    bool foreign_ = false;
    pugi::xml_node at_; // the next child to look at
    int noted_ = 0;
    int index_ = 0;
};

// Reads the items of a loaded document as the import reads them, through the import's own reader of an
// element's children: each child by its local name in the target namespace, the first of a name when there
// are several, a missing element as empty text. The same pass notes what the import would not read.
class DocumentSource {
public:
    DocumentSource(pugi::xml_node root, const Checker& judge) : root_(root), judge_(judge) {}

    std::vector<Finding> run(Checker& checker) const {
        std::vector<Finding> unread; // below the root first, then section by section in document order
        BySection<std::vector<Finding>> unreadOf;
        // What is not read below the root is noted on another thread while the items are read: the note
        // looks at every item of every collection once more, for those of another name.
        std::future<void> notingRoot = std::async(std::launch::async, [&] {
            NotRead notRead = noting(unread);
            const importing::Path top;
            const importing::Notes notes{top, notRead};
            Children(root_, Shapes::get().root(), &notes);
        });
        const Children root(root_, Shapes::get().root());
        checker.header(record(root, kHeaderSection, nullptr, -1));

        const std::vector<Item> entities = ItemWalk(root, kEntitySection, checker).all();
        expect(checker, kEntitySection, entities);
        Record entity;
        for (const Item& e : entities) {
            topRecord(e, kEntitySection, entity);
            keepUnread(entity, unreadOf[&kEntitySection]);
            if (!entity.skipped) checker.entity(entity);
        }
        eachWithNested(
            root, kProjectSection, checker, unreadOf[&kProjectSection],
            [&](const Record& r, const std::vector<Record>& partners) { checker.project(r, partners); });
        eachWithNested(root, kPersonSection, checker, unreadOf[&kPersonSection],
                       [&](const Record& r, const std::vector<Record>& roles) { checker.person(r, roles); });
        // The expenses are most of a file: their records are made a block ahead of the rules on other
        // threads, which list them in turn.
        ItemWalk expenses(root, kExpenseSection, checker);
        std::vector<Finding>& unreadExpenses = unreadOf[&kExpenseSection];
        readAhead<Item>([&](std::vector<Item>& list, size_t max) { expenses.next(list, max); },
                        [&](const Item& item, Record& into) { topRecord(item, kExpenseSection, into); },
                        [&](const Record& r) {
                            keepUnread(r, unreadExpenses);
                            if (!r.skipped) checker.expense(r);
                        });

        notingRoot.get();
        for (const SectionDecl* s : catalogue::kDocumentSections)
            if (const std::vector<Finding>* more = unreadOf.find(s))
                unread.insert(unread.end(), more->begin(), more->end());
        return unread;
    }

private:
    static void expect(Checker& checker, const SectionDecl& s, const std::vector<Item>& list) {
        checker.expect(
            s, int(std::count_if(list.begin(), list.end(), [](const Item& i) { return i.index >= 0; })));
    }

    // The record of a top-level item into `r`, with what of it the import would not read; `withChildren`
    // is handed the item's children, as the import reads them, when it is read.
    template <typename WithChildren>
    void topRecord(const Item& item, const SectionDecl& s, Record& r,
                   const WithChildren& withChildren) const {
        r.reset(s, nullptr, item.index);
        NotRead notRead = noting(r.unread);
        const importing::Where where{s.collection, s.item, item.noted};
        const importing::Path path{.item = &where};
        const importing::Notes notes{path, notRead};
        const Children children(item.element, Shapes::get().of(s), &notes);
        r.skipped = item.index < 0;
        if (r.skipped) return;
        withChildren(children);
        readValues(children, r);
    }
    void topRecord(const Item& item, const SectionDecl& s, Record& r) const {
        topRecord(item, s, r, [](const Children&) {});
    }

    static void keepUnread(const Record& r, std::vector<Finding>& unread) {
        unread.insert(unread.end(), r.unread.begin(), r.unread.end());
    }

    // The items of a section below the root, each handed to `take` with the items of the collection nested
    // in it (a project's partners, a person's roles).
    template <typename Take>
    void eachWithNested(const Children& root, const SectionDecl& s, Checker& checker,
                        std::vector<Finding>& unread, const Take& take) const {
        const SectionDecl& inner = *s.nested.front().section;
        const Elements& innerShape = Shapes::get().of(inner);
        const std::vector<Item> list = ItemWalk(root, s, checker).all();
        expect(checker, s, list);
        Record r;
        for (const Item& item : list) {
            const QString path = item.index < 0 ? QString() : itemPath({}, s, item.index);
            std::vector<Record> nested;
            topRecord(item, s, r, [&](const Children& children) {
                for (const Item& n : ItemWalk(children, inner, checker, path).all())
                    if (n.index >= 0)
                        nested.push_back(record(Children(n.element, innerShape), inner, &path, n.index));
            });
            keepUnread(r, unread);
            if (!r.skipped) take(r, nested);
        }
    }

    // The record of an item whose children `children` holds.
    Record record(const Children& children, const SectionDecl& s, const QString* parent, int index) const {
        Record r;
        r.reset(s, parent, index);
        readValues(children, r);
        return r;
    }

    // Reads the values of the record `r` made afresh from the children of its item, and judges them.
    void readValues(const Children& children, Record& r) const {
        const SectionDecl& s = *r.section;
        r.xmlText = true;
        r.values.reserve(s.fields.size());
        std::optional<Children> below; // the children of the element of the last path's first part
        size_t belowOf = FieldPlace::kNone;
        for (const FieldPlace& p : placesOf(s)) {
            const Children::Found outer = children.at(p.outer);
            if (p.inner == FieldPlace::kNone || !outer.element || foreign(children, outer)) {
                read(children, outer, r.values.emplace_back());
                continue;
            }
            if (belowOf != p.outer) {
                below.emplace(outer.element, *children.elements().read[p.outer].below);
                belowOf = p.outer;
            }
            read(*below, below->at(p.inner), r.values.emplace_back());
        }
        judge_.judge(r);
    }

    static bool foreign(const Children& children, Children::Found found) {
        return found.element && !found.plain && !inNamespaceOf(children.element(), found.element);
    }

    // The value of an element found among an item's children, into `v` (as made new, in its record: a value
    // built aside and copied in costs more than reading it).
    static void read(const Children& children, Children::Found found, Value& v) {
        if (foreign(children, found)) {
            v.foreign = true;
            return;
        }
        const pugi::xml_node e = found.element;
        if (!e) return;
        const pugi::xml_node first = e.first_child();
        if (!first) return;
        if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
            v.plain = false;
        else
            v.text = first.value();
    }

    pugi::xml_node root_;
    const Checker& judge_;
};

} // namespace

std::vector<Finding> readDocument(pugi::xml_node root, Checker& checker) {
    return DocumentSource(root, checker).run(checker);
}

} // namespace vantrel::check::detail
