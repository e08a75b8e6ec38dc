/*
 * Turns the check's findings into plain words: a rule's title and what-to-do sentence from a
 * static table, a field caption taken from the finding's path, and the record named from its own
 * key values. Findings from the staging tables are named by table and row through StagingRecords,
 * which reads stored rows and looks persons up by id. Findings from a loaded document are named by
 * path through DocumentRecords, which walks the collection and item steps of the path through the
 * tree and caches each collection's items. Both hand a field-to-text callback to recordWords,
 * which builds the words for each table, and nameRecords sets field and record on every finding in
 * place.
 */
#include "check/FindingText.h"

#include "Keys.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "exchange/XMLNode.h"
#include "prepare/Catalogue.h"
#include "staging/Captions.h"

#include <QHash>

#include <optional>
#include <string>

namespace vantrel::check {

namespace {

// Beside the rule table of the check: one line per rule.
constexpr RuleWords kRuleWords[] = {
    {"reference.project", "is not among the projects",
     "Choose one of the projects, or add the project it names."},
    {"reference.entity", "is not among the entities",
     "Choose one of the entities, or add the entity it names."},
    {"key.empty", "is empty, but every record needs its own", "Give the record its number."},
    {"key.duplicate", "is the same as another record's",
     "Give one of the two records another number, or remove the one that is there twice."},
    {"code.project-status", "is not one of the project statuses", "Choose a status from the list."},
    {"code.project-type", "is not one of the project types", "Choose a project type from the list."},
    {"code.entity-type", "is not one of the entity types", "Choose an entity type from the list."},
    {"code.expense-type", "is not one of the expense types", "Choose an expense type from the list."},
    {"header.empty", "is empty", "Fill it in on the \"Header\" tab, or above the tables before the export."},
    {"header.author", "is not an e-mail address", "Enter the author's e-mail address, as name@example.org."},
    {"header.member-state", "is not a country code",
     "Enter the two-letter code the EU uses, such as HU (EL for Greece, UK for the United Kingdom)."},
    {"header.currency", "is not a currency code", "Enter a three-letter currency code, such as EUR."},
    {"date.invalid", "is not a real date", "Enter a day that exists, written yyyy-mm-dd."},
    {"date.order", "is after the end", "Correct the start or the end date."},
    {"date.paid-before-invoiced", "is before the invoice date",
     "Compare the payment and invoice dates with the invoice and correct the wrong one."},
    {"amount.invalid", "is not an amount",
     "Enter digits with a point before the decimals, such as 1234.56, within 10^15."},
    {"amount.precision", "has more than two decimals",
     "Round the amount to cents yourself, or accept the export's rounding."},
    {"amount.negative", "is negative", "Check whether the amount is a correction; if not, remove the minus."},
    {"amount.total", "does not equal EC financing + other contributions + income",
     "Correct the total cost or one of its parts so that they add up."},
    {"amount.expenses-exceed-total", "is less than the project's expenses",
     "Check the project's expenses for one counted twice or in the wrong project, and its total cost."},
    {"value.too-long", "is longer than its field holds", "Shorten the text."},
    {"value.character", "holds a character a file cannot hold",
     "Remove the character, which usually comes with a text pasted from another program."},
    {"value.integer", "is not a whole number", "Enter a whole number."},
    {"value.boolean", "is not true or false", "Enter true or false."},
    {"value.not-text", "holds more than one value", "Correct the file: the element holds one text."},
    {"row.not-written", "names no record, so the export leaves this row out",
     "Choose an existing record, or delete the row."},
    {"row.extra-block", "already has a project type in another row, so the export leaves this row out",
     "Delete the extra row, or give it to the project it belongs to."},
    {"value.prepared", "was written by the preparation in place of what eMS holds",
     "Compare the value with eMS and correct it here or in eMS."},
    {"content.repeated", "is in the file twice, and the import reads only the first",
     "Move what the second holds into the first, or it is lost on import."},
    {"content.not-read", "is not read by the import",
     "Remove it, or expect what it holds to be lost on import."},
    {"content.namespace", "is in another namespace than the document's",
     "Write the element in the document's namespace."},
};

const RuleWords* wordsOf(const QString& rule) {
    for (const RuleWords& w : kRuleWords)
        if (rule == QLatin1String(w.rule)) return &w;
    return nullptr;
}

// A long name shortened for a record's words.
QString brief(const QString& text) {
    const QString t = text.simplified();
    // simplified() first collapses runs of whitespace; a 50-character name then becomes its first
    // 39 characters plus the ellipsis, 40 in all, while names of 40 or fewer pass whole.
    return t.size() <= 40 ? t : t.left(39) + u'…';
}

QString withNumber(const char* noun, const QString& number) {
    // ("project", "12") gives "project 12"; an empty number gives "project without a number", so a
    // record is still named when its key is missing.
    return QLatin1String(noun) + (number.isEmpty() ? u" without a number"_qs : u' ' + number);
}

// "(a, b)" of the non-empty parts; empty when there are none.
QString inBrackets(const QStringList& parts) {
    QStringList given;
    for (const QString& p : parts)
        if (!p.isEmpty()) given << p;
    // {"invoice 7", "", "project P1"} gives " (invoice 7, project P1)"; the leading space lets
    // callers append it straight after the noun.
    return given.isEmpty() ? QString() : u" ("_qs + given.join(u", "_qs) + u')';
}

// A person as people write them: first and last name.
QString fullName(const QString& first, const QString& last) {
    // The outer trim removes the joining space when either part is empty, so two empty names give
    // empty text, which callers test for.
    return QString(first.trimmed() + u' ' + last.trimmed()).trimmed();
}

QString labelled(const char* label, const QString& value) {
    // An empty value gives empty text, so an absent part drops out together with its label instead
    // of leaving a dangling " of project ".
    return value.isEmpty() ? QString() : QLatin1String(label) + value;
}

// The sections whose items appear as steps of a document path; the header is not here because its
// elements stand alone under the root.
const catalogue::SectionDecl* const kSections[] = {&catalogue::kProjectSection, &catalogue::kPartnerSection,
                                                   &catalogue::kEntitySection,  &catalogue::kPersonSection,
                                                   &catalogue::kRoleSection,    &catalogue::kExpenseSection};

const catalogue::SectionDecl* sectionOfItem(QStringView item) {
    for (const catalogue::SectionDecl* s : kSections)
        if (item == QLatin1String(s->item)) return s;
    return nullptr;
}

// One step of an item path: "Expense[193]" -> ("Expense", 192).
std::optional<std::pair<QString, int>> itemStep(const QString& step) {
    const qsizetype open = step.indexOf(u'[');
    // open <= 0 rejects a step with no bracket (-1) and one with no name before the bracket (0).
    if (open <= 0 || !step.endsWith(u']')) return std::nullopt;
    bool ok = false;
    // The text between the brackets must be an integer; n < 1 is refused because path indices
    // count from 1, while the result counts from 0.
    const int n = step.mid(open + 1, step.size() - open - 2).toInt(&ok);
    if (!ok || n < 1) return std::nullopt;
    return std::pair{step.left(open), n - 1};
}

// A path cut into its items ("Projects/Project[2]/Partners/Partner[1]") and the element below the last
// ("Id"); the header's elements stand alone.
struct PathParts {
    struct Item {
        const catalogue::SectionDecl* section;
        int index;
    };
    std::vector<Item> items;
    QString element;
};

// Steps are taken in pairs, a collection followed by an item of the section owning that
// collection. "Projects/Project[2]/Partners/Partner[1]/Id" gives two items (project at 1, partner
// at 0) and the element "Id". The first pair that does not match stops the walk, and all remaining
// steps become the element, so a path with no item steps yields no items and the whole path as
// element.
PathParts partsOf(const QString& path) {
    PathParts parts;
    const QStringList steps = path.split(u'/');
    qsizetype i = 0;
    while (i + 1 < steps.size()) {
        const auto step = itemStep(steps[i + 1]);
        const catalogue::SectionDecl* s = step ? sectionOfItem(step->first) : nullptr;
        if (!s || steps[i] != QLatin1String(s->collection)) break;
        parts.items.push_back({s, step->second});
        i += 2;
    }
    parts.element = QStringList(steps.mid(i)).join(u'/');
    return parts;
}

// The field's caption of a value at `element` of an item of section `s` (nullptr: the header); the
// element's own name where the catalogue has none there.
QString fieldWordsAt(const catalogue::SectionDecl* s, const QString& element) {
    // No element means the path names a whole item, which has no field caption.
    if (element.isEmpty()) return {};
    const catalogue::SectionDecl& section = s ? *s : catalogue::kHeaderSection;
    // Catalogue element names are compared byte for byte, so a nested element such as
    // "Address/City" must match its declaration exactly.
    const QByteArray e = element.toLatin1();
    for (const catalogue::FieldDecl& d : section.fields)
        if (e == d.element)
            return captions::fieldWords(QLatin1String(d.table ? d.table : section.table),
                                        QLatin1String(d.field));
    // An element the catalogue does not declare falls back to its last step: "Address/City" gives
    // "City".
    return element.section(u'/', -1);
}

// The field of a finding: a staging table's row ("AProjectPartner[3]/PID") or a place in the document.
QString fieldOfFinding(const Finding& f) {
    // Staging findings carry their table and a path such as "AProjectPartner[3]/PID", whose part
    // after the first slash is the field name; any other path is read as a document path.
    if (!f.table.isEmpty() && f.path.startsWith(f.table + u'['))
        return captions::fieldWords(f.table, f.path.section(u'/', 1));
    const PathParts parts = partsOf(f.path);
    // The caption comes from the innermost item's section, or from the header when the path has no
    // items.
    return fieldWordsAt(parts.items.empty() ? nullptr : parts.items.back().section, parts.element);
}

// --- The document --------------------------------------------------------------------------------------

using exchange::detail::localName;

// Names the record behind a document path by walking the tree. Items count only when both they and
// their collection are in the target namespace, so indexes line up with the check's paths. One
// instance serves many findings: each collection's item list is built once and kept in index_.
class DocumentRecords {
public:
    DocumentRecords(pugi::xml_node root, std::string ns) : root_(root), ns_(std::move(ns)) {}

    QString words(const QString& path) {
        const PathParts parts = partsOf(path);
        if (parts.items.empty()) {
            // With no items the path lies directly under the root, and its first step decides
            // between a header field and anything else in the file.
            const QByteArray e = parts.element.section(u'/', 0, 0).toLatin1();
            return catalogue::fieldOf("", e.constData()) ? u"the header"_qs : u"the file"_qs;
        }
        // The items on the way, each found in its collection's index.
        std::vector<pugi::xml_node> nodes;
        pugi::xml_node at = root_;
        // `where` grows into the collection's path, "Projects", then
        // "Projects/Project[2]/Partners", and is the cache key, so two partners of one project
        // share one list.
        QString where;
        for (const PathParts::Item& item : parts.items) {
            where += (where.isEmpty() ? QString() : u"/"_qs) + QLatin1String(item.section->collection);
            const std::vector<pugi::xml_node>& list = itemsAt(where, at, *item.section);
            // An index beyond the items counted here gives empty words rather than naming some
            // other record.
            if (item.index >= int(list.size())) return {};
            at = list[size_t(item.index)];
            nodes.push_back(at);
            where += u'/' + QLatin1String(item.section->item) + u'[' + QString::number(item.index + 1) + u']';
        }
        const catalogue::SectionDecl& s = *parts.items.back().section;
        // The item one level up, or a null node for a top-level item; partner and role words read
        // their owner's values from it.
        const pugi::xml_node parent = nodes.size() > 1 ? nodes[nodes.size() - 2] : pugi::xml_node();
        return recordWords(QLatin1String(s.table), [&](const QString& field) -> QString {
            // A partner's PID is not one of its own elements but the Id of the item above it; a
            // role's person is the name held by the item above it.
            if (&s == &catalogue::kPartnerSection && field == u"PID") return text(parent, "Id");
            if (&s == &catalogue::kRoleSection && field == u"person")
                return fullName(text(parent, "FirstName"), text(parent, "LastName"));
            const QByteArray name = field.toLatin1();
            for (const catalogue::FieldDecl& d : s.fields)
                if (!d.table && name == d.field) return text(at, d.element);
            return {};
        });
    }

private:
    bool inTargetNamespace(pugi::xml_node e) const {
        const auto ns = exchange::detail::namespaceOf(e);
        // An element whose namespace namespaceOf cannot give counts as outside the target
        // namespace.
        return ns && *ns == ns_;
    }

    // The first child element of `parent` named `name` locally.
    static pugi::xml_node child(pugi::xml_node parent, std::string_view name) {
        // Matches the local name only, whatever the element's prefix or namespace; itemsAt does
        // the namespace test where counting depends on it.
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
        return {};
    }

    // The text at `element` ("Address/City") below `item`.
    static QString text(pugi::xml_node item, std::string_view element) {
        pugi::xml_node at = item;
        // One step per slash; a missing step leaves `at` null, ends the walk and gives empty text.
        while (at && !element.empty()) {
            const auto slash = element.find('/');
            at = child(at, element.substr(0, slash));
            element = slash == std::string_view::npos ? std::string_view() : element.substr(slash + 1);
        }
        // pugixml's child_value is the element's first text child, so an element with mixed
        // content reads only its first run of text.
        return at ? QString::fromUtf8(at.child_value()) : QString();
    }

    // The items of section `s` in the collection below `parent`, counted as the check counts them.
    const std::vector<pugi::xml_node>& itemsAt(const QString& where, pugi::xml_node parent,
                                               const catalogue::SectionDecl& s) {
        // A cached list is returned without looking at `parent` again, since the key already
        // spells the whole route to the collection.
        if (const auto known = index_.constFind(where); known != index_.cend()) return *known;
        std::vector<pugi::xml_node> list;
        const pugi::xml_node collection = child(parent, s.collection);
        // An absent or foreign collection is cached as an empty list, so it too is looked for only
        // once.
        if (collection && inTargetNamespace(collection))
            for (pugi::xml_node c = collection.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element && localName(c.name()) == s.item && inTargetNamespace(c))
                    list.push_back(c);
        return *index_.insert(where, std::move(list));
    }

    pugi::xml_node root_;
    std::string ns_;
    QHash<QString, std::vector<pugi::xml_node>> index_; // collection path -> its items
};

// --- The staging tables ---------------------------------------------------------------------------------

class StagingRecords {
public:
    // Keeps a reference, so the StagingData must outlive this object.
    explicit StagingRecords(const StagingData& data) : data_(data) {}

    QString words(const QString& table, int row) {
        const StagingTable* t = tableNamed(table);
        // An unknown table or a row outside the stored rows gives empty words.
        if (!t || row < 0 || row >= t->storedRowCount()) return {};
        const StagingTable::StoredRow stored = t->storedRow(row);
        return recordWords(table, [&](const QString& field) -> QString {
            if (t == &data_.ARoles && field == u"person")
                return personName(stored.value(t->requireField(u"pid"_qs)));
            const int f = t->fieldIndex(field);
            // A field the table does not have reads as empty, as recordWords expects.
            return f < 0 ? QString() : stored.value(f).toString();
        });
    }

private:
    const StagingTable* tableNamed(const QString& name) const {
        for (const StagingTable* t : {&data_.AHead, &data_.AProject, &data_.AProjectPartner, &data_.ABlock,
                                      &data_.AEntities, &data_.APersons, &data_.ARoles, &data_.AExpenses})
            if (t->name() == name) return t;
        return nullptr;
    }

    // The name of the person whose id is `pid`, found through an index built at the first role.
    QString personName(const QVariant& pid) {
        const StagingTable& persons = data_.APersons;
        // The id index over APersons is built on the first role and kept, so naming many roles
        // costs one pass over the persons.
        if (!personRows_) personRows_ = persons.storedRowsByKey(persons.requireField(u"id"_qs));
        const auto rows = personRows_->constFind(keyText(pid));
        // An invalid pid or an id no person has gives empty text; when several persons share an
        // id, the first row found is used.
        if (!pid.isValid() || rows == personRows_->cend()) return {};
        const StagingTable::StoredRow p = persons.storedRow(rows->front());
        return fullName(p.string(persons.requireField(u"FirstName"_qs)),
                        p.string(persons.requireField(u"LastName"_qs)));
    }

    const StagingData& data_;
    std::optional<RowsByKey> personRows_;
};

} // namespace

std::span<const RuleWords> ruleWords() {
    return kRuleWords;
}

QString problemText(const Finding& finding) {
    const RuleWords* w = wordsOf(finding.rule);
    // A rule without words is shown by its bare name.
    if (!w) return finding.rule;
    const QString title = QString::fromLatin1(w->title);
    // Without a field the title stands alone and is capitalised: "is empty" becomes "Is empty".
    if (finding.field.isEmpty()) return title.left(1).toUpper() + title.mid(1);
    return finding.field + u' ' + title;
}

QString todoText(const Finding& finding) {
    const RuleWords* w = wordsOf(finding.rule);
    return w ? QString::fromLatin1(w->todo) : QString();
}

QString recordWords(const QString& table, const std::function<QString(const QString& field)>& value) {
    // Every value is trimmed, so a value of only whitespace counts as absent to withNumber,
    // inBrackets and labelled.
    const auto v = [&](const char* field) { return value(QLatin1String(field)).trimmed(); };
    if (table == u"AHead") return u"the header"_qs;
    // ID "12" and Name "Road works" give "project 12 (Road works)".
    if (table == u"AProject") return withNumber("project", v("ID")) + inBrackets({brief(v("Name"))});
    if (table == u"AProjectPartner")
        return withNumber("partner", v("ID")) + inBrackets({brief(v("Name"))}) +
               labelled(" of project ", v("PID"));
    if (table == u"ABlock") return u"project type"_qs + labelled(" of project ", v("PID"));
    if (table == u"AEntities") return withNumber("entity", v("ID")) + inBrackets({brief(v("Name"))});
    if (table == u"APersons") {
        const QString name = fullName(v("FirstName"), v("LastName"));
        return name.isEmpty() ? u"person without a name"_qs : u"person "_qs + name;
    }
    if (table == u"ARoles")
        return u"role"_qs + inBrackets({v("function")}) + labelled(" of ", v("person")) +
               labelled(" in project ", v("projectid"));
    if (table == u"AExpenses")
        return withNumber("expense", v("id")) +
               inBrackets({labelled("invoice ", v("invoiceno")), labelled("project ", v("projectid"))});
    // A table not listed above is named by its own name.
    return table;
}

QString recordWords(const StagingData& data, const QString& table, int row) {
    return StagingRecords(data).words(table, row);
}

QStringList recordKeyFields(const QString& table) {
    // Built on the first call; a table not listed gets an empty list.
    static const QHash<QString, QStringList> keys{
        {u"AProject"_qs, {u"ID"_qs}},
        {u"AProjectPartner"_qs, {u"PID"_qs, u"ID"_qs}},
        {u"ABlock"_qs, {u"PID"_qs, u"DG"_qs, u"Projecttype"_qs}},
        {u"AEntities"_qs, {u"ID"_qs}},
        {u"APersons"_qs, {u"id"_qs}},
        {u"ARoles"_qs, {u"pid"_qs, u"projectid"_qs, u"function"_qs}},
        {u"AExpenses"_qs, {u"id"_qs}},
    };
    return keys.value(table);
}

void nameRecords(std::vector<Finding>& findings, const StagingData& data) {
    // One StagingRecords for all findings, so the person index is built at most once.
    StagingRecords records(data);
    for (Finding& f : findings) {
        f.field = fieldOfFinding(f);
        // Findings without a table belong to the header.
        f.record = f.table.isEmpty() ? u"the header"_qs : records.words(f.table, f.row);
    }
}

void nameRecords(std::vector<Finding>& findings, const exchange::XMLDocument& doc) {
    // One DocumentRecords for all findings, so each collection is indexed once however many
    // findings point into it.
    DocumentRecords records(doc.DocumentElement(), doc.TargetNamespace().toStdString());
    for (Finding& f : findings) {
        f.field = fieldOfFinding(f);
        f.record = records.words(f.path);
    }
}

} // namespace vantrel::check
