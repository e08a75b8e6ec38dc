// The import walks a document's sections, reading each item into rows of the staging tables built aside
// (or only counting it), and hands the tables over. What it reads of an element is ImportShapes, finding
// those elements and noting the rest ImportElements, reading an item's values ImportItem, and the notes
// for the user ImportNotes.
#include "prepare/Import.h"

#include "data/DataF.h"
#include "exchange/ECDataExchangev20.h"
#include "prepare/Catalogue.h"
#include "prepare/ImportItem.h"

#include <vector>

namespace vantrel {

using namespace exchange;
using namespace importing;
using catalogue::FieldDecl;
using catalogue::SectionDecl;

namespace {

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
