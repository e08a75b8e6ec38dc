#include "diff/Diff.h"

#include "Error.h"
#include "exchange/ECDataExchangev20.h"
#include "exchange/XMLDocument.h"
#include "prepare/Catalogue.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel::diff {

bool DocumentDiff::same() const {
    return std::all_of(sections.begin(), sections.end(), [](const SectionDiff& s) { return s.same(); });
}

namespace {

using exchange::NodeKind;
using forms::Form;

constexpr char kKeySeparator = '\x1f';

using exchange::detail::localName;

// --- Namespaces, tracked on the way down -----------------------------------------------------------------

// The default namespace in scope at `e`, given the one in scope at its parent.
std::string_view defaultNamespaceAt(pugi::xml_node e, std::string_view inherited) {
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
        if (std::string_view(a.name()) == "xmlns") return a.value();
    return inherited;
}

// Reads a loaded tree as the model finds elements: by local name, in the target namespace only.
class Reader {
public:
    explicit Reader(std::string_view target) : target_(target) {}

    // Whether `child` is in the target namespace; `scope` is the default namespace at its parent.
    bool inTarget(pugi::xml_node child, std::string_view scope) const {
        if (std::strchr(child.name(), ':')) return exchange::detail::namespaceOf(child) == target_;
        return defaultNamespaceAt(child, scope) == target_;
    }

    // Calls fn(child, childScope) for each element child of `e` in the target namespace named `name`.
    template <typename Fn>
    void eachNamed(pugi::xml_node e, std::string_view scope, std::string_view name, Fn fn) const {
        const std::string_view inner = defaultNamespaceAt(e, scope);
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && localName(c.name()) == name && inTarget(c, inner))
                fn(c, inner);
    }

    // The first such child, or a null node.
    pugi::xml_node firstNamed(pugi::xml_node e, std::string_view scope, std::string_view name,
                              std::string_view* childScope = nullptr) const {
        const std::string_view inner = defaultNamespaceAt(e, scope);
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && localName(c.name()) == name && inTarget(c, inner)) {
                if (childScope) *childScope = inner;
                return c;
            }
        return {};
    }

private:
    std::string_view target_;
};

// --- The fields of a record, from the node kinds' tables ------------------------------------------------

// A record kind flattened: simple children are fields, single complex children are walked into
// ("Block/Dg"), a collection child is one field holding its items as a set. `skip` leaves out children
// that are sections of their own (the root's collections, a person's roles).
struct Layout {
    struct Entry {
        std::string_view element;
        enum { Leaf, Set, Nested } type = Leaf;
        int field = -1;                       // Leaf and Set
        const NodeKind* itemKind = nullptr;   // Set: the items' kind ...
        std::string_view itemTag;             // ... and tag
        std::vector<Entry>* nested = nullptr; // Nested
    };
    std::vector<Entry> entries;
    std::vector<std::string> names;
    std::vector<Form> forms;               // of each field, from the catalogue; Text where it has none
    std::deque<std::vector<Entry>> levels; // storage of the nested entry lists
    // Children left out as sections of their own, each with its items' tag: the first of a name is read
    // there, any other is content the record holds beyond its fields.
    std::vector<std::pair<std::string_view, std::string_view>> skipped;
    int notRead = -1; // the field of what the import does not read: "Contractor=ACME; Amount/@currency=HUF"

    void addField(std::string name, std::string_view item) {
        const catalogue::FieldDecl* decl = catalogue::fieldOf(item, name);
        forms.push_back(decl ? decl->form : Form::Text);
        names.push_back(std::move(name));
    }

    static void build(Layout& top, std::vector<Entry>& into, const NodeKind& kind, const std::string& prefix,
                      const std::vector<std::string_view>& skip, std::string_view item) {
        for (const exchange::ChildDecl& c : kind.children) {
            const std::string_view element = c.element;
            if (std::find(skip.begin(), skip.end(), element) != skip.end()) {
                top.skipped.emplace_back(element, c.nodeKind ? c.nodeKind().itemTag : nullptr);
                continue;
            }
            Entry e;
            e.element = element;
            e.type = Entry::Leaf;
            if (!c.nodeKind) {
                e.field = int(top.names.size());
                top.addField(prefix + std::string(element), item);
            } else if (const NodeKind& child = c.nodeKind(); child.itemTag) {
                e.type = Entry::Set;
                e.field = int(top.names.size());
                top.addField(prefix + std::string(element), item);
                e.itemKind = &child.itemKind();
                e.itemTag = child.itemTag;
            } else {
                e.type = Entry::Nested;
                e.nested = &top.levels.emplace_back();
                build(top, *e.nested, child, prefix + std::string(element) + '/', {}, item);
            }
            into.push_back(e);
        }
    }

    // The layout of items tagged `item` ("Expense"; "" for the header) of node kind `kind`.
    Layout(const NodeKind& kind, const std::vector<std::string_view>& skip, std::string_view item) {
        build(*this, entries, kind, {}, skip, item);
        notRead = int(names.size());
        addField("(not read)", {});
    }
    Layout(const Layout&) = delete; // its entries point into its own levels
    int size() const { return int(names.size()); }
};

// Whether two texts hold the same value, as the import reads a value of the form.
bool sameValue(Form form, std::string_view a, std::string_view b) {
    if (a == b) return true;
    switch (form) {
    case Form::Text:
        return false;
    case Form::Integer: {
        const auto x = forms::readInteger(a), y = forms::readInteger(b);
        return x && x == y;
    }
    case Form::Id: {
        const auto x = forms::readId(a), y = forms::readId(b);
        return x && x == y;
    }
    case Form::Boolean: {
        const auto x = forms::readBoolean(a), y = forms::readBoolean(b);
        return x && x == y;
    }
    case Form::Amount: {
        const forms::Amount x = forms::readAmount(a), y = forms::readAmount(b);
        return x && y && x.value == y.value;
    }
    }
    return false;
}

// The content of `e` at `path`, as "path=text" and "path/@name=value" entries of its texts and attributes,
// going down into its elements: how content the import does not read is compared.
void serialise(pugi::xml_node e, const std::string& path, std::vector<std::string>& out) {
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
        if (!exchange::detail::isMachinery(e, a)) out.push_back(path + "/@" + a.name() + '=' + a.value());
    bool elements = false;
    std::string text;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            elements = true;
            serialise(c, path + '/' + std::string(localName(c.name())), out);
        } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            text += c.value();
        }
    if (!elements || !text.empty()) out.push_back(path + '=' + text);
}

// The texts of one document's records and the composed values (sets, keys) they point into.
class Extractor {
public:
    Extractor(const Reader& reader) : reader_(reader) {}

    // Reads the record `e` into `values` (layout.size() entries, appended).
    void read(pugi::xml_node e, std::string_view scope, const Layout& layout,
              std::vector<std::string_view>& values) {
        const size_t base = values.size();
        values.resize(base + size_t(layout.size()));
        std::vector<std::string> notRead;
        readLevel(e, scope, layout, layout.entries, values.data() + base, {}, notRead);
        if (notRead.empty()) return;
        std::sort(notRead.begin(), notRead.end()); // the order of elements never counts
        std::string joined;
        for (const std::string& n : notRead)
            joined += (joined.empty() ? "" : "; ") + n;
        values[base + size_t(layout.notRead)] = store(std::move(joined));
    }

    std::string_view store(std::string text) { return arena_.emplace_back(std::move(text)); }

private:
    static std::string_view textOf(pugi::xml_node e) {
        const pugi::xml_node first = e.first_child();
        if (!first) return "";
        if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) return first.value();
        return e.child_value();
    }

    static std::string below(const std::string& path, std::string_view name) {
        return path.empty() ? std::string(name) : path + '/' + std::string(name);
    }

    // The attributes of `e` (at path/name) and the elements below it, which a value's element holds beyond
    // its text.
    static void beyondText(pugi::xml_node e, const std::string& path, std::string_view name,
                           std::vector<std::string>& notRead) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
            if (!exchange::detail::isMachinery(e, a))
                notRead.push_back(below(path, name) + "/@" + a.name() + '=' + a.value());
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                serialise(c, below(path, name) + '/' + std::string(localName(c.name())), notRead);
    }

    // The children of a collection (at path/name) other than its items, and its attributes.
    void beyondItems(pugi::xml_node collection, std::string_view scope, std::string_view itemTag,
                     const std::string& path, std::string_view name,
                     std::vector<std::string>& notRead) const {
        for (pugi::xml_attribute a = collection.first_attribute(); a; a = a.next_attribute())
            if (!exchange::detail::isMachinery(collection, a))
                notRead.push_back(below(path, name) + "/@" + a.name() + '=' + a.value());
        const std::string_view inner = defaultNamespaceAt(collection, scope);
        for (pugi::xml_node c = collection.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element &&
                (localName(c.name()) != itemTag || !reader_.inTarget(c, inner)))
                serialise(c, below(path, name) + '/' + std::string(localName(c.name())), notRead);
    }

    void readLevel(pugi::xml_node e, std::string_view scope, const Layout& layout,
                   const std::vector<Layout::Entry>& entries, std::string_view* values,
                   const std::string& path, std::vector<std::string>& notRead) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
            if (!exchange::detail::isMachinery(e, a))
                notRead.push_back(below(path, std::string("@") + a.name()) + '=' + a.value());
        const std::string_view inner = defaultNamespaceAt(e, scope);
        std::bitset<64> seen; // the first element of a name counts, as in the model
        std::bitset<8> seenSkipped;
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const std::string_view name = localName(c.name());
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&](const Layout::Entry& x) { return x.element == name; });
            const size_t i = size_t(entry - entries.begin());
            if (entry != entries.end() && !seen[i] && reader_.inTarget(c, inner)) {
                seen[i] = true;
                switch (entry->type) {
                case Layout::Entry::Leaf:
                    values[entry->field] = textOf(c);
                    beyondText(c, path, name, notRead);
                    break;
                case Layout::Entry::Set:
                    values[entry->field] = setOf(c, inner, *entry);
                    beyondItems(c, inner, entry->itemTag, path, name, notRead);
                    break;
                case Layout::Entry::Nested:
                    readLevel(c, inner, layout, *entry->nested, values, below(path, name), notRead);
                    break;
                }
                continue;
            }
            // A section of its own: the first of the name is read there, but what it holds beside its
            // items belongs to this record.
            const auto skipped = std::find_if(layout.skipped.begin(), layout.skipped.end(),
                                              [&](const auto& x) { return x.first == name; });
            const size_t k = size_t(skipped - layout.skipped.begin());
            if (path.empty() && skipped != layout.skipped.end() && k < seenSkipped.size() &&
                !seenSkipped[k] && reader_.inTarget(c, inner)) {
                seenSkipped[k] = true;
                if (skipped->second.data()) beyondItems(c, inner, skipped->second, path, name, notRead);
                continue;
            }
            serialise(c, below(path, name), notRead); // another name, a second of a name, another namespace
        }
    }

    // A collection's items as one value: each item as its text (one field) or "Field=text; ..." (several),
    // sorted, joined by ", ".
    std::string_view setOf(pugi::xml_node collection, std::string_view scope, const Layout::Entry& entry) {
        const Layout& itemLayout = layoutOf(*entry.itemKind, entry.itemTag);
        std::vector<std::string> items;
        reader_.eachNamed(collection, scope, entry.itemTag, [&](pugi::xml_node item, std::string_view inner) {
            std::vector<std::string_view> v;
            read(item, inner, itemLayout, v);
            std::string text;
            const int fields = itemLayout.notRead; // the fields before it
            for (int f = 0; f < fields; ++f) {
                if (fields > 1) text += (f ? "; " : "") + itemLayout.names[size_t(f)] + '=';
                text += v[size_t(f)];
            }
            if (const std::string_view notRead = v[size_t(itemLayout.notRead)]; !notRead.empty())
                text += " (not read: " + std::string(notRead) + ')';
            items.push_back(std::move(text));
        });
        if (items.empty()) return "";
        std::sort(items.begin(), items.end());
        std::string joined;
        for (const std::string& i : items)
            joined += (joined.empty() ? "" : ", ") + i;
        return store(std::move(joined));
    }

    const Layout& layoutOf(const NodeKind& kind, std::string_view tag) {
        for (const auto& [k, layout] : itemLayouts_)
            if (k == &kind) return *layout;
        return *itemLayouts_
                    .emplace_back(&kind, std::make_unique<Layout>(kind, std::vector<std::string_view>{}, tag))
                    .second;
    }

    const Reader& reader_;
    std::deque<std::string> arena_;
    std::vector<std::pair<const NodeKind*, std::unique_ptr<Layout>>> itemLayouts_;
};

// --- Sections --------------------------------------------------------------------------------------------

// The records of one section of one document.
struct Records {
    std::vector<std::string_view> values; // layout.size() per record
    std::vector<std::string_view> keys;
    std::vector<std::pair<int, int>> places; // item index; for roles also the role's index
};

using catalogue::NestedDecl;
using catalogue::SectionDecl;

using Compared = catalogue::ComparedSection;

bool hasOwnIdentity(const NestedDecl& n) {
    return !n.section->identity.empty();
}

// The children of an item that are sections of their own, left out of its record: the root's collections
// for the header, the collections of its nested sections that have an identity of their own.
std::vector<std::string_view> sectionsWithin(const SectionDecl& s) {
    std::vector<std::string_view> within;
    if (&s == &catalogue::kHeaderSection)
        for (const auto& root : {catalogue::kDocumentSections, catalogue::kUnheldSections})
            for (const SectionDecl* r : root)
                within.emplace_back(r->collection);
    for (const NestedDecl& n : s.nested)
        if (hasOwnIdentity(n)) within.emplace_back(n.section->collection);
    return within;
}

Layout layoutOf(const SectionDecl& s) {
    return Layout(s.kind(), sectionsWithin(s), s.item);
}

std::vector<int> identityFields(const SectionDecl& s, const Layout& layout) {
    std::vector<int> fields;
    for (const char* element : s.identity) {
        const auto f = std::find(layout.names.begin(), layout.names.end(), element);
        if (f == layout.names.end()) throw Error(QStringLiteral("no key field ") + QLatin1String(element));
        fields.push_back(int(f - layout.names.begin()));
    }
    return fields;
}

// One document, read section by section.
class Document {
public:
    Document(const exchange::XMLDocument& doc)
        : target_(doc.TargetNamespace().toStdString()), reader_(target_), extractor_(reader_) {
        root_ = doc.DocumentElement();
        if (!root_ || localName(root_.name()) != "ECDataExchangeXmlFormat" ||
            exchange::detail::namespaceOf(root_) != target_)
            throw Error(QStringLiteral("Interface not supported"));
    }

    // The records of section `c`; `outerLayout` is the layout of its outer section's items, if it has one.
    Records read(const Compared& c, const Layout& layout, const Layout* outerLayout) {
        Records r;
        const SectionDecl& s = *c.section;
        if (!*s.collection) {
            extractor_.read(root_, rootScope_, layout, r.values);
            r.keys.push_back("");
            r.places.push_back({0, -1});
            return r;
        }
        const SectionDecl& top = c.outer ? *c.outer : s;
        std::string_view scope;
        const pugi::xml_node collection = reader_.firstNamed(root_, rootScope_, top.collection, &scope);
        if (!collection) return r;
        const std::vector<int> keyFields = identityFields(s, layout);
        const std::vector<int> outerKeyFields =
            c.outer ? identityFields(top, *outerLayout) : std::vector<int>{};
        int index = 0;
        reader_.eachNamed(collection, scope, top.item, [&](pugi::xml_node item, std::string_view itemScope) {
            if (c.outer) {
                readNested(item, itemScope, index, c, layout, *outerLayout, keyFields, outerKeyFields, r);
            } else {
                const size_t base = r.values.size();
                extractor_.read(item, itemScope, layout, r.values);
                r.keys.push_back(key(&r.values[base], keyFields, {}, layout));
                r.places.push_back({index, -1});
            }
            ++index;
        });
        return r;
    }

private:
    // The nested items of one outer item (a person's roles), keyed by the outer item's identity and their
    // own.
    void readNested(pugi::xml_node outer, std::string_view scope, int index, const Compared& c,
                    const Layout& layout, const Layout& outerLayout, const std::vector<int>& keyFields,
                    const std::vector<int>& outerKeyFields, Records& r) {
        std::vector<std::string_view> outerValues;
        extractor_.read(outer, scope, outerLayout, outerValues);
        const std::string_view outerKey = key(outerValues.data(), outerKeyFields, {}, outerLayout);
        std::string_view innerScope;
        const pugi::xml_node collection =
            reader_.firstNamed(outer, scope, c.section->collection, &innerScope);
        if (!collection) return;
        int k = 0;
        reader_.eachNamed(collection, innerScope, c.section->item,
                          [&](pugi::xml_node item, std::string_view itemScope) {
                              const size_t base = r.values.size();
                              extractor_.read(item, itemScope, layout, r.values);
                              r.keys.push_back(key(&r.values[base], keyFields, outerKey, layout));
                              r.places.push_back({index, k++});
                          });
    }

    // The record's key: its key fields joined; a single field is used as it stands, without a copy, unless
    // it is an id, which counts by its number ("012" is the id 12).
    std::string_view key(const std::string_view* values, const std::vector<int>& fields,
                         std::string_view prefix, const Layout& layout) {
        if (fields.size() == 1 && prefix.empty()) {
            const std::string_view k = values[fields[0]];
            if (layout.forms[size_t(fields[0])] != Form::Id) return k;
            const auto id = forms::readId(k);
            return !id || std::to_string(*id) == k ? k : extractor_.store(std::to_string(*id));
        }
        std::string k(prefix);
        for (int f : fields) {
            if (!k.empty() || f != fields.front()) k += kKeySeparator;
            k += values[f];
        }
        return extractor_.store(std::move(k));
    }

    std::string target_;
    Reader reader_;
    Extractor extractor_;
    pugi::xml_node root_;
    std::string_view rootScope_; // the default namespace above the root: none
};

QString text(std::string_view v) {
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

QString displayKey(std::string_view key) {
    QString k = text(key);
    k.replace(QChar(kKeySeparator), QStringLiteral(" / "));
    return k;
}

QString pathOf(const Compared& c, std::pair<int, int> place) {
    const SectionDecl& top = c.outer ? *c.outer : *c.section;
    if (!*top.collection) return {};
    QString path = QLatin1String(top.collection) + u'/' + QLatin1String(top.item) + u'[' +
                   QString::number(place.first + 1) + u']';
    if (c.outer)
        path += u'/' + QLatin1String(c.section->collection) + u'/' + QLatin1String(c.section->item) + u'[' +
                QString::number(place.second + 1) + u']';
    return path;
}

// Pairs the records by key and compares the pairs field by field. Where a key repeats (one person's two
// roles in one project), equal records are paired first and the rest in document order, so that order
// alone never shows as a change.
SectionDiff compare(const Compared& c, const Layout& layout, const Records& before, const Records& after) {
    const size_t width = size_t(layout.size());
    const size_t oldCount = before.keys.size();
    const auto equal = [&](size_t i, size_t j) {
        for (size_t f = 0; f < width; ++f)
            if (!sameValue(layout.forms[f], before.values[i * width + f], after.values[j * width + f]))
                return false;
        return true;
    };
    // For each key the first unpaired old record; next[] chains the later ones with the same key.
    std::unordered_map<std::string_view, int> first;
    first.reserve(oldCount);
    std::vector<int> next(oldCount, -1);
    for (size_t i = oldCount; i-- > 0;) {
        auto [it, inserted] = first.try_emplace(before.keys[i], int(i));
        if (!inserted) {
            next[i] = it->second;
            it->second = int(i);
        }
    }
    std::vector<bool> paired(oldCount, false);
    const auto pair = [&](int& head, int i) {
        paired[size_t(i)] = true;
        while (head >= 0 && paired[size_t(head)])
            head = next[size_t(head)];
    };
    std::vector<size_t> added, unequal;
    std::vector<std::pair<size_t, size_t>> changed; // new, old
    for (size_t j = 0; j < after.keys.size(); ++j) {
        const auto it = first.find(after.keys[j]);
        if (it == first.end() || it->second < 0) {
            added.push_back(j);
            continue;
        }
        int i = it->second;
        while (i >= 0 && (paired[size_t(i)] || !equal(size_t(i), j)))
            i = next[size_t(i)];
        if (i >= 0)
            pair(it->second, i);
        else
            unequal.push_back(j);
    }
    for (size_t j : unequal) {
        auto it = first.find(after.keys[j]);
        if (it->second < 0) {
            added.push_back(j);
        } else {
            changed.emplace_back(j, size_t(it->second));
            pair(it->second, it->second);
        }
    }
    std::sort(added.begin(), added.end());
    std::sort(changed.begin(), changed.end());

    SectionDiff d;
    d.name = QLatin1String(c.section->title);
    const auto ref = [&](const Records& r, size_t i) {
        return RecordRef{displayKey(r.keys[i]), pathOf(c, r.places[i])};
    };
    for (size_t j : added)
        d.added.push_back(ref(after, j));
    for (size_t i = 0; i < oldCount; ++i)
        if (!paired[i]) d.removed.push_back(ref(before, i));
    for (const auto& [j, i] : changed) {
        ChangedRecord change{ref(after, j), {}};
        const std::string_view* o = &before.values[i * width];
        const std::string_view* n = &after.values[j * width];
        for (size_t f = 0; f < width; ++f)
            if (!sameValue(layout.forms[f], o[f], n[f]))
                change.fields.push_back({QString::fromStdString(layout.names[f]), text(o[f]), text(n[f])});
        d.changed.push_back(std::move(change));
    }
    return d;
}

} // namespace

DocumentDiff diffDocuments(const exchange::XMLDocument& before, const exchange::XMLDocument& after) {
    Document oldDoc(before);
    Document newDoc(after);
    DocumentDiff result;
    for (const Compared& c : catalogue::comparedSections()) {
        const Layout layout = layoutOf(*c.section);
        std::optional<Layout> outerLayout;
        if (c.outer) outerLayout.emplace(c.outer->kind(), sectionsWithin(*c.outer), c.outer->item);
        const Layout* outer = outerLayout ? &*outerLayout : nullptr;
        const Records o = oldDoc.read(c, layout, outer);
        const Records n = newDoc.read(c, layout, outer);
        result.sections.push_back(compare(c, layout, o, n));
    }
    return result;
}

DocumentDiff diffFiles(const QString& before, const QString& after, const QString& namespaceUri,
                       qint64 maxInputSize) {
    exchange::XMLDocument oldDoc, newDoc;
    for (exchange::XMLDocument* doc : {&oldDoc, &newDoc}) {
        doc->SetTargetNamespace(namespaceUri);
        doc->SetMaxInputSize(maxInputSize);
    }
    oldDoc.LoadFromFile(before);
    newDoc.LoadFromFile(after);
    return diffDocuments(oldDoc, newDoc);
}

} // namespace vantrel::diff
