#include "prepare/Import.h"

#include "DecimalFormat.h"
#include "Error.h"
#include "data/DataF.h"
#include "exchange/ECDataExchangev20.h"

#include <QLocale>

#include <algorithm>
#include <bitset>
#include <cmath>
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
    QString of(const char16_t* element) const {
        const QString name = QString::fromUtf16(element);
        return section ? text() + u'/' + name : name;
    }
};

// Runs one read, naming where it happened when it fails: "Entities/Entity[3]/Id: <message>".
template <typename Fn> auto at(const Where& where, const char16_t* element, Fn read) {
    try {
        return read();
    } catch (const Error& e) {
        throw Error(where.of(element) + QStringLiteral(": ") + e.message());
    }
}

// An identifier held as text that must be a decimal integer.
int integerId(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return n;
}

// An amount written with a point as decimal separator and no grouping, whatever the locale; finite and
// within ±kMaxAmount.
double amount(const QString& text) {
    // The usual form is read straight (beyond the limit the common path below says why); anything else by
    // QLocale.
    const QString t = text.trimmed();
    if (const auto d = plainDecimal(t); d && std::abs(*d) <= kMaxAmount) return *d;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double d = c.toDouble(t, &ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    if (!(std::abs(d) <= kMaxAmount))
        throw Error(QStringLiteral("'%1' is no amount (finite, at most 10^15 either way)").arg(text));
    return d;
}

// An amount kept as text: empty, or an amount.
QString amountText(const QString& text) {
    if (!text.trimmed().isEmpty()) amount(text);
    return text;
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
    Rows(StagingTable& table, bool store) : table_(table), store_(store) {}
    int field(const QString& name) const { return table_.requireField(name); }
    void begin() const {
        if (store_) table_.insert();
    }
    void set(int field, const QVariant& v) const {
        if (store_)
            table_.setValue(field, v);
        else
            table_.validate(field, v);
    }
    void set(const QString& field, const QVariant& v) const { set(this->field(field), v); }
    void end() const {
        if (store_) table_.post();
    }

private:
    StagingTable& table_;
    bool store_;
};

// One item of the file being read: sets fields of its row from its elements, naming the element on failure.
class Item {
public:
    Item(const Rows& rows, const Where& where) : rows_(rows), where_(where) {}
    const Where& where() const { return where_; }
    template <typename Read> void put(const QString& field, const char16_t* element, Read read) const {
        put(rows_.field(field), element, read);
    }
    template <typename Read> void put(int field, const char16_t* element, Read read) const {
        at(where_, element, [&] { rows_.set(field, read()); });
    }

private:
    const Rows& rows_;
    Where where_;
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

// Whether an attribute belongs to the document's machinery rather than its content: a namespace
// declaration, or an attribute of XML Schema instances (xsi:schemaLocation and the like).
bool isMachinery(pugi::xml_node element, pugi::xml_attribute attribute) {
    const std::string_view name = attribute.name();
    if (name == "xmlns" || name.starts_with("xmlns:")) return true;
    const auto colon = name.find(':');
    return colon != std::string_view::npos && detail::namespaceOfPrefix(element, name.substr(0, colon)) ==
                                                  "http://www.w3.org/2001/XMLSchema-instance";
}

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
        QString own = QString::fromUtf8(name.data(), qsizetype(name.size()));
        if (index > 0) own += u'[' + QString::number(index) + u']';
        return above.isEmpty() ? own : above + u'/' + own;
    }
    QString attribute(const char* attributeName) const {
        const QString owner = text();
        return (owner.isEmpty() ? QString() : owner + u'/') + u'@' + QString::fromUtf8(attributeName);
    }
};

// Notes in `out` the elements and attributes below `element` (at `path`) that `read` does not read.
void noteNotRead(pugi::xml_node element, const Elements& read, const Path& path, NotRead& out) {
    const auto note = [&](const QString& where) {
        if (out.count++ < NotRead::kListed) out.first << where;
    };
    // The import reads no attribute: any of content is named ("Expenses/Expense[1]/Amount/@currency").
    const auto noteAttributes = [&](pugi::xml_node e, const Path& at) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
            if (!isMachinery(e, a)) note(at.attribute(a.name()));
    };
    noteAttributes(element, path);
    std::bitset<32> seen; // no kind of element reads more names
    const size_t names = read.read.size();
    Q_ASSERT(names <= seen.size());
    // The search goes on from the name after the last one found: a file written in the usual order finds
    // each name at the first try.
    size_t next = 0;
    const auto find = [&](const char* qualified) {
        if (next < names && detail::nameMatches(qualified, read.read.begin()[next].name.data()))
            return next++;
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
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const char* qualified = child.name();
        const size_t i = find(qualified);
        const std::string_view name = i < names ? read.read.begin()[i].name : localName(qualified);
        const ElementRead* r = read.read.begin() + i;
        const Path childPath{.parent = &path, .name = name};
        if (i == names || seen[i]) {
            note(childPath.text());
            continue;
        }
        seen[i] = true;
        if (r->below)
            noteNotRead(child, *r->below, childPath, out);
        else
            noteAttributes(child, childPath);
        if (r->item.empty()) continue;
        int index = 0;
        for (pugi::xml_node item = child.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element) continue;
            const char* itemQualified = item.name();
            const std::string_view itemName =
                detail::nameMatches(itemQualified, r->item.data()) ? r->item : localName(itemQualified);
            if (itemName != r->item) {
                note(Path{.parent = &childPath, .name = itemName}.text());
                continue;
            }
            ++index;
            if (r->itemBelow)
                noteNotRead(item, *r->itemBelow, Path{.parent = &childPath, .name = itemName, .index = index},
                            out);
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
        : root_(root), progress_(progress), mode_(mode) {
        scratch_.C = personCounter; // the person counter goes on from where it stands
    }

    ImportSummary run() {
        progress_.addToTotal(root_.Get_Entities().Count() + root_.Get_Projects().Count() +
                             root_.Get_RelatedPeople().Count() + root_.Get_Expenses().Count());
        ImportSummary s;
        noteNotRead(root_.DOMNode(), kRootRead, Path{}, s.notRead);
        notRead_ = &s.notRead;
        readHeader();
        s.entities = readEntities();
        readProjects(s);
        readPeople(s);
        s.expenses = readExpenses();
        return s;
    }

    StagedTables takeTables() { return std::move(staged_); }

private:
    Rows rowsOf(StagingTable& table) const { return Rows(table, mode_.store); }

    void readHeader() {
        const Rows t = rowsOf(scratch_.AHead);
        const Item h(t, Where{}); // the header's elements are the root's own
        t.begin();
        h.put(u"OP"_qs, u"OperationalProgramId", [&] { return root_.Get_OperationalProgramId(); });
        h.put(u"MS"_qs, u"MemberState", [&] { return root_.Get_MemberState(); });
        h.put(u"Currency"_qs, u"Currency", [&] { return root_.Get_Currency(); });
        t.set(u"ID"_qs, 1);
        h.put(u"Date"_qs, u"Date", [&] { return root_.Get_Date(); });
        h.put(u"Author"_qs, u"Author", [&] { return root_.Get_Author(); });
        h.put(u"Authority"_qs, u"ManagingAuthorityId", [&] { return root_.Get_ManagingAuthorityId(); });
        h.put(u"Source"_qs, u"Source", [&] { return root_.Get_Source(); });
        t.end();
    }

    int readEntities() {
        const IXMLECDataExchangeXmlFormat_Entities entities = root_.Get_Entities();
        const int count = entities.Count();
        const Rows t = rowsOf(scratch_.AEntities);
        UniqueIds<int> ids;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const Item x(t, Where{u"Entities", u"Entity", i});
            const IXMLEntity e = entities.Get_Entity(position(i));
            const IXMLAddress address = e.Get_Address();
            t.begin();
            const int id = at(x.where(), u"Id", [&] { return integerId(e.Get_Id()); });
            ids.add(id, x.where());
            t.set(u"ID"_qs, id);
            x.put(u"Name"_qs, u"Name", [&] { return e.Get_Name(); });
            x.put(u"VAT"_qs, u"VAT", [&] { return e.Get_VAT(); });
            x.put(u"EType"_qs, u"Type", [&] { return e.Get_Type_(); });
            x.put(u"Correction"_qs, u"CorrProcurementProcedure",
                  [&] { return e.Get_CorrProcurementProcedure(); });
            x.put(u"Turnover"_qs, u"Turnover", [&] { return amount(e.Get_Turnover()); });
            x.put(u"Number"_qs, u"Address/Number", [&] { return address.Get_Number(); });
            x.put(u"City"_qs, u"Address/City", [&] { return address.Get_City(); });
            x.put(u"Street"_qs, u"Address/Street", [&] { return address.Get_Street(); });
            x.put(u"ExtraInfo"_qs, u"Address/ExtraInfo", [&] { return address.Get_ExtraInfo(); });
            x.put(u"ZipCode"_qs, u"Address/ZipCode", [&] { return address.Get_ZipCode(); });
            x.put(u"Country"_qs, u"Address/Country", [&] { return address.Get_Country(); });
            t.end();
            noteNotReadIn(e, kEntityRead, x.where());
            done(entities);
        }
        return count;
    }

    void readProjects(ImportSummary& s) {
        const IXMLECDataExchangeXmlFormat_Projects projects = root_.Get_Projects();
        const int count = projects.Count();
        s.projects = count;
        const Rows t = rowsOf(scratch_.AProject);
        const Rows partnerRows = rowsOf(scratch_.AProjectPartner);
        const Rows blocks = rowsOf(scratch_.ABlock);
        UniqueIds<QString> ids;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const Item x(t, Where{u"Projects", u"Project", i});
            const IXMLProject p = projects.Get_Project(position(i));
            const QString projectId = p.Get_Id();
            t.begin();
            x.put(u"ID"_qs, u"Id", [&] { return projectId; });
            ids.add(projectId, x.where());
            x.put(u"Status"_qs, u"Status", [&] { return p.Get_Status(); });
            x.put(u"Start"_qs, u"StartDate", [&] { return p.Get_StartDate(); });
            x.put(u"End"_qs, u"EndDate", [&] { return p.Get_EndDate(); });
            x.put(u"ECFinance"_qs, u"ECFinancialAssistance",
                  [&] { return amountText(p.Get_ECFinancialAssistance()); });
            x.put(u"OtherCont"_qs, u"OtherContributions",
                  [&] { return amountText(p.Get_OtherContributions()); });
            x.put(u"Income"_qs, u"Income", [&] { return amountText(p.Get_Income()); });
            x.put(u"TotalCost"_qs, u"TotalCost", [&] { return amountText(p.Get_TotalCost()); });
            x.put(u"Objective"_qs, u"ThematicObjective", [&] { return p.Get_ThematicObjective(); });
            x.put(u"BeneficiaryID"_qs, u"Beneficiary/EntityId",
                  [&] { return p.Get_Beneficiary().Get_EntityId(); });
            t.set(u"PID"_qs, 1);
            x.put(u"Name"_qs, u"Name", [&] { return p.Get_Name(); });
            t.end();

            const IXMLProject_Partners partners = p.Get_Partners();
            const int partnerCount = partners.Count();
            for (int j = 0; j < partnerCount; ++j) {
                const IXMLProject_Partners_Partner partner = partners.Get_Partner(j);
                const Item r(partnerRows, Where{u"Partners", u"Partner", j, &x.where()});
                partnerRows.begin();
                r.put(u"ID"_qs, u"Id", [&] { return integerId(partner.Get_Id()); });
                partnerRows.set(u"PID"_qs, projectId);
                partnerRows.end();
            }
            s.projectPartners += partnerCount;

            const IXMLBlock block = p.Get_Block();
            blocks.begin();
            blocks.set(u"PID"_qs, projectId);
            const Item b(blocks, x.where());
            b.put(u"DG"_qs, u"Block/Dg", [&] { return block.Get_Dg(); });
            b.put(u"Projecttype"_qs, u"Block/ProjectType", [&] { return block.Get_ProjectType(); });
            blocks.end();
            noteNotReadIn(p, kProjectRead, x.where());
            done(projects);
        }
    }

    void readPeople(ImportSummary& s) {
        const IXMLECDataExchangeXmlFormat_RelatedPeople people = root_.Get_RelatedPeople();
        const int count = people.Count();
        s.persons = count;
        const Rows persons = rowsOf(scratch_.APersons);
        const Rows roles = rowsOf(scratch_.ARoles);
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const int n = i + 1; // persons are numbered from 1 in document order
            const Item x(persons, Where{u"RelatedPeople", u"Person", i});
            const IXMLPerson person = people.Get_Person(position(i));
            persons.begin();
            x.put(u"FirstName"_qs, u"FirstName", [&] { return person.Get_FirstName(); });
            x.put(u"LastName"_qs, u"LastName", [&] { return person.Get_LastName(); });
            persons.set(u"id"_qs, n);
            persons.end();
            const IXMLPerson_Roles list = person.Get_Roles();
            const int roleCount = list.Count();
            for (int k = 0; k < roleCount; ++k) {
                const IXMLPerson_Roles_Role role = list.Get_Role(k);
                const Item r(roles, Where{u"Roles", u"Role", k, &x.where()});
                roles.begin();
                roles.set(u"pid"_qs, n);
                r.put(u"projectid"_qs, u"ProjectId", [&] { return role.Get_ProjectId(); });
                r.put(u"function"_qs, u"Function", [&] { return role.Get_Function_(); });
                roles.end();
            }
            s.roles += roleCount;
            noteNotReadIn(person, kPersonRead, x.where());
            done(people);
        }
    }

    int readExpenses() {
        const IXMLECDataExchangeXmlFormat_Expenses expenses = root_.Get_Expenses();
        const int count = expenses.Count();
        const Rows t = rowsOf(scratch_.AExpenses);
        // The fields, found once for the walk over every expense.
        const auto field = [&](const char16_t* name) { return t.field(QString::fromUtf16(name)); };
        const int idField = field(u"id"), amountField = field(u"amounteur"),
                  invoicedField = field(u"invoicedate"), paidField = field(u"paymentdate"),
                  projectField = field(u"projectid"), typeField = field(u"ExpType"),
                  descriptionField = field(u"description");
        UniqueIds<int> ids;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const Item x(t, Where{u"Expenses", u"Expense", i});
            const IXMLExpense e = expenses.Get_Expense(position(i));
            t.begin();
            const int id = at(x.where(), u"Id", [&] { return integerId(e.Get_Id()); });
            ids.add(id, x.where());
            t.set(idField, id);
            x.put(amountField, u"Amount", [&] { return amount(e.Get_Amount()); });
            x.put(invoicedField, u"InvoiceDate", [&] { return e.Get_InvoiceDate(); });
            x.put(paidField, u"PaymentDate", [&] { return e.Get_PaymentDate(); });
            x.put(projectField, u"ProjectId", [&] { return e.Get_ProjectId(); });
            x.put(typeField, u"Type", [&] { return e.Get_Type_(); });
            x.put(descriptionField, u"Description", [&] { return e.Get_Description(); });
            t.end();
            noteNotReadIn(e, kExpenseRead, x.where());
            done(expenses);
        }
        return count;
    }

    void noteNotReadIn(const TXMLNode& item, const Elements& read, const Where& where) const {
        noteNotRead(item.DOMNode(), read, Path{.item = &where}, *notRead_);
    }

    // Where the item at `index` of a section stands now: at the front when the items before it are gone.
    int position(int index) const { return mode_.consume ? 0 : index; }
    void done(const TXMLNodeCollection& items) const {
        if (mode_.consume) items.Delete(0);
    }

    const IXMLECDataExchangeXmlFormat& root_;
    NotRead* notRead_ = nullptr;
    ProgressCounter progress_;
    Mode mode_;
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

QString notReadReport(const NotRead& notRead) {
    if (notRead.count == 0) return {};
    QString text =
        QStringLiteral(
            "%1 element(s) or attribute(s) of the file have no place in the tables and were not read:")
            .arg(notRead.count);
    for (const QString& path : notRead.first)
        text += u'\n' + path;
    if (notRead.count > notRead.first.size())
        text += QStringLiteral("\n... and %1 more").arg(notRead.count - notRead.first.size());
    return text;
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
