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

} // namespace

const std::optional<QDate>& Checker::date(const Record& r, const char* element) const {
    return dates_[r.fieldIndex(element)];
}

const std::optional<double>& Checker::amount(const Record& r, const char* element) const {
    return amounts_[r.fieldIndex(element)];
}

void Checker::entity(const Record& r) {
    count(r);
    fields(r);
}

void Checker::project(const Record& r, const std::vector<Record>& partners) {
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

void Checker::person(const Record& r, const std::vector<Record>& roles) {
    fields(r);
    for (const Record& role : roles)
        fields(role);
}

void Checker::expense(const Record& r) {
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
    for (const PlacedProject& p : projectOrder_) {
        const long long* spent = lookUp(spent_, p.id);
        const long long total = totals_.at(p.id);
        if (spent && *spent > total)
            report(AmountExpensesExceedTotal, p.record, "TotalCost", {centsText(*spent), centsText(total)});
    }
    return std::move(findings_);
}

void Checker::report(RuleId rule, const Record& r, const char* element, const QStringList& args) {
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
    findings_.push_back(std::move(f));
}

const std::vector<int>& Checker::widthsOf(const SectionDecl& s) {
    if (const std::vector<int>* known = widthCache_.find(&s)) return *known;
    std::vector<int> widths;
    for (const FieldDecl& d : s.fields) {
        const StagingTable& t = widths_.requireTable(d.table ? d.table : s.table);
        widths.push_back(d.form == Form::Text ? t.fieldDef(t.requireField(QLatin1String(d.field))).width : 0);
    }
    return widthCache_[&s] = std::move(widths);
}

void Checker::fields(const Record& r) {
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

std::optional<double> Checker::amountRules(const Record& r, const FieldDecl& d, std::string_view t) {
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

void Checker::code(RuleId rule, const CodeList& list, const Record& r, const FieldDecl& d,
                   std::string_view t) {
    if (const auto n = integerOf(d.form, t); n && !inList(list, *n)) report(rule, r, d.element, {shown(t)});
}

std::optional<int> Checker::idOf(const FieldDecl& d, std::string_view t) {
    return d.form == Form::Id || d.meaning == Meaning::EntityRef ? forms::readId(t) : std::nullopt;
}

void Checker::meaningRules(const Record& r, size_t i, std::string_view t) {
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
        if (!keys_[&kEntitySection].find(idOf(d, t), t)) report(ReferenceEntity, r, d.element, {quoted(t)});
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

void Checker::headerValue(RuleId rule, bool (*valid)(const QString&), const Record& r, const FieldDecl& d,
                          std::string_view t) {
    if (t.empty())
        report(HeaderEmpty, r, d.element);
    else if (!valid(textOf(t)))
        report(rule, r, d.element, {quoted(t)});
}

} // namespace vantrel::check::detail
