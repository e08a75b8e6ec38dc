#include "check/Checker.h"

#include "DecimalFormat.h"
#include "Error.h"
#include "data/DataF.h"
#include "exchange/XmlChars.h"
#include "prepare/HeaderCheck.h"

#include <algorithm>
#include <cmath>

namespace vantrel::check::detail {

namespace {

using forms::readDate;

long long cents(double value) {
    return std::llround(value * 100.0);
}

QString centsText(long long c) {
    return DecimalFormat(QStringLiteral("0.##")).format(qint64(c));
}

template <typename T> T* lookUp(ByText<T>& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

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

size_t placeOf(const SectionDecl& s, std::string_view element) {
    for (size_t i = 0; i < s.fields.size(); ++i)
        if (s.fields[i].element == element) return i;
    throw Error(QStringLiteral("no field ") + QString::fromUtf8(element.data(), qsizetype(element.size())));
}

// The places of the values the rules of a record read, looked up once.
struct Places {
    size_t start = placeOf(kProjectSection, "StartDate");
    size_t end = placeOf(kProjectSection, "EndDate");
    size_t totalCost = placeOf(kProjectSection, "TotalCost");
    size_t ecAssistance = placeOf(kProjectSection, "ECFinancialAssistance");
    size_t otherContributions = placeOf(kProjectSection, "OtherContributions");
    size_t income = placeOf(kProjectSection, "Income");
    size_t projectId = placeOf(kProjectSection, "Id");
    size_t invoiced = placeOf(kExpenseSection, "InvoiceDate");
    size_t paid = placeOf(kExpenseSection, "PaymentDate");
    size_t amount = placeOf(kExpenseSection, "Amount");
};
const Places& places() {
    static const Places known;
    return known;
}

Finding findingAt(RuleId rule, const Record& r, const char* element, const QStringList& args) {
    const Rule& def = ruleOf(rule);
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
    return f;
}

} // namespace

Checker::Checker(const StagingData& widthsFrom) {
    const auto add = [&](const SectionDecl& s) {
        SectionRules& rules = sections_[&s];
        for (size_t i = 0; i < s.fields.size(); ++i) {
            const FieldDecl& d = s.fields[i];
            const StagingTable& t = widthsFrom.requireTable(d.table ? d.table : s.table);
            rules.widths.push_back(
                d.form == Form::Text ? t.fieldDef(t.requireField(QLatin1String(d.field))).width : 0);
            if (d.meaning == Meaning::Key || d.meaning == Meaning::ProjectRef ||
                d.meaning == Meaning::EntityRef)
                rules.related.push_back(i);
        }
    };
    add(kHeaderSection);
    for (const SectionDecl* s : catalogue::kDocumentSections) {
        add(*s);
        for (const catalogue::NestedDecl& n : s->nested)
            add(*n.section);
    }
}

void Checker::entity(const Record& r) {
    count(r);
    fields(r);
}

void Checker::project(const Record& r, std::span<const Record> partners) {
    count(r);
    fields(r);
    const Places& at = places();
    const auto& total = r.values[at.totalCost].amount;
    const std::string_view id = r.values[at.projectId].text;
    if (total && !id.empty() && !lookUp(totals_, id)) {
        totals_.emplace(id, cents(*total));
        projectOrder_.push_back({std::string(id), r.place()});
    }
    for (const Record& p : partners)
        fields(p);
}

void Checker::person(const Record& r, std::span<const Record> roles) {
    fields(r);
    for (const Record& role : roles)
        fields(role);
}

void Checker::expense(const Record& r) {
    count(r);
    fields(r);
    if (const auto& a = r.values[places().amount].amount; a && referencedProject_ > 0) {
        if (spent_.size() < size_t(referencedProject_)) spent_.resize(size_t(referencedProject_));
        std::optional<long long>& spent = spent_[size_t(referencedProject_ - 1)];
        spent = spent.value_or(0) + cents(*a);
    }
}

void Checker::unwritten(RuleId rule, const char* table, int row, const char* field, const QStringList& args) {
    const Rule& def = ruleOf(rule);
    Finding f;
    f.severity = def.severity;
    f.rule = QString::fromLatin1(def.name);
    f.path = QLatin1String(table) + u'[' + QString::number(row + 1) + u"]/" + QLatin1String(field);
    f.message = QString::fromLatin1(def.message).arg(args.value(0), args.value(1));
    f.table = QLatin1String(table);
    f.row = row;
    findings_.push_back(std::move(f));
}

void Checker::foreign(const QString& path) {
    const Rule& def = ruleOf(ContentNamespace);
    findings_.push_back({def.severity,
                         QString::fromLatin1(def.name),
                         path,
                         QString::fromLatin1(def.message).arg(path.section(u'/', -1)),
                         {},
                         -1,
                         {},
                         {}});
}

std::vector<Finding> Checker::finish() {
    const Keys& projects = keys_[&kProjectSection];
    for (const PlacedProject& p : projectOrder_) {
        const int* first = projects.find(std::nullopt, p.id);
        static const std::optional<long long> none;
        const std::optional<long long>& spent =
            first && size_t(*first) <= spent_.size() ? spent_[size_t(*first - 1)] : none;
        const long long total = totals_.at(p.id);
        if (spent && *spent > total)
            report(AmountExpensesExceedTotal, p.record, "TotalCost", {centsText(*spent), centsText(total)});
    }
    return std::move(findings_);
}

void Checker::report(RuleId rule, const Record& r, const char* element, const QStringList& args) {
    findings_.push_back(findingAt(rule, r, element, args));
}

const Checker::SectionRules& Checker::rulesOf(const SectionDecl& s) const {
    if (const SectionRules* known = sections_.find(&s)) return *known;
    throw Error(QStringLiteral("no rules of ") + QLatin1String(s.item));
}

namespace {

// A finding of the value at `i` of a record being judged, kept in the record.
void note(Record& r, size_t i, RuleId rule, const QStringList& args = {}) {
    r.valueFindings.emplace_back(i, findingAt(rule, r, r.section->fields[i].element, args));
}

// Whether a value is read as a number: an integer, an id, a reference to an entity's id.
bool readsAsNumber(const FieldDecl& d) {
    return d.form == Form::Integer || d.form == Form::Id || d.meaning == Meaning::EntityRef;
}

// The number by which a key or a reference to it is compared, when it is an id that reads as one.
std::optional<int> idOf(const FieldDecl& d, const Value& v) {
    return d.form == Form::Id || d.meaning == Meaning::EntityRef ? v.number : std::nullopt;
}

// An amount, read as the import reads it; one of the Amount form is also written back by the export in
// its own form, where an amount held as text is written as it stands.
std::optional<double> amountOf(Record& r, size_t i) {
    const FieldDecl& d = r.section->fields[i];
    const Value& v = r.values[i];
    const forms::Amount a = v.typed ? forms::Amount{*v.amount} : forms::readAmount(v.text);
    if (!a) {
        note(r, i, AmountInvalid, {quoted(v)});
        return std::nullopt;
    }
    if (a.value < 0) note(r, i, AmountNegative, {shown(v)});
    if (d.form == Form::Amount) {
        const QString written =
            v.typed ? forms::rewrittenAmount(a.value) : forms::rewrittenAmount(v.text, a.value);
        if (!written.isEmpty()) note(r, i, AmountPrecision, {quoted(v), written});
    }
    return a.value;
}

void code(const CodeList& list, RuleId rule, Record& r, size_t i) {
    const Value& v = r.values[i];
    if (v.number && !inList(list, *v.number)) note(r, i, rule, {shown(v)});
}

// A value of the header that must not be empty and must pass `valid`.
void headerValue(RuleId rule, bool (*valid)(const QString&), Record& r, size_t i) {
    const std::string_view t = r.values[i].text;
    if (t.empty())
        note(r, i, HeaderEmpty);
    else if (!valid(textOf(t)))
        note(r, i, rule, {quoted(t)});
}

// The rules of a value's meaning that need nothing but the value.
void meaningOfValue(Record& r, size_t i) {
    const FieldDecl& d = r.section->fields[i];
    Value& v = r.values[i];
    const std::string_view t = v.text;
    switch (d.meaning) {
    case Meaning::None:
    case Meaning::ProjectRef:
    case Meaning::Key:
    case Meaning::EntityRef: // related to other records, in order
        break;
    case Meaning::Date: // read before the value's form is judged
        if (!t.empty() && v.date.isNull()) note(r, i, DateInvalid, {quoted(t)});
        break;
    case Meaning::HeaderDate:
        headerValue(
            DateInvalid, [](const QString& x) { return readDate(x).has_value(); }, r, i);
        break;
    case Meaning::AmountText:
        v.amount = amountOf(r, i);
        break;
    case Meaning::Email:
        headerValue(HeaderAuthor, isEmail, r, i);
        break;
    case Meaning::Country:
        headerValue(HeaderMemberState, isMemberStateCode, r, i);
        break;
    case Meaning::Currency:
        headerValue(HeaderCurrency, isIsoCurrencyCode, r, i);
        break;
    case Meaning::StatusCode:
        code(codeLists::status, CodeProjectStatus, r, i);
        break;
    case Meaning::ProjectTypeCode:
        code(codeLists::projectType, CodeProjectType, r, i);
        break;
    case Meaning::EntityTypeCode:
        code(codeLists::entityType, CodeEntityType, r, i);
        break;
    case Meaning::ExpenseTypeCode:
        code(codeLists::expenseType, CodeExpenseType, r, i);
        break;
    }
}

// A finding of a record's values taken together, kept in the record after those of its values.
void noteRecord(Record& r, RuleId rule, const char* element, const QStringList& args) {
    r.valueFindings.emplace_back(r.values.size(), findingAt(rule, r, element, args));
}

// The rules that relate the values of one record to each other: dates in order, a project's total.
void recordRules(Record& r) {
    const Places& at = places();
    const std::vector<Value>& v = r.values;
    if (r.section == &kProjectSection) {
        if (!v[at.start].date.isNull() && !v[at.end].date.isNull() && v[at.start].date > v[at.end].date)
            noteRecord(r, DateOrder, "StartDate", {textOf(v[at.start].text), textOf(v[at.end].text)});
        const auto& total = v[at.totalCost].amount;
        const auto& ec = v[at.ecAssistance].amount;
        const auto& other = v[at.otherContributions].amount;
        const auto& income = v[at.income].amount;
        if (total && ec && other && income) {
            const long long parts = cents(*ec) + cents(*other) + cents(*income);
            if (std::llabs(cents(*total) - parts) > 1)
                noteRecord(r, AmountTotal, "TotalCost", {shown(v[at.totalCost].text), centsText(parts)});
        }
    } else if (r.section == &kExpenseSection) {
        if (!v[at.invoiced].date.isNull() && !v[at.paid].date.isNull() &&
            v[at.paid].date < v[at.invoiced].date)
            noteRecord(r, DatePaidBeforeInvoiced, "PaymentDate",
                       {textOf(v[at.paid].text), textOf(v[at.invoiced].text)});
    }
}

} // namespace

void Checker::judge(Record& r) const {
    const SectionDecl& s = *r.section;
    const std::vector<int>& widths = rulesOf(s).widths;
    for (size_t i = 0; i < s.fields.size(); ++i) {
        const FieldDecl& d = s.fields[i];
        Value& v = r.values[i];
        const std::string_view t = v.text;
        if (v.foreign) {
            note(r, i, ContentNamespace, {QString::fromLatin1(d.element).section(u'/', -1)});
            continue;
        }
        if (!v.plain) {
            note(r, i, ValueNotText);
            continue;
        }
        // A number or a date is read once, unless the source holds it as one.
        if (!v.typed && readsAsNumber(d))
            v.number = d.form == Form::Integer ? forms::readInteger(t) : forms::readId(t);
        if (d.meaning == Meaning::Date && !t.empty()) v.date = readDate(t).value_or(QDate());
        switch (d.form) {
        case Form::Text: {
            const int w = widths[i];
            // A text has no more UTF-16 units than UTF-8 bytes: most are counted by their size.
            if (const qsizetype n = w > 0 && t.size() > size_t(w) ? forms::textLength(t) : 0; n > w)
                note(r, i, ValueTooLong, {QString::number(n), QString::number(w)});
            // A real date is digits and dashes, and a parsed document held only characters it can hold.
            if (const auto c =
                    r.xmlText || !v.date.isNull() ? std::nullopt : exchange::firstCharacterXmlCannotHold(t))
                note(r, i, ValueCharacter, {exchange::characterName(*c)});
            break;
        }
        case Form::Integer:
            if (!v.number) note(r, i, ValueInteger, {quoted(v)});
            break;
        case Form::Id:
            if (!(d.meaning == Meaning::Key && t.empty()) && !v.number) note(r, i, ValueInteger, {quoted(v)});
            break;
        case Form::Boolean:
            if (!forms::readBoolean(t)) note(r, i, ValueBoolean, {quoted(t)});
            break;
        case Form::Amount:
            v.amount = amountOf(r, i);
            break;
        }
        meaningOfValue(r, i);
    }
    recordRules(r);
}

void Checker::fields(const Record& r) {
    referencedProject_ = 0;
    auto judged = r.valueFindings.begin();
    const auto reportThrough = [&](size_t i) {
        for (; judged != r.valueFindings.end() && judged->first <= i; ++judged)
            findings_.push_back(judged->second);
    };
    for (size_t i : rulesOf(*r.section).related) {
        reportThrough(i);
        if (r.values[i].plain && !r.values[i].foreign) relations(r, i);
    }
    reportThrough(r.values.size());
}

void Checker::relations(const Record& r, size_t i) {
    const FieldDecl& d = r.section->fields[i];
    const Value& v = r.values[i];
    const std::string_view t = v.text;
    if (d.meaning == Meaning::Key) {
        if (v.empty()) report(KeyEmpty, r, d.element);
        // Keys are Ids of top-level items, which arrive in document order: the first holder of an Id
        // is remembered by its place, not its path. An empty Id is a key like any other to the import,
        // which refuses a second one as a duplicate.
        Keys& keys = keys_[r.section];
        if (const int* first = keys.find(idOf(d, v), t))
            report(KeyDuplicate, r, d.element, {quoted(v), itemPath({}, *r.section, *first - 1)});
        else
            keys.insert(idOf(d, v), t, ordinal_ + 1);
    } else if (d.meaning == Meaning::ProjectRef) {
        const int* project = keys_[&kProjectSection].find(std::nullopt, t);
        referencedProject_ = project ? *project : 0;
        if (!project) report(ReferenceProject, r, d.element, {quoted(t)});
    } else if (d.meaning == Meaning::EntityRef) {
        if (!keys_[&kEntitySection].find(idOf(d, v), t)) report(ReferenceEntity, r, d.element, {quoted(v)});
    }
}

} // namespace vantrel::check::detail
