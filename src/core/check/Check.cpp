#include "check/Check.h"

#include "DecimalFormat.h"
#include "Error.h"
#include "Keys.h"
#include "ValueForms.h"
#include "data/DataF.h"
#include "exchange/ECDataExchangev20.h"
#include "exchange/XMLDocument.h"
#include "exchange/XmlChars.h"
#include "prepare/Catalogue.h"
#include "prepare/HeaderCheck.h"
#include "prepare/Import.h"
#include "staging/CodeLists.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace vantrel::check {

namespace {

// --- The rules ----------------------------------------------------------------------------------------

enum RuleId {
    ReferenceProject,
    ReferenceEntity,
    KeyEmpty,
    KeyDuplicate,
    CodeProjectStatus,
    CodeProjectType,
    CodeEntityType,
    CodeExpenseType,
    HeaderEmpty,
    HeaderAuthor,
    HeaderMemberState,
    HeaderCurrency,
    DateInvalid,
    DateOrder,
    DatePaidBeforeInvoiced,
    AmountInvalid,
    AmountPrecision,
    AmountNegative,
    AmountTotal,
    AmountExpensesExceedTotal,
    ValueTooLong,
    ValueCharacter,
    ValueInteger,
    ValueBoolean,
    ValueNotText,
    RowNotWritten,
    RowExtraBlock,
    ValuePrepared,
    ContentRepeated,
    ContentNotRead,
    ContentNamespace,
};

constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;

// Indexed by RuleId.
constexpr Rule kRules[] = {
    {"reference.project", E, "%1 names no Project/Id in the file"},
    {"reference.entity", E, "%1 names no Entity/Id in the file"},
    {"key.empty", E, "the Id is empty"},
    {"key.duplicate", E, "%1 is already the Id of %2"},
    {"code.project-status", E, "%1 is not a project status code"},
    {"code.project-type", E, "%1 is not a project type code"},
    {"code.entity-type", E, "%1 is not an entity type code"},
    {"code.expense-type", E, "%1 is not an expense type code"},
    {"header.empty", E, "the header element is empty"},
    {"header.author", E, "%1 is not an e-mail address"},
    {"header.member-state", E,
     "%1 is not a country code as the EU writes them (ISO 3166-1 alpha-2, EL for Greece, UK for the United "
     "Kingdom)"},
    {"header.currency", E, "%1 is not an ISO 4217 currency code"},
    {"date.invalid", E, "%1 is not a date written yyyy-mm-dd"},
    {"date.order", W, "starts on %1, after it ends on %2"},
    {"date.paid-before-invoiced", W, "paid on %1, before it was invoiced on %2"},
    {"amount.invalid", E,
     "%1 is not an amount (digits, a point before the decimals, at most 10^15 either way)"},
    {"amount.precision", W, "%1 has more than two decimals: the export writes it %2"},
    {"amount.negative", W, "%1 is negative"},
    {"amount.total", W, "total cost %1 differs from EC financing + other contributions + income = %2"},
    {"amount.expenses-exceed-total", W, "the project's expenses add up to %1, more than its total cost %2"},
    {"value.too-long", E, "%1 characters, more than the %2 its field holds"},
    {"value.character", E, "holds the character %1, which an XML document cannot hold"},
    {"value.integer", E, "%1 is not an integer"},
    {"value.boolean", E, "%1 is not true or false"},
    {"value.not-text", E, "holds elements or several text nodes where one text is expected"},
    {"row.not-written", W, "%1 names no %2 row, so the export leaves this row out"},
    {"row.extra-block", W, "project %1 already has its block in row %2, so the export leaves this row out"},
    {"value.prepared", W, "the preparation noted: %1%2"}, // %2: empty
    {"content.repeated", E, "a second %1 where the import reads one: what it holds would be lost"},
    {"content.not-read", W, "the import does not read %1: what it holds would be lost"},
    {"content.namespace", E,
     "the first %1 is in another namespace than the document's, which the import refuses"},
};

// --- What each section holds: the catalogue of the format --------------------------------------------

using catalogue::FieldDecl;
using catalogue::kEntitySection;
using catalogue::kExpenseSection;
using catalogue::kHeaderSection;
using catalogue::kPartnerSection;
using catalogue::kPersonSection;
using catalogue::kProjectSection;
using catalogue::kRoleSection;
using catalogue::Meaning;
using catalogue::SectionDecl;
using forms::Form;

// --- One item, as the rules see it ------------------------------------------------------------------------

// A value as the rules read it: its text in UTF-8, viewed where it lies (in the parsed document, or in
// the record's own texts), never turned into a QString unless a finding quotes it.
struct Value {
    std::string_view text;
    bool plain = true;    // false: the element holds more than one text node or child elements
    bool foreign = false; // the first element of its name on the way is in another namespace
};

QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString itemPath(const QString& parent, const SectionDecl& s, int index);

// An item of a section: where it stands (its index among the items of its parent's collection; the
// parent's path for a partner or a role), its values in the order of the section's fields, and on the
// staging tables the row it comes from and the row of its second table (ABlock), -1 when none.
struct Record {
    const SectionDecl* section = nullptr;
    const QString* parent = nullptr;
    int index = -1; // -1: the header, whose elements are named alone
    std::vector<Value> values;
    std::vector<std::string> held; // texts made for the values, reserved whole so that views stay valid
    int row = -1;
    int otherRow = -1;

    // The record's place alone, for a finding made after its values are gone.
    Record place() const { return {section, parent, index, {}, {}, row, otherRow}; }

    std::string_view text(const char* element) const { return values[fieldIndex(element)].text; }

    // The place of the value at `element` among the section's fields.
    size_t fieldIndex(const char* element) const {
        // The rules name the elements by literals: each literal is looked up by its text once per section.
        thread_local std::vector<std::tuple<const SectionDecl*, const char*, size_t>> known;
        for (const auto& [s, e, i] : known)
            if (s == section && e == element) return i;
        for (size_t i = 0; i < section->fields.size(); ++i)
            if (std::string_view(section->fields[i].element) == element) {
                known.emplace_back(section, element, i);
                return i;
            }
        throw Error(QStringLiteral("no field ") + QLatin1String(element));
    }
    // Built only for a finding: most items have none.
    QString path() const {
        return index < 0 ? QString() : itemPath(parent ? *parent : QString(), *section, index);
    }
};

// A value for each section met: there are a handful, so a short list looked through rather than a hash;
// references stay valid as sections are added.
template <typename T> class BySection {
public:
    T* find(const SectionDecl* s) {
        for (auto& [section, value] : items_)
            if (section == s) return &value;
        return nullptr;
    }
    T& operator[](const SectionDecl* s) {
        if (T* value = find(s)) return *value;
        return items_.emplace_back(s, T{}).second;
    }

private:
    std::deque<std::pair<const SectionDecl*, T>> items_;
};

QString itemPath(const QString& parent, const SectionDecl& s, int index) {
    QString path = parent;
    if (!path.isEmpty()) path += u'/';
    return path + QLatin1String(s.collection) + u'/' + QLatin1String(s.item) + u'[' +
           QString::number(index + 1) + u']';
}

QString quoted(const QString& text) {
    return forms::quoteValue(text);
}
QString quoted(std::string_view text) {
    return quoted(textOf(text));
}

// A value shown as it is in a message, unless it is too long to be shown whole.
QString shown(std::string_view text) {
    return text.size() <= 70 ? textOf(text) : quoted(text);
}

// The integer a value of an integer form holds, read as the import reads it.
std::optional<int> integerOf(Form form, std::string_view text) {
    return form == Form::Id ? forms::readId(text) : forms::readInteger(text);
}

using forms::readDate;

long long cents(double value) {
    return std::llround(value * 100.0);
}

QString centsText(long long c) {
    return DecimalFormat(QStringLiteral("0.##")).format(qint64(c));
}

// Texts as keys of a hash, looked up by a view without making a string.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename T> using ByText = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

template <typename T> T* lookUp(ByText<T>& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The keys of one section, each with the index of its first item plus one: an id by its number, as the
// import compares ids, any other key by its text. Numbers need no memory of their own per key.
class Keys {
public:
    void reserve(size_t count) { numbers_.reserve(qsizetype(count)); }
    const int* find(std::optional<int> number, std::string_view text) const {
        if (number) {
            const auto it = numbers_.constFind(*number);
            return it == numbers_.cend() ? nullptr : &*it;
        }
        const auto it = texts_.find(text);
        return it == texts_.end() ? nullptr : &it->second;
    }
    void insert(std::optional<int> number, std::string_view text, int value) {
        if (number)
            numbers_.insert(*number, value);
        else
            texts_.emplace(text, value);
    }

private:
    QHash<int, int> numbers_;
    ByText<int> texts_;
};

bool isEmail(const QString& text) {
    const qsizetype at = text.indexOf(u'@');
    if (at <= 0 || at != text.lastIndexOf(u'@')) return false;
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot < at + 2 || dot == text.size() - 1) return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

bool inList(const CodeList& list, int code) {
    return std::any_of(list.entries.begin(), list.entries.end(),
                       [code](const CodeList::Entry& e) { return e.code == code; });
}

// --- The pass ---------------------------------------------------------------------------------------------

// Applies the rules to the items handed to it, section by section in this order: header, entities,
// projects (each with its partners), people (each with its roles), expenses; then finish().
class Checker {
public:
    explicit Checker(const StagingData& widthsFrom) : widths_(widthsFrom) {}

    void header(const Record& r) { fields(r); }
    // Room for the keys of a section's `count` items, known ahead: the key table then grows once.
    void expect(const SectionDecl& s, int count) { keys_[&s].reserve(size_t(count)); }

    // What the rules of the forms read of a value of the last record given to fields(): a date, an amount.
    const std::optional<QDate>& date(const Record& r, const char* element) const {
        return dates_[r.fieldIndex(element)];
    }
    const std::optional<double>& amount(const Record& r, const char* element) const {
        return amounts_[r.fieldIndex(element)];
    }

    void entity(const Record& r) {
        count(r);
        fields(r);
    }

    void project(const Record& r, const std::vector<Record>& partners) {
        count(r);
        fields(r);
        const auto& start = date(r, "StartDate");
        const auto& end = date(r, "EndDate");
        if (start && end && *start > *end)
            report(DateOrder, r, "StartDate", {textOf(r.text("StartDate")), textOf(r.text("EndDate"))});
        const auto total = amount(r, "TotalCost");
        const auto& ec = amount(r, "ECFinancialAssistance");
        const auto& other = amount(r, "OtherContributions");
        const auto& income = amount(r, "Income");
        if (total && ec && other && income) {
            const long long parts = cents(*ec) + cents(*other) + cents(*income);
            if (std::llabs(cents(*total) - parts) > 1)
                report(AmountTotal, r, "TotalCost", {shown(r.text("TotalCost")), centsText(parts)});
        }
        const std::string_view id = r.text("Id");
        if (total && !id.empty() && !lookUp(totals_, id)) {
            totals_.emplace(id, cents(*total));
            projectOrder_.push_back({std::string(id), r.place()});
        }
        for (const Record& p : partners)
            fields(p); // after the project's own values were used: fields() reads over them
    }

    void person(const Record& r, const std::vector<Record>& roles) {
        fields(r);
        for (const Record& role : roles)
            fields(role);
    }

    void expense(const Record& r) {
        count(r);
        fields(r);
        const auto& invoiced = date(r, "InvoiceDate");
        const auto& paid = date(r, "PaymentDate");
        if (invoiced && paid && *paid < *invoiced)
            report(DatePaidBeforeInvoiced, r, "PaymentDate",
                   {textOf(r.text("PaymentDate")), textOf(r.text("InvoiceDate"))});
        if (const auto& a = amount(r, "Amount")) {
            const std::string_view project = r.text("ProjectId");
            long long* spent = lookUp(spent_, project);
            if (!spent) spent = &spent_.emplace(project, 0).first->second;
            *spent += cents(*a);
        }
    }

    // A row of `table` that the export leaves out: it has no place in the document, so its path names
    // the table's row and field.
    void unwritten(RuleId rule, const char* table, int row, const char* field, const QStringList& args) {
        const Rule& def = kRules[rule];
        Finding f;
        f.severity = def.severity;
        f.rule = QString::fromLatin1(def.name);
        f.path = QLatin1String(table) + u'[' + QString::number(row + 1) + u"]/" + QLatin1String(field);
        f.message = QString::fromLatin1(def.message).arg(args.value(0), args.value(1));
        f.table = QLatin1String(table);
        f.row = row;
        findings_.push_back(std::move(f));
    }

    // A section whose first collection element is in another namespace, at `path`.
    void foreign(const QString& path) {
        const Rule& def = kRules[ContentNamespace];
        findings_.push_back({def.severity,
                             QString::fromLatin1(def.name),
                             path,
                             QString::fromLatin1(def.message).arg(path.section(u'/', -1)),
                             {},
                             -1,
                             {},
                             {}});
    }

    std::vector<Finding> finish() {
        for (const PlacedProject& p : projectOrder_) {
            const long long* spent = lookUp(spent_, p.id);
            const long long total = totals_.at(p.id);
            if (spent && *spent > total)
                report(AmountExpensesExceedTotal, p.record, "TotalCost",
                       {centsText(*spent), centsText(total)});
        }
        return std::move(findings_);
    }

private:
    struct PlacedProject {
        std::string id;
        Record record; // its place only
    };

    void count(const Record& r) { ordinal_ = counts_[r.section]++; }

    void report(RuleId rule, const Record& r, const char* element, const QStringList& args = {}) {
        const Rule& def = kRules[rule];
        // One arg() call, so that a value holding "%2" is not taken for a place of the template.
        const QString templ = QString::fromLatin1(def.message);
        const QString message = args.size() >= 2   ? templ.arg(args[0], args[1])
                                : args.size() == 1 ? templ.arg(args[0])
                                                   : templ;
        Finding f;
        f.severity = def.severity;
        f.rule = QString::fromLatin1(def.name);
        const QString path = r.path();
        f.path = path.isEmpty() ? QString::fromLatin1(element) : path + u'/' + QLatin1String(element);
        f.message = message;
        if (r.row >= 0) {
            const FieldDecl* decl = nullptr;
            for (const FieldDecl& d : r.section->fields)
                if (std::string_view(d.element) == element) decl = &d;
            const bool other = decl && decl->table && r.otherRow >= 0;
            f.table = QLatin1String(other ? decl->table : r.section->table);
            f.row = other ? r.otherRow : r.row;
        }
        findings_.push_back(std::move(f));
    }

    // The widths of a section's text fields (0: no limit), looked up once.
    const std::vector<int>& widthsOf(const SectionDecl& s) {
        if (const std::vector<int>* known = widthCache_.find(&s)) return *known;
        std::vector<int> widths;
        for (const FieldDecl& d : s.fields) {
            const StagingTable& t = widths_.requireTable(d.table ? d.table : s.table);
            widths.push_back(d.form == Form::Text ? t.fieldDef(t.requireField(QLatin1String(d.field))).width
                                                  : 0);
        }
        return widthCache_[&s] = std::move(widths);
    }

    // The rules of each value by its form and meaning.
    void fields(const Record& r) {
        const SectionDecl& s = *r.section;
        const std::vector<int>& widths = widthsOf(s);
        dates_.assign(s.fields.size(), std::nullopt);
        amounts_.assign(s.fields.size(), std::nullopt);
        for (size_t i = 0; i < s.fields.size(); ++i) {
            const FieldDecl& d = s.fields[i];
            const Value& v = r.values[i];
            const std::string_view t = v.text;
            if (v.foreign) {
                report(ContentNamespace, r, d.element, {QString::fromLatin1(d.element).section(u'/', -1)});
                continue;
            }
            if (!v.plain) {
                report(ValueNotText, r, d.element);
                continue;
            }
            switch (d.form) {
            case Form::Text: {
                const int w = widths[i];
                // A text has no more UTF-16 units than UTF-8 bytes: most are counted by their size.
                if (const qsizetype n = w > 0 && t.size() > size_t(w) ? forms::textLength(t) : 0; n > w)
                    report(ValueTooLong, r, d.element, {QString::number(n), QString::number(w)});
                if (const auto c = exchange::firstCharacterXmlCannotHold(t))
                    report(ValueCharacter, r, d.element, {exchange::characterName(*c)});
                break;
            }
            case Form::Integer:
                if (!forms::readInteger(t)) report(ValueInteger, r, d.element, {quoted(t)});
                break;
            case Form::Id:
                if (!(d.meaning == Meaning::Key && t.empty()) && !forms::readId(t))
                    report(ValueInteger, r, d.element, {quoted(t)});
                break;
            case Form::Boolean:
                if (!forms::readBoolean(t)) report(ValueBoolean, r, d.element, {quoted(t)});
                break;
            case Form::Amount:
                amounts_[i] = amountRules(r, d, t);
                break;
            }
            meaningRules(r, i, t);
        }
    }

    // An amount, read as the import reads it; one of the Amount form is also written back by the export
    // in its own form, where an amount held as text is written as it stands.
    std::optional<double> amountRules(const Record& r, const FieldDecl& d, std::string_view t) {
        const forms::Amount a = forms::readAmount(t);
        if (!a) {
            report(AmountInvalid, r, d.element, {quoted(t)});
            return std::nullopt;
        }
        if (a.value < 0) report(AmountNegative, r, d.element, {shown(t)});
        if (d.form == Form::Amount)
            if (const QString written = forms::rewrittenAmount(t, a.value); !written.isEmpty())
                report(AmountPrecision, r, d.element, {quoted(t), written});
        return a.value;
    }

    void code(RuleId rule, const CodeList& list, const Record& r, const FieldDecl& d, std::string_view t) {
        if (const auto n = integerOf(d.form, t); n && !inList(list, *n))
            report(rule, r, d.element, {shown(t)});
    }

    // The number by which a key or a reference to it is compared, when it is an id that reads as one.
    static std::optional<int> idOf(const FieldDecl& d, std::string_view t) {
        return d.form == Form::Id || d.meaning == Meaning::EntityRef ? forms::readId(t) : std::nullopt;
    }

    void headerValue(RuleId rule, bool (*valid)(const QString&), const Record& r, const FieldDecl& d,
                     std::string_view t) {
        if (t.empty())
            report(HeaderEmpty, r, d.element);
        else if (!valid(textOf(t)))
            report(rule, r, d.element, {quoted(t)});
    }

    void meaningRules(const Record& r, size_t i, std::string_view t) {
        const FieldDecl& d = r.section->fields[i];
        switch (d.meaning) {
        case Meaning::None:
            break;
        case Meaning::Key: {
            if (t.empty()) {
                report(KeyEmpty, r, d.element);
                break;
            }
            // Keys are Ids of top-level items, which arrive in document order: the first holder of an Id
            // is remembered by its place, not its path.
            // One look-up in a table that may hold a million Ids: a new Id comes in as 0, the others hold
            // their first item's place plus one.
            Keys& keys = keys_[r.section];
            const std::optional<int> id = idOf(d, t);
            if (const int* first = keys.find(id, t))
                report(KeyDuplicate, r, d.element, {quoted(t), itemPath({}, *r.section, *first - 1)});
            else
                keys.insert(id, t, ordinal_ + 1);
            break;
        }
        case Meaning::ProjectRef:
            if (!keys_[&kProjectSection].find(std::nullopt, t))
                report(ReferenceProject, r, d.element, {quoted(t)});
            break;
        case Meaning::EntityRef:
            if (!keys_[&kEntitySection].find(idOf(d, t), t))
                report(ReferenceEntity, r, d.element, {quoted(t)});
            break;
        case Meaning::Date:
            if (t.empty()) break;
            dates_[i] = readDate(t);
            if (!dates_[i]) report(DateInvalid, r, d.element, {quoted(t)});
            break;
        case Meaning::HeaderDate:
            headerValue(
                DateInvalid, [](const QString& x) { return readDate(x).has_value(); }, r, d, t);
            break;
        case Meaning::AmountText:
            amounts_[i] = amountRules(r, d, t);
            break;
        case Meaning::Email:
            headerValue(HeaderAuthor, isEmail, r, d, t);
            break;
        case Meaning::Country:
            headerValue(HeaderMemberState, isMemberStateCode, r, d, t);
            break;
        case Meaning::Currency:
            headerValue(HeaderCurrency, isIsoCurrencyCode, r, d, t);
            break;
        case Meaning::StatusCode:
            code(CodeProjectStatus, codeLists::status, r, d, t);
            break;
        case Meaning::ProjectTypeCode:
            code(CodeProjectType, codeLists::projectType, r, d, t);
            break;
        case Meaning::EntityTypeCode:
            code(CodeEntityType, codeLists::entityType, r, d, t);
            break;
        case Meaning::ExpenseTypeCode:
            code(CodeExpenseType, codeLists::expenseType, r, d, t);
            break;
        }
    }

    const StagingData& widths_;
    BySection<std::vector<int>> widthCache_;
    std::vector<Finding> findings_;
    BySection<Keys> keys_;                       // section -> Id -> index of its first item + 1
    std::vector<std::optional<QDate>> dates_;    // of the last record's fields, by their place
    std::vector<std::optional<double>> amounts_; // likewise
    BySection<int> counts_;                      // section -> items so far
    int ordinal_ = 0;                            // the current top-level item's index in its section
    ByText<long long> totals_;                   // project Id -> total cost in cents
    ByText<long long> spent_;                    // project Id -> sum of its expenses in cents
    std::vector<PlacedProject> projectOrder_;
};

// --- The document as the source --------------------------------------------------------------------------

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
        i = 0;
        const std::vector<pugi::xml_node> projects = items(root_, kProjectSection, checker);
        checker.expect(kProjectSection, int(projects.size()));
        for (pugi::xml_node p : projects) {
            const QString path = itemPath({}, kProjectSection, i);
            std::vector<Record> partners;
            int j = 0;
            for (pugi::xml_node partner : items(p, kPartnerSection, checker, path))
                partners.push_back(record(partner, kPartnerSection, &path, j++));
            checker.project(record(p, kProjectSection, nullptr, i++), partners);
        }
        i = 0;
        for (pugi::xml_node p : items(root_, kPersonSection, checker)) {
            const QString path = itemPath({}, kPersonSection, i);
            std::vector<Record> roles;
            int k = 0;
            for (pugi::xml_node role : items(p, kRoleSection, checker, path))
                roles.push_back(record(role, kRoleSection, &path, k++));
            checker.person(record(p, kPersonSection, nullptr, i++), roles);
        }
        const std::vector<pugi::xml_node> expenses = items(root_, kExpenseSection, checker);
        checker.expect(kExpenseSection, int(expenses.size()));
        // The expenses are most of a file: their records are read on a second thread a block ahead of
        // the rules, which take them in document order.
        constexpr size_t kBlock = 4096;
        const auto readBlock = [&](size_t from) {
            std::vector<Record> block;
            block.reserve(kBlock);
            for (size_t k = from; k < std::min(from + kBlock, expenses.size()); ++k)
                block.push_back(record(expenses[k], kExpenseSection, nullptr, int(k)));
            return block;
        };
        std::future<std::vector<Record>> next = std::async(std::launch::async, readBlock, size_t(0));
        for (size_t from = 0; from < expenses.size(); from += kBlock) {
            const std::vector<Record> block = next.get();
            if (from + kBlock < expenses.size())
                next = std::async(std::launch::async, readBlock, from + kBlock);
            for (const Record& x : block)
                checker.expense(x);
        }
    }

private:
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

// --- The staging tables as the source ---------------------------------------------------------------------

// Reads the stored rows of the staging tables by position, as the export reads them, each value in the form
// the export writes it.
class StagingSource {
public:
    StagingSource(const StagingData& data, const Progress& progress) : data_(data), progress_(progress) {
        for (const SectionDecl* s : catalogue::kDocumentSections)
            progress_.addToTotal(data_.requireTable(s->table).storedRowCount());
    }

    void run(Checker& checker) {
        checker.header(record(kHeaderSection,
                              data_.requireTable(kHeaderSection.table).storedRowCount() > 0 ? 0 : -1, -1,
                              nullptr, -1));

        const StagingTable& entities = data_.requireTable(kEntitySection.table);
        checker.expect(kEntitySection, entities.storedRowCount());
        for (int i = 0; i < entities.storedRowCount(); ++i) {
            progress_.step();
            checker.entity(record(kEntitySection, i, -1, nullptr, i));
        }

        // The partners and the first block of each project, found through one pass each.
        const catalogue::NestedDecl& partnerDecl = kProjectSection.nested.front();
        const catalogue::SecondTableDecl& blockDecl = *kProjectSection.second;
        const StagingTable& partners = data_.requireTable(kPartnerSection.table);
        const StagingTable& blocks = data_.requireTable(blockDecl.table);
        const int partnerPid = partners.requireField(QLatin1String(partnerDecl.link));
        const int blockPid = blocks.requireField(QLatin1String(blockDecl.link));
        const RowsByKey partnerRows = partners.storedRowsByKey(partnerPid);
        const RowsByKey blockRows = blocks.storedRowsByKey(blockPid);

        const StagingTable& projects = data_.requireTable(kProjectSection.table);
        const int projectId = projects.requireField(QLatin1String(partnerDecl.key));
        QSet<QString> projectIds;
        for (int i = 0; i < projects.storedRowCount(); ++i) {
            progress_.step();
            const QString id = keyText(projects.storedValue(i, projectId));
            projectIds.insert(id);
            const QString path = itemPath({}, kProjectSection, i);
            std::vector<Record> list;
            int j = 0;
            for (int row : partnerRows.value(id))
                list.push_back(record(kPartnerSection, row, -1, &path, j++));
            const auto blocksOfProject = blockRows.constFind(id); // the first block of a project counts
            const int blockRow = blocksOfProject == blockRows.cend() ? -1 : blocksOfProject->front();
            checker.project(record(kProjectSection, i, blockRow, nullptr, i), list);
        }
        // What the export leaves out: partners and blocks of no project, and a project's later blocks.
        for (int j = 0; j < partners.storedRowCount(); ++j) {
            const QString pid = keyText(partners.storedValue(j, partnerPid));
            if (!projectIds.contains(pid))
                checker.unwritten(RowNotWritten, kPartnerSection.table, j, partnerDecl.link,
                                  {quoted(pid), QLatin1String(kProjectSection.table)});
        }
        for (int b = 0; b < blocks.storedRowCount(); ++b) {
            const QString pid = keyText(blocks.storedValue(b, blockPid));
            if (!projectIds.contains(pid))
                checker.unwritten(RowNotWritten, blockDecl.table, b, blockDecl.link,
                                  {quoted(pid), QLatin1String(kProjectSection.table)});
            else if (const int first = blockRows.value(pid).front(); first != b)
                checker.unwritten(RowExtraBlock, blockDecl.table, b, blockDecl.link,
                                  {quoted(pid), QString::number(first + 1)});
        }

        const catalogue::NestedDecl& roleDecl = kPersonSection.nested.front();
        const StagingTable& persons = data_.requireTable(kPersonSection.table);
        const StagingTable& roles = data_.requireTable(kRoleSection.table);
        const int rolePid = roles.requireField(QLatin1String(roleDecl.link));
        const RowsByKey roleRows = roles.storedRowsByKey(rolePid);
        const int personId = persons.requireField(QLatin1String(roleDecl.key));
        for (int i = 0; i < persons.storedRowCount(); ++i) {
            progress_.step();
            const QString path = itemPath({}, kPersonSection, i);
            const QVariant id = persons.storedValue(i, personId);
            std::vector<Record> list;
            int k = 0;
            if (id.isValid())
                for (int row : roleRows.value(keyText(id)))
                    list.push_back(record(kRoleSection, row, -1, &path, k++));
            checker.person(record(kPersonSection, i, -1, nullptr, i), list);
        }
        QSet<QString> personIds;
        for (int i = 0; i < persons.storedRowCount(); ++i)
            if (const QVariant id = persons.storedValue(i, personId); id.isValid())
                personIds.insert(keyText(id));
        for (int k = 0; k < roles.storedRowCount(); ++k) {
            const QVariant pid = roles.storedValue(k, rolePid);
            if (!pid.isValid() || !personIds.contains(keyText(pid)))
                checker.unwritten(RowNotWritten, kRoleSection.table, k, roleDecl.link,
                                  {quoted(pid.toString()), QLatin1String(kPersonSection.table)});
        }

        const StagingTable& expenses = data_.requireTable(kExpenseSection.table);
        checker.expect(kExpenseSection, expenses.storedRowCount());
        for (int i = 0; i < expenses.storedRowCount(); ++i) {
            progress_.step();
            checker.expense(record(kExpenseSection, i, -1, nullptr, i));
        }
    }

private:
    // The item of row `row` (-1: no row, every value as an empty field gives it) of the section's table;
    // fields of a second table come from its row `otherRow`.
    Record record(const SectionDecl& s, int row, int otherRow, const QString* parent, int index) const {
        Record r;
        r.section = &s;
        r.parent = parent;
        r.index = index;
        r.row = row;
        r.otherRow = otherRow;
        const std::vector<Column>& columns = columnsOf(s);
        r.values.reserve(columns.size());
        r.held.reserve(columns.size());
        std::string scratch;
        for (size_t i = 0; i < columns.size(); ++i) {
            const FieldDecl& d = s.fields[i];
            const int at = d.table ? otherRow : row;
            r.values.push_back(
                {at >= 0 ? written(d.form, columns[i], at, scratch, r.held) : forms::writeEmpty(d.form),
                 true});
        }
        return r;
    }

    // The table and field index of each field of a section, looked up once.
    struct Column {
        const StagingTable* table;
        int field;
    };
    const std::vector<Column>& columnsOf(const SectionDecl& s) const {
        if (const std::vector<Column>* known = columns_.find(&s)) return *known;
        std::vector<Column> list;
        for (const FieldDecl& d : s.fields) {
            const StagingTable& t = data_.requireTable(d.table ? d.table : s.table);
            list.push_back({&t, t.requireField(QLatin1String(d.field))});
        }
        return columns_[&s] = std::move(list);
    }
    mutable BySection<std::vector<Column>> columns_;

    // The value of `column` in row `row` in the export's form, viewed in the row's own bytes or in `held`; an
    // amount as it is held, so that the rules see what the export would round.
    static std::string_view written(Form form, const Column& column, int row, std::string& scratch,
                                    std::vector<std::string>& held) {
        const StagingTable::StoredRow stored = column.table->storedRow(row);
        const int field = column.field;
        switch (form) {
        case Form::Text: {
            const std::string_view text = stored.utf8(field, scratch);
            return text.data() == scratch.data() ? held.emplace_back(text) : text;
        }
        case Form::Integer:
            return held.emplace_back(std::to_string(stored.integer(field)));
        case Form::Id:
            return stored.isNull(field) ? std::string_view()
                                        : held.emplace_back(std::to_string(stored.integer(field)));
        case Form::Boolean:
            return forms::writeBoolean(stored.boolean(field));
        case Form::Amount:
            return stored.isNull(field) ? std::string_view("0")
                                        : held.emplace_back(keyText(stored.value(field)).toStdString());
        }
        return {};
    }

    const StagingData& data_;
    ProgressCounter progress_;
};

} // namespace

std::span<const Rule> checkRules() {
    return kRules;
}

std::vector<Finding> checkDocument(const exchange::XMLDocument& doc) {
    const pugi::xml_node root = doc.DocumentElement();
    const std::string ns = doc.TargetNamespace().toStdString();
    if (!root || localName(root.name()) != "ECDataExchangeXmlFormat" ||
        exchange::detail::namespaceOf(root) != ns)
        throw Error(QStringLiteral("Interface not supported"));
    // What the import would not read, every such element or attribute in document order: looked for on a
    // second thread while the rules run, and listed after their findings.
    std::vector<Finding> unread;
    std::future<void> lookingForUnread = std::async(std::launch::async, [&] {
        NotRead notRead;
        notRead.each = [&](const QString& path, bool repeated) {
            const Rule& rule = kRules[repeated ? ContentRepeated : ContentNotRead];
            unread.push_back({rule.severity,
                              QString::fromLatin1(rule.name),
                              path,
                              QString::fromLatin1(rule.message).arg(path.section(u'/', -1)),
                              {},
                              -1,
                              {},
                              {}});
        };
        noteNotRead(doc, notRead);
    });
    const StagingData widths;
    Checker checker(widths);
    DocumentSource(root, ns).run(checker);
    std::vector<Finding> findings = checker.finish();
    lookingForUnread.get();
    findings.insert(findings.end(), std::make_move_iterator(unread.begin()),
                    std::make_move_iterator(unread.end()));
    return findings;
}

std::vector<Finding> checkFile(const QString& fileName, const QString& namespaceUri, qint64 maxInputSize) {
    exchange::XMLDocument doc;
    doc.SetTargetNamespace(namespaceUri);
    doc.SetMaxInputSize(maxInputSize);
    doc.LoadFromFile(fileName);
    return checkDocument(doc);
}

// The values the preparation wrote in place of eMS values (a NULL, a zero date, a cut text), where the tables
// still hold them: a row that was removed, or whose value was corrected, is no finding.
void reportPreparedNotes(const StagingData& data, Checker& checker) {
    QHash<QString, RowsByKey> rowsOf; // "table.keyField" -> its rows by key
    for (const PreparedValueNote& n : data.preparedNotes) {
        const QByteArray table = n.table.toLatin1(), field = n.field.toLatin1();
        const StagingTable& t = data.requireTable(table.constData());
        const QString indexName = n.table + u'.' + n.keyField;
        if (!rowsOf.contains(indexName))
            rowsOf.insert(indexName, t.storedRowsByKey(t.requireField(n.keyField)));
        const std::vector<int> rows = rowsOf[indexName].value(n.key);
        if (rows.empty() ||
            keyText(t.storedValue(rows.front(), t.requireField(n.field))) != keyText(n.written))
            continue;
        checker.unwritten(ValuePrepared, table.constData(), rows.front(), field.constData(), {n.note, {}});
    }
}

std::vector<Finding> checkStaging(const StagingData& data, const Progress& progress) {
    Checker checker(data);
    StagingSource(data, progress).run(checker);
    reportPreparedNotes(data, checker);
    return checker.finish();
}

QString severityName(Severity severity) {
    return severity == Severity::Error ? u"error"_qs : u"warning"_qs;
}

int errorCount(const std::vector<Finding>& findings) {
    return int(std::count_if(findings.begin(), findings.end(),
                             [](const Finding& f) { return f.severity == Severity::Error; }));
}

} // namespace vantrel::check
