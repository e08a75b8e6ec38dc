#include "prepare/Import.h"

#include "Error.h"
#include "ValueForms.h"
#include "data/DataF.h"
#include "exchange/ECDataExchangev20.h"
#include "prepare/Catalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel {

using namespace exchange;
using catalogue::FieldDecl;
using catalogue::SectionDecl;
using forms::Form;

namespace {

// Where an item stands in the file, "Entities/Entity[3]", below its parent item if it has one; the text is
// made only for a message.
struct Where {
    const char* section = nullptr; // null: the root itself
    const char* tag = nullptr;
    int index = 0;
    const Where* parent = nullptr;
    QString text() const {
        if (!section) return {};
        QString own =
            QLatin1String(section) + u'/' + QLatin1String(tag) + u'[' + QString::number(index + 1) + u']';
        return parent ? parent->text() + u'/' + own : own;
    }
    // The path of one of the item's elements: "Entities/Entity[3]/Id".
    QString of(std::string_view element) const {
        const QString name = QString::fromLatin1(element.data(), qsizetype(element.size()));
        return section ? text() + u'/' + name : name;
    }
};

// Runs one read, naming where it happened when it fails: "Entities/Entity[3]/Id: <message>".
template <typename Fn> auto at(const Where& where, std::string_view element, Fn read) {
    try {
        return read();
    } catch (const Error& e) {
        throw Error(where.of(element) + QStringLiteral(": ") + e.message());
    }
}

// An identifier held as text that must be a decimal integer.
int integerId(std::string_view utf8) {
    if (const auto id = forms::readId(utf8)) return *id;
    forms::throwFault(forms::Fault::NotInteger, QString::fromUtf8(utf8));
}

// An amount as the export will write it back: finite and within ±kMaxAmount; noted in `rewritten` when the
// export will write it otherwise than the file holds it (more than two decimals).
double amount(std::string_view utf8, const Where& where, std::string_view element, NotRead& rewritten) {
    const forms::Amount a = forms::readAmount(utf8);
    if (!a) forms::throwFault(a.fault, QString::fromUtf8(utf8));
    if (const QString written = forms::rewrittenAmount(utf8, a.value); !written.isEmpty())
        rewritten.note(where.of(element) + u": " + forms::quoteValue(QString::fromUtf8(utf8)) +
                       u" is written " + written);
    return a.value;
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

// --- What the import reads --------------------------------------------------------------------------
// The elements read below each kind of element, by local name, in the order the export writes them
// (looked in first), made from the catalogue of the format: each is read once, and either holds a value,
// elements of its own (`below`), or a collection of items of one name (`item`).
// Anything else in a document (another name, a second element of a name read once, a collection's item of
// another name) has no place in the tables: the import reports it, so that it is never lost without a word.
struct Elements;
struct ElementRead { // names end with a NUL
    std::string_view name;
    const Elements* below = nullptr;     // its own elements
    std::string_view item = {};          // a collection of these items ...
    const Elements* itemBelow = nullptr; // ... each with these elements
};
struct Elements {
    std::vector<ElementRead> read;
    const Elements* belowOf(std::string_view name) const {
        for (const ElementRead& r : read)
            if (r.name == name) return r.below;
        return nullptr;
    }
};

// The elements of the root and of each section's items, built from the catalogue once.
class Shapes {
public:
    static const Shapes& get() {
        static const Shapes shapes;
        return shapes;
    }
    const Elements& root() const { return *root_; }
    const Elements& of(const SectionDecl& s) const {
        for (const auto& [section, elements] : items_)
            if (section == &s) return *elements;
        Q_UNREACHABLE();
    }

private:
    Shapes() {
        Elements& root = elements_.emplace_back();
        for (const FieldDecl& f : catalogue::kHeaderSection.fields)
            root.read.push_back({f.element});
        for (const SectionDecl* s : catalogue::kDocumentSections)
            root.read.push_back({s->collection, nullptr, s->item});
        root_ = &root;
        for (const SectionDecl* s : catalogue::kDocumentSections)
            build(*s);
    }

    const Elements& build(const SectionDecl& s) {
        Elements& e = elements_.emplace_back();
        const auto collectionsBefore = [&](const char* element) {
            for (const catalogue::NestedDecl& n : s.nested)
                if (n.standsBefore(element))
                    e.read.push_back({n.section->collection, nullptr, n.section->item, &build(*n.section)});
        };
        Elements* below = nullptr; // the elements of the last element of elements
        for (const FieldDecl& f : s.fields) {
            collectionsBefore(f.element);
            const std::string_view path = f.element;
            const size_t slash = path.find('/');
            if (slash == std::string_view::npos) {
                e.read.push_back({path});
                continue;
            }
            if (e.read.empty() || e.read.back().name != path.substr(0, slash)) {
                below = &elements_.emplace_back();
                e.read.push_back({names_.emplace_back(path.substr(0, slash)), below});
            }
            below->read.push_back({path.substr(slash + 1)}); // the end of a literal
        }
        collectionsBefore(nullptr);
        items_.emplace_back(&s, &e);
        return e;
    }

    std::deque<std::string> names_; // the names that are the first part of a path, each ending with a NUL
    std::deque<Elements> elements_;
    std::vector<std::pair<const SectionDecl*, const Elements*>> items_;
    const Elements* root_ = nullptr;
};

using detail::localName;

// The path of an element in the file ("Entities/Entity[3]/Address"), made only when something is noted: an
// item's place, or a name (with its index in a collection when `index` > 0) below another path.
struct Path {
    const Where* item = nullptr; // null, without a parent: the root
    const Path* parent = nullptr;
    std::string_view name = {};
    int index = 0;

    QString text() const {
        if (!parent) return item ? item->text() : QString();
        const QString above = parent->text();
        QString own = QString::fromUtf8(name);
        if (index > 0) own += u'[' + QString::number(index) + u']';
        return above.isEmpty() ? own : above + u'/' + own;
    }
    QString attribute(const char* attributeName) const {
        const QString owner = text();
        return (owner.isEmpty() ? QString() : owner + u'/') + u'@' + QString::fromUtf8(attributeName);
    }
};

// Where the elements and attributes the import does not read are noted, below an element at `path`.
struct Notes {
    const Path& path;
    NotRead& out;
    void note(const QString& where, bool repeated = false) const { out.note(where, repeated); }
    // The import reads no attribute: any of content is named ("Expenses/Expense[1]/Amount/@currency").
    void attributes(pugi::xml_node e) const {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
            if (!detail::isMachinery(e, a)) note(path.attribute(a.name()));
    }
};

// The elements below one element that the import reads, found in one pass over its children: the first
// of each name its table reads. Given notes, the same pass notes in document order every attribute and
// element below it that the import does not read, going down into the elements it reads.
class Children {
public:
    Children(pugi::xml_node element, const Elements& read, const Notes* notes = nullptr)
        : element_(element), read_(read) {
        const size_t names = read.read.size();
        Q_ASSERT(names <= first_.size());
        if (notes) notes->attributes(element);
        // The search goes on from the name after the last one found: a file written in the usual order
        // finds each name at the first try.
        size_t next = 0;
        bool unprefixed = false; // the name found had no prefix
        const auto find = [&](const char* qualified) {
            unprefixed = next < names && std::strcmp(qualified, read.read.begin()[next].name.data()) == 0;
            if (unprefixed) return next++;
            const std::string_view name = localName(qualified);
            for (size_t k = 0, i = next; k < names; ++k, ++i) {
                if (i == names) i = 0;
                if (read.read.begin()[i].name == name) {
                    next = i + 1;
                    return i;
                }
            }
            return names;
        };
        const bool parentUnprefixed = !std::strchr(element.name(), ':');
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            const char* qualified = child.name();
            const size_t i = find(qualified);
            if (i < names && !(seen_ >> i & 1)) {
                seen_ |= 1u << i;
                // Without a prefix or a declaration of its own, a child of an unprefixed element is in its
                // namespace for certain.
                const bool attributes = bool(child.first_attribute());
                first_[i] = {child, unprefixed && parentUnprefixed && !attributes};
                if (notes) noteBelow(child, read.read.begin()[i], *notes, attributes);
            } else if (notes) { // another name, or a second element of a name read once
                const std::string_view name = i < names ? read.read.begin()[i].name : localName(qualified);
                notes->note(Path{.parent = &notes->path, .name = name}.text(), i < names);
            }
        }
    }

    pugi::xml_node element() const { return element_; }
    const Elements& elements() const { return read_; }
    struct Found {
        pugi::xml_node element; // null when there is none
        bool plain = false;     // in the parent's namespace for certain
    };
    // The first element named `name`, one that the table reads.
    Found operator[](std::string_view name) const {
        size_t i = 0;
        for (const ElementRead& r : read_.read) {
            if (r.name == name) return first_[i];
            ++i;
        }
        Q_ASSERT(!"a name the table does not read");
        return {};
    }

private:
    // Notes what is not read below `child`, an element that `r` reads.
    static void noteBelow(pugi::xml_node child, const ElementRead& r, const Notes& notes, bool attributes) {
        const Path path{.parent = &notes.path, .name = r.name};
        const Notes below{path, notes.out};
        if (r.below)
            Children(child, *r.below, &below);
        else if (attributes)
            below.attributes(child);
        if (r.item.empty()) return;
        int index = 0;
        for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element) continue;
            const char* qualified = item.name();
            if (!detail::nameMatches(qualified, r.item.data())) {
                notes.note(Path{.parent = &path, .name = localName(qualified)}.text());
                continue;
            }
            ++index;
            if (!r.itemBelow) continue;
            const Path itemPath{.parent = &path, .name = r.item, .index = index};
            const Notes itemNotes{itemPath, notes.out};
            Children(item, *r.itemBelow, &itemNotes);
        }
    }

    pugi::xml_node element_;
    const Elements& read_;
    std::array<Found, 16> first_{}; // no kind of element reads more names
    std::uint32_t seen_ = 0;        // a bit for each name found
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
        at(where_, element, [&] { rows_.set(field, detail::valueOf<K>(utf8(element))); });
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
            if (!autoCreate_) detail::notFound(name);
            return {};
        }
        if (!plain && !detail::inNamespaceOf(children.element(), e))
            detail::wrongNamespace(children.element(), e);
        return e;
    }
    static std::string_view textOf(pugi::xml_node e) { return e ? detail::textOf(e) : std::string_view(""); }

    Rows& rows_;
    Where where_;
    const Children* children_;
    bool autoCreate_;
};

void Item::readValues(const SectionDecl& s, const char* table, std::span<const int> fields, Keys* keys,
                      NotRead& rewritten) const {
    size_t k = 0;
    for (const FieldDecl& f : s.fields) {
        if (!f.livesIn(table)) continue;
        const int field = fields[k++];
        const std::string_view element = f.element;
        const bool key = keys && f.meaning == catalogue::Meaning::Key;
        switch (f.form) {
        case Form::Text:
            put(field, element);
            if (key) keys->texts.add(QString::fromUtf8(utf8(element)), where_);
            break;
        case Form::Integer:
            put<ValueKind::Integer>(field, element);
            break;
        case Form::Boolean:
            put<ValueKind::Boolean>(field, element);
            break;
        case Form::Id: {
            const int id = at(where_, element, [&] { return integerId(utf8(element)); });
            if (key) keys->ids.add(id, where_);
            at(where_, element, [&] { rows_.set(field, id); });
            break;
        }
        case Form::Amount:
            put(field, element,
                [&](std::string_view text) { return amount(text, where_, element, rewritten); });
            break;
        }
    }
}

// How a document is read: into tables, or only counted, each value going through the checks that storing
// it would pass and no further. `consume`: each item leaves the tree once read, so that the document and
// the tables built from it are never held whole together.
struct Mode {
    bool store = true;
    bool consume = true;
};

class Reading {
public:
    Reading(int personCounter, const IXMLECDataExchangeXmlFormat& root, const Progress& progress, Mode mode)
        : root_(root), progress_(progress), mode_(mode),
          autoCreate_(root.OwnerDocument()->options().testFlag(XMLDocument::doNodeAutoCreate)) {
        scratch_.C = personCounter; // the person counter goes on from where it stands
    }

    ImportSummary run() {
        // Counted once: letting items go forgets where a collection's items stand.
        counts_ = {root_.Get_Entities().Count(), root_.Get_Projects().Count(),
                   root_.Get_RelatedPeople().Count(), root_.Get_Expenses().Count()};
        progress_.addToTotal(counts_.entities + counts_.projects + counts_.persons + counts_.expenses);
        ImportSummary s;
        notRead_ = &s.notRead;
        rewritten_ = &s.rewritten;
        const Path top;
        const Notes notes{top, s.notRead};
        readHeader(Children(root_.DOMNode(), Shapes::get().root(), &notes));
        s.entities = readEntities();
        readProjects(s);
        readPeople(s);
        s.expenses = readExpenses();
        return s;
    }

    StagedTables takeTables() { return std::move(staged_); }

private:
    // An item's own elements, with what it holds that is not read noted.
    Children childrenOf(const TXMLNode& item, const Elements& read, const Where& where) const {
        const Path path{.item = &where};
        const Notes notes{path, *notRead_};
        return Children(item.DOMNode(), read, &notes);
    }

    // The staging fields of a section's values in `table` (null: its own), in the catalogue's order,
    // looked up once for the walk over its items.
    std::vector<int> fieldsOf(const SectionDecl& s, const char* table, const Rows& rows) const {
        std::vector<int> fields;
        for (const FieldDecl& f : s.fields)
            if (f.livesIn(table)) fields.push_back(rows.field(QLatin1String(f.field)));
        return fields;
    }

    void readHeader(const Children& elements) {
        Rows t(scratch_.AHead, mode_.store);
        const Item h(t, Where{}, &elements, autoCreate_); // the header's elements are the root's own
        t.begin();
        h.readValues(catalogue::kHeaderSection, nullptr, fieldsOf(catalogue::kHeaderSection, nullptr, t),
                     nullptr, *rewritten_);
        t.set(u"ID"_qs, 1);
        t.end();
    }

    // The items of a section below the root, each with its values read by the catalogue into a row of the
    // section's table and `more` reading what else belongs to it.
    template <typename Collection, typename ItemAt, typename More>
    int readSection(const SectionDecl& s, const Collection& items, int count, ItemAt itemAt, More more) {
        Rows t(*scratch_.table(QLatin1String(s.table)), mode_.store);
        const std::vector<int> fields = fieldsOf(s, nullptr, t);
        const Elements& shape = Shapes::get().of(s);
        if (count > 0) progress_.enter(QStringLiteral("Reading %1...").arg(catalogue::sectionWords(s)));
        Keys keys;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const Where where{s.collection, s.item, i};
            const auto item = itemAt(items, position(i));
            const Children elements = childrenOf(item, shape, where);
            const Item x(t, where, &elements, autoCreate_);
            t.begin();
            x.readValues(s, nullptr, fields, &keys, *rewritten_);
            more(t, item, elements, where, i);
            t.end();
            done(items);
        }
        return count;
    }

    // The items of the collection `n` of one item at `parent`, each a row of its table linked to the item
    // by `key`.
    template <typename Collection, typename ItemAt>
    int readNested(const catalogue::NestedDecl& n, const Collection& items, ItemAt itemAt, Rows& rows,
                   const std::vector<int>& fields, const QVariant& key, const Where& parent) {
        const int count = items.Count();
        const Elements& shape = Shapes::get().of(*n.section);
        for (int j = 0; j < count; ++j) {
            const auto item = itemAt(items, j);
            const Children elements(item.DOMNode(), shape);
            const Item x(rows, Where{n.section->collection, n.section->item, j, &parent}, &elements,
                         autoCreate_);
            rows.begin();
            x.readValues(*n.section, nullptr, fields, nullptr, *rewritten_);
            rows.set(QLatin1String(n.link), key);
            rows.end();
        }
        return count;
    }

    int readEntities() {
        return readSection(
            catalogue::kEntitySection, root_.Get_Entities(), counts_.entities,
            [](const auto& c, int i) { return c.Get_Entity(i); },
            [](Rows&, const auto&, const Children&, const Where&, int) {});
    }

    void readProjects(ImportSummary& s) {
        const catalogue::SectionDecl& section = catalogue::kProjectSection;
        const catalogue::NestedDecl& partnersDecl = section.nested.front();
        Rows partners(scratch_.AProjectPartner, mode_.store);
        Rows blocks(scratch_.ABlock, mode_.store);
        const std::vector<int> partnerFields = fieldsOf(*partnersDecl.section, nullptr, partners);
        const std::vector<int> blockFields = fieldsOf(section, section.second->table, blocks);
        s.projects = readSection(
            section, root_.Get_Projects(), counts_.projects,
            [](const auto& c, int i) { return c.Get_Project(i); },
            [&](Rows& t, const IXMLProject& p, const Children& elements, const Where& where, int) {
                t.set(u"PID"_qs, 1);
                const QString projectId =
                    QString::fromUtf8(Item(t, where, &elements, autoCreate_).utf8("Id"));
                s.projectPartners += readNested(
                    partnersDecl, p.Get_Partners(), [](const auto& c, int j) { return c.Get_Partner(j); },
                    partners, partnerFields, projectId, where);
                // Its block, a row of the second table linked to it.
                blocks.begin();
                blocks.set(QLatin1String(section.second->link), projectId);
                Item(blocks, where, &elements, autoCreate_)
                    .readValues(section, section.second->table, blockFields, nullptr, *rewritten_);
                blocks.end();
            });
    }

    void readPeople(ImportSummary& s) {
        const catalogue::SectionDecl& section = catalogue::kPersonSection;
        const catalogue::NestedDecl& rolesDecl = section.nested.front();
        Rows roles(scratch_.ARoles, mode_.store);
        const std::vector<int> roleFields = fieldsOf(*rolesDecl.section, nullptr, roles);
        s.persons = readSection(
            section, root_.Get_RelatedPeople(), counts_.persons,
            [](const auto& c, int i) { return c.Get_Person(i); },
            [&](Rows& t, const IXMLPerson& person, const Children&, const Where& where, int i) {
                const int n = i + 1; // persons are numbered from 1 in document order
                t.set(QLatin1String(rolesDecl.key), n);
                s.roles += readNested(
                    rolesDecl, person.Get_Roles(), [](const auto& c, int k) { return c.Get_Role(k); }, roles,
                    roleFields, n, where);
            });
    }

    int readExpenses() {
        return readSection(
            catalogue::kExpenseSection, root_.Get_Expenses(), counts_.expenses,
            [](const auto& c, int i) { return c.Get_Expense(i); },
            [](Rows&, const auto&, const Children&, const Where&, int) {});
    }

    // Where the item at `index` of a section stands now: at the front when the items before it are gone.
    int position(int index) const { return mode_.consume ? 0 : index; }
    void done(const TXMLNodeCollection& items) const {
        if (mode_.consume) items.Delete(0);
    }

    const IXMLECDataExchangeXmlFormat& root_;
    NotRead* notRead_ = nullptr;
    NotRead* rewritten_ = nullptr;
    struct {
        int entities, projects, persons, expenses;
    } counts_{};
    ProgressCounter progress_;
    Mode mode_;
    bool autoCreate_; // a missing element reads as empty, as the accessors read it
    StagedTables staged_;
    StagingData& scratch_ = staged_.data();
};

ImportedData read(int personCounter, XMLDocument& doc, const Progress& progress, Mode mode) {
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    Reading reading(personCounter, root, progress, mode);
    ImportedData imported{reading.run(), reading.takeTables()};
    imported.tables.handOver();
    return imported;
}

} // namespace

ImportedData loadArachneXml(int personCounter, XMLDocument& doc, const QString& fileName,
                            const Progress& progress) {
    doc.Clear();
    doc.LoadFromFile(fileName);
    return read(personCounter, doc, progress, {});
}

ImportedData readArachneXml(int personCounter, XMLDocument& doc, const Progress& progress) {
    return read(personCounter, doc, progress, {.consume = false});
}

void noteNotRead(const XMLDocument& doc, NotRead& out) {
    const pugi::xml_node root = doc.DocumentElement();
    if (!root) return;
    const Path top;
    const Notes rootNotes{top, out};
    const Children sections(root, Shapes::get().root(), &rootNotes);
    // The items of each section read, as the import reads them: the items of the first collection of the
    // name, each by its own elements.
    for (const SectionDecl* s : catalogue::kDocumentSections) {
        const pugi::xml_node collection = sections[s->collection].element;
        if (!collection) continue;
        const Elements& shape = Shapes::get().of(*s);
        int index = 0;
        for (pugi::xml_node e = collection.first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element || !detail::nameMatches(e.name(), s->item)) continue;
            const Where where{s->collection, s->item, index++};
            const Path path{.item = &where};
            const Notes notes{path, out};
            Children(e, shape, &notes);
        }
    }
}

namespace {
// A heading and the first entries of a list, one a line.
QString listed(const QString& heading, const NotRead& list) {
    if (list.count == 0) return {};
    QString text = heading.arg(list.count);
    for (const QString& line : list.first)
        text += u'\n' + line;
    if (list.count > list.first.size())
        text += QStringLiteral("\n... and %1 more").arg(list.count - list.first.size());
    return text;
}
} // namespace

QString notReadReport(const NotRead& notRead) {
    return listed(
        QStringLiteral(
            "%1 element(s) or attribute(s) of the file have no place in the tables and were not read:"),
        notRead);
}

QString rewrittenReport(const NotRead& rewritten) {
    return listed(QStringLiteral("%1 amount(s) of the file have more than two decimals and will be written "
                                 "rounded to two:"),
                  rewritten);
}

QString importNotes(const ImportSummary& summary) {
    QStringList notes;
    for (const QString& report : {rewrittenReport(summary.rewritten), notReadReport(summary.notRead)})
        if (!report.isEmpty()) notes << report;
    return notes.join(u'\n');
}

void ImportedData::commitTo(StagingData& data) {
    tables.commitTo(data);
    for (StagingTable* t : data.dataTables())
        t->first();
}

ImportSummary importArachneXml(StagingData& data, XMLDocument& doc, const QString& fileName,
                               const Progress& progress) {
    doc.Clear();
    doc.LoadFromFile(fileName);
    ImportedData imported = read(data.C, doc, progress, {});
    imported.commitTo(data);
    return imported.summary;
}

ImportSummary countArachneXml(XMLDocument& doc, const QString& fileName, const Progress& progress) {
    doc.Clear();
    doc.LoadFromFile(fileName);
    return read(0, doc, progress, {.store = false, .consume = false}).summary;
}

} // namespace vantrel
