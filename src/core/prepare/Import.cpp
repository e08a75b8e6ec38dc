#include "prepare/Import.h"

#include "Error.h"
#include "ValueForms.h"
#include "data/DataF.h"
#include "exchange/ECDataExchangev20.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel {

using namespace exchange;

namespace {

// Where an item stands in the file, "Entities/Entity[3]", below its parent item if it has one; the text is
// made only for a message.
struct Where {
    const char16_t* section = nullptr; // null: the root itself
    const char16_t* tag = nullptr;
    int index = 0;
    const Where* parent = nullptr;
    QString text() const {
        if (!section) return {};
        QString own = QString::fromUtf16(section) + u'/' + QString::fromUtf16(tag) + u'[' +
                      QString::number(index + 1) + u']';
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
int integerId(const QString& text) {
    if (const auto id = forms::readId(text)) return *id;
    forms::throwFault(forms::Fault::NotInteger, text);
}

// An amount as the export will write it back: finite and within ±kMaxAmount.
double amount(std::string_view utf8) {
    const forms::Amount a = forms::readAmount(utf8);
    if (!a) forms::throwFault(a.fault, QString::fromUtf8(utf8));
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
// The elements read below each kind of element, by local name, in a declarative table, in the order the
// export writes them (looked in first): each is read once, and either holds a value, elements of its own
// (`below`), or a collection of items of one name (`item`).
// Anything else in a document (another name, a second element of a name read once, a collection's item of
// another name) has no place in the tables: the import reports it, so that it is never lost without a word.
struct Elements;
struct ElementRead { // names are literals, so their views end with a NUL
    std::string_view name;
    const Elements* below = nullptr;     // its own elements
    std::string_view item = {};          // a collection of these items ...
    const Elements* itemBelow = nullptr; // ... each with these elements
};
struct Elements {
    std::initializer_list<ElementRead> read;
};

const Elements kAddressRead{{{"Street"}, {"ExtraInfo"}, {"Number"}, {"ZipCode"}, {"City"}, {"Country"}}};
const Elements kEntityRead{{{"Id"},
                            {"Name"},
                            {"VAT"},
                            {"Type"},
                            {"CorrProcurementProcedure"},
                            {"Turnover"},
                            {"Address", &kAddressRead}}};
const Elements kBeneficiaryRead{{{"EntityId"}}};
const Elements kPartnerRead{{{"Id"}}};
const Elements kBlockRead{{{"Dg"}, {"ProjectType"}}};
const Elements kProjectRead{{{"Id"},
                             {"Status"},
                             {"Name"},
                             {"Beneficiary", &kBeneficiaryRead},
                             {"StartDate"},
                             {"EndDate"},
                             {"ECFinancialAssistance"},
                             {"OtherContributions"},
                             {"Income"},
                             {"TotalCost"},
                             {"ThematicObjective"},
                             {"Partners", nullptr, "Partner", &kPartnerRead},
                             {"Block", &kBlockRead}}};
const Elements kRoleRead{{{"ProjectId"}, {"Function"}}};
const Elements kPersonRead{{{"FirstName"}, {"LastName"}, {"Roles", nullptr, "Role", &kRoleRead}}};
const Elements kExpenseRead{
    {{"Id"}, {"ProjectId"}, {"Type"}, {"InvoiceDate"}, {"PaymentDate"}, {"Amount"}, {"Description"}}};
// The root's own elements; its collections' items are looked at one by one as they are read.
const Elements kRootRead{{{"Source"},
                          {"Date"},
                          {"Author"},
                          {"ManagingAuthorityId"},
                          {"OperationalProgramId"},
                          {"MemberState"},
                          {"Currency"},
                          {"Projects", nullptr, "Project"},
                          {"Entities", nullptr, "Entity"},
                          {"RelatedPeople", nullptr, "Person"},
                          {"Expenses", nullptr, "Expense"}}};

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
    const Where& where() const { return where_; }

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
    template <ValueKind K = ValueKind::Text, typename... Convert>
    void put(const QString& field, std::string_view element, Convert... convert) const {
        if constexpr (K == ValueKind::Text)
            put(rows_.field(field), element, convert...);
        else
            put<K>(rows_.field(field), element);
    }
    // Sets `field` from what `read` reads, at the path `element` below the item.
    template <typename Read> void putRead(const QString& field, std::string_view element, Read read) const {
        const int f = rows_.field(field);
        at(where_, element, [&] { rows_.set(f, read()); });
    }

    // The text of the item's element `name` as an accessor reads it: a missing element is empty (the
    // accessor would create it empty) or, where the document creates none, an error; else the element must
    // be in the item's namespace and hold one text.
    std::string_view utf8(std::string_view name) const {
        const auto [e, plain] = (*children_)[name];
        if (!e) {
            if (!autoCreate_) detail::notFound(name);
            return "";
        }
        if (!plain && !detail::inNamespaceOf(children_->element(), e))
            detail::wrongNamespace(children_->element(), e);
        return detail::textOf(e);
    }

private:
    Rows& rows_;
    Where where_;
    const Children* children_;
    bool autoCreate_;
};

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
        readHeader(Children(root_.DOMNode(), kRootRead, &notes));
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

    void readHeader(const Children& elements) {
        Rows t(scratch_.AHead, mode_.store);
        const Item h(t, Where{}, &elements, autoCreate_); // the header's elements are the root's own
        t.begin();
        h.put(u"OP"_qs, "OperationalProgramId");
        h.put(u"MS"_qs, "MemberState");
        h.put(u"Currency"_qs, "Currency");
        t.set(u"ID"_qs, 1);
        h.put(u"Date"_qs, "Date");
        h.put(u"Author"_qs, "Author");
        h.put(u"Authority"_qs, "ManagingAuthorityId");
        h.put(u"Source"_qs, "Source");
        t.end();
    }

    int readEntities() {
        const IXMLECDataExchangeXmlFormat_Entities entities = root_.Get_Entities();
        const int count = counts_.entities;
        Rows t(scratch_.AEntities, mode_.store);
        UniqueIds<int> ids;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const Where where{u"Entities", u"Entity", i};
            const IXMLEntity e = entities.Get_Entity(position(i));
            const Children elements = childrenOf(e, kEntityRead, where);
            const Item x(t, where, &elements, autoCreate_);
            const IXMLAddress address = e.Get_Address();
            t.begin();
            const int id = at(where, "Id", [&] { return integerId(x.utf8("Id")); });
            ids.add(id, where);
            t.set(u"ID"_qs, id);
            x.put(u"Name"_qs, "Name");
            x.put(u"VAT"_qs, "VAT");
            x.put<ValueKind::Integer>(u"EType"_qs, "Type");
            x.put<ValueKind::Boolean>(u"Correction"_qs, "CorrProcurementProcedure");
            x.put(u"Turnover"_qs, "Turnover",
                  [&](std::string_view text) { return amount(text, where, "Turnover"); });
            x.putRead(u"Number"_qs, "Address/Number", [&] { return address.Get_Number(); });
            x.putRead(u"City"_qs, "Address/City", [&] { return address.Get_City(); });
            x.putRead(u"Street"_qs, "Address/Street", [&] { return address.Get_Street(); });
            x.putRead(u"ExtraInfo"_qs, "Address/ExtraInfo", [&] { return address.Get_ExtraInfo(); });
            x.putRead(u"ZipCode"_qs, "Address/ZipCode", [&] { return address.Get_ZipCode(); });
            x.putRead(u"Country"_qs, "Address/Country", [&] { return address.Get_Country(); });
            t.end();
            done(entities);
        }
        return count;
    }

    void readProjects(ImportSummary& s) {
        const IXMLECDataExchangeXmlFormat_Projects projects = root_.Get_Projects();
        const int count = counts_.projects;
        s.projects = count;
        Rows t(scratch_.AProject, mode_.store);
        Rows partnerRows(scratch_.AProjectPartner, mode_.store);
        Rows blocks(scratch_.ABlock, mode_.store);
        UniqueIds<QString> ids;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const Where where{u"Projects", u"Project", i};
            const IXMLProject p = projects.Get_Project(position(i));
            const Children elements = childrenOf(p, kProjectRead, where);
            const Item x(t, where, &elements, autoCreate_);
            const QString projectId = at(where, "Id", [&] { return QString::fromUtf8(x.utf8("Id")); });
            t.begin();
            x.putRead(u"ID"_qs, "Id", [&] { return projectId; });
            ids.add(projectId, where);
            x.put<ValueKind::Integer>(u"Status"_qs, "Status");
            x.put(u"Start"_qs, "StartDate");
            x.put(u"End"_qs, "EndDate");
            x.put(u"ECFinance"_qs, "ECFinancialAssistance");
            x.put(u"OtherCont"_qs, "OtherContributions");
            x.put(u"Income"_qs, "Income");
            x.put(u"TotalCost"_qs, "TotalCost");
            x.put<ValueKind::Integer>(u"Objective"_qs, "ThematicObjective");
            x.putRead(u"BeneficiaryID"_qs, "Beneficiary/EntityId",
                      [&] { return p.Get_Beneficiary().Get_EntityId(); });
            t.set(u"PID"_qs, 1);
            x.put(u"Name"_qs, "Name");
            t.end();

            const IXMLProject_Partners partners = p.Get_Partners();
            const int partnerCount = partners.Count();
            for (int j = 0; j < partnerCount; ++j) {
                const IXMLProject_Partners_Partner partner = partners.Get_Partner(j);
                const Where at{u"Partners", u"Partner", j, &where};
                const Item r(partnerRows, at);
                partnerRows.begin();
                r.putRead(u"ID"_qs, "Id", [&] { return integerId(partner.Get_Id()); });
                partnerRows.set(u"PID"_qs, projectId);
                partnerRows.end();
            }
            s.projectPartners += partnerCount;

            const IXMLBlock block = p.Get_Block();
            blocks.begin();
            blocks.set(u"PID"_qs, projectId);
            const Item b(blocks, where);
            b.putRead(u"DG"_qs, "Block/Dg", [&] { return block.Get_Dg(); });
            b.putRead(u"Projecttype"_qs, "Block/ProjectType", [&] { return block.Get_ProjectType(); });
            blocks.end();
            done(projects);
        }
    }

    void readPeople(ImportSummary& s) {
        const IXMLECDataExchangeXmlFormat_RelatedPeople people = root_.Get_RelatedPeople();
        const int count = counts_.persons;
        s.persons = count;
        Rows persons(scratch_.APersons, mode_.store);
        Rows roles(scratch_.ARoles, mode_.store);
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const int n = i + 1; // persons are numbered from 1 in document order
            const Where where{u"RelatedPeople", u"Person", i};
            const IXMLPerson person = people.Get_Person(position(i));
            const Children elements = childrenOf(person, kPersonRead, where);
            const Item x(persons, where, &elements, autoCreate_);
            persons.begin();
            x.put(u"FirstName"_qs, "FirstName");
            x.put(u"LastName"_qs, "LastName");
            persons.set(u"id"_qs, n);
            persons.end();
            const IXMLPerson_Roles list = person.Get_Roles();
            const int roleCount = list.Count();
            for (int k = 0; k < roleCount; ++k) {
                const IXMLPerson_Roles_Role role = list.Get_Role(k);
                const Item r(roles, Where{u"Roles", u"Role", k, &where});
                roles.begin();
                roles.set(u"pid"_qs, n);
                r.putRead(u"projectid"_qs, "ProjectId", [&] { return role.Get_ProjectId(); });
                r.putRead(u"function"_qs, "Function", [&] { return role.Get_Function_(); });
                roles.end();
            }
            s.roles += roleCount;
            done(people);
        }
    }

    int readExpenses() {
        const IXMLECDataExchangeXmlFormat_Expenses expenses = root_.Get_Expenses();
        const int count = counts_.expenses;
        Rows t(scratch_.AExpenses, mode_.store);
        // The fields, found once for the walk over every expense.
        const auto field = [&](const char16_t* name) { return t.field(QString::fromUtf16(name)); };
        const int idField = field(u"id"), amountField = field(u"amounteur"),
                  invoicedField = field(u"invoicedate"), paidField = field(u"paymentdate"),
                  projectField = field(u"projectid"), typeField = field(u"ExpType"),
                  descriptionField = field(u"description");
        UniqueIds<int> ids;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const Where where{u"Expenses", u"Expense", i};
            const IXMLExpense e = expenses.Get_Expense(position(i));
            const Children elements = childrenOf(e, kExpenseRead, where);
            const Item x(t, where, &elements, autoCreate_);
            t.begin();
            const int id = at(where, "Id", [&] { return integerId(x.utf8("Id")); });
            ids.add(id, where);
            t.set(idField, id);
            x.put(amountField, "Amount",
                  [&](std::string_view text) { return amount(text, where, "Amount"); });
            x.put(invoicedField, "InvoiceDate");
            x.put(paidField, "PaymentDate");
            x.put(projectField, "ProjectId");
            x.put<ValueKind::Integer>(typeField, "Type");
            x.put(descriptionField, "Description");
            t.end();
            done(expenses);
        }
        return count;
    }

    // An amount, noted when the export will write it otherwise than the file holds it.
    double amount(std::string_view text, const Where& where, std::string_view element) const {
        const double value = vantrel::amount(text);
        if (const QString written = forms::rewrittenAmount(text, value); !written.isEmpty())
            rewritten_->note(where.of(element) + u": " + forms::quoteValue(QString::fromUtf8(text)) +
                             u" is written " + written);
        return value;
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
    TVantrelData& scratch_ = staged_.data();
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
    const Children sections(root, kRootRead, &rootNotes);
    // The items of each section read, as the import reads them: the items of the first collection of the
    // name, each by its own table.
    const struct {
        const char16_t* section;
        const char16_t* item;
        const Elements& read;
    } kinds[] = {{u"Entities", u"Entity", kEntityRead},
                 {u"Projects", u"Project", kProjectRead},
                 {u"RelatedPeople", u"Person", kPersonRead},
                 {u"Expenses", u"Expense", kExpenseRead}};
    for (const auto& kind : kinds) {
        const std::string section = QString::fromUtf16(kind.section).toStdString();
        const std::string item = QString::fromUtf16(kind.item).toStdString();
        const pugi::xml_node collection = sections[section].element;
        if (!collection) continue;
        int index = 0;
        for (pugi::xml_node e = collection.first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element || !detail::nameMatches(e.name(), item.c_str())) continue;
            const Where where{kind.section, kind.item, index++};
            const Path path{.item = &where};
            const Notes notes{path, out};
            Children(e, kind.read, &notes);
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

void ImportedData::commitTo(TVantrelData& data) {
    tables.commitTo(data);
    for (StagingTable* t : data.dataTables())
        t->first();
}

ImportSummary importArachneXml(TVantrelData& data, XMLDocument& doc, const QString& fileName,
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
