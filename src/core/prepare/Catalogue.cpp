#include "prepare/Catalogue.h"

namespace vantrel::catalogue {

namespace {

using F = Form;
using M = Meaning;

const FieldDecl kHeader[] = {
    {"Source", "Source", F::Text},
    {"Date", "Date", F::Text, M::HeaderDate},
    {"Author", "Author", F::Text, M::Email},
    {"ManagingAuthorityId", "Authority", F::Text},
    {"OperationalProgramId", "OP", F::Text},
    {"MemberState", "MS", F::Text, M::Country},
    {"Currency", "Currency", F::Text, M::Currency},
};
const FieldDecl kProject[] = {
    {"Id", "ID", F::Text, M::Key},
    {"Status", "Status", F::Integer, M::StatusCode},
    {"Name", "Name", F::Text},
    {"Beneficiary/EntityId", "BeneficiaryID", F::Text, M::EntityRef},
    {"StartDate", "Start", F::Text, M::Date},
    {"EndDate", "End", F::Text, M::Date},
    {"ECFinancialAssistance", "ECFinance", F::Text, M::AmountText},
    {"OtherContributions", "OtherCont", F::Text, M::AmountText},
    {"Income", "Income", F::Text, M::AmountText},
    {"TotalCost", "TotalCost", F::Text, M::AmountText},
    {"ThematicObjective", "Objective", F::Integer},
    {"Block/Dg", "DG", F::Text, M::None, "ABlock"},
    {"Block/ProjectType", "Projecttype", F::Integer, M::ProjectTypeCode, "ABlock"},
};
const FieldDecl kPartner[] = {
    {"Id", "ID", F::Id, M::EntityRef},
};
const FieldDecl kEntity[] = {
    {"Id", "ID", F::Id, M::Key},
    {"Name", "Name", F::Text},
    {"VAT", "VAT", F::Text},
    {"Type", "EType", F::Integer, M::EntityTypeCode},
    {"CorrProcurementProcedure", "Correction", F::Boolean},
    {"Turnover", "Turnover", F::Amount},
    {"Address/Street", "Street", F::Text},
    {"Address/ExtraInfo", "ExtraInfo", F::Text},
    {"Address/Number", "Number", F::Text},
    {"Address/ZipCode", "ZipCode", F::Text},
    {"Address/City", "City", F::Text},
    {"Address/Country", "Country", F::Text},
};
const FieldDecl kPerson[] = {
    {"FirstName", "FirstName", F::Text},
    {"LastName", "LastName", F::Text},
};
const FieldDecl kRole[] = {
    {"ProjectId", "projectid", F::Text, M::ProjectRef},
    {"Function", "function", F::Text},
};
const FieldDecl kExpense[] = {
    {"Id", "id", F::Id, M::Key},
    {"ProjectId", "projectid", F::Text, M::ProjectRef},
    {"Type", "ExpType", F::Integer, M::ExpenseTypeCode},
    {"InvoiceDate", "invoicedate", F::Text, M::Date},
    {"PaymentDate", "paymentdate", F::Text, M::Date},
    {"Amount", "amounteur", F::Amount},
    {"Description", "description", F::Text},
};

const NestedDecl kProjectNested[] = {{&kPartnerSection, "PID", "ID", "Block/Dg"}};
const SecondTableDecl kProjectBlock{"ABlock", "PID", "ID"};
const NestedDecl kPersonNested[] = {{&kRoleSection, "pid", "id", nullptr}};

} // namespace

const SectionDecl kHeaderSection{"", "", "AHead", kHeader};
const SectionDecl kProjectSection{"Projects", "Project",      "AProject",
                                  kProject,   kProjectNested, &kProjectBlock};
const SectionDecl kPartnerSection{"Partners", "Partner", "AProjectPartner", kPartner};
const SectionDecl kEntitySection{"Entities", "Entity", "AEntities", kEntity};
const SectionDecl kPersonSection{"RelatedPeople", "Person", "APersons", kPerson, kPersonNested};
const SectionDecl kRoleSection{"Roles", "Role", "ARoles", kRole};
const SectionDecl kExpenseSection{"Expenses", "Expense", "AExpenses", kExpense};

namespace {
const SectionDecl* const kInDocumentOrder[] = {&kProjectSection, &kEntitySection, &kPersonSection,
                                               &kExpenseSection};
}
const std::span<const SectionDecl* const> kDocumentSections = kInDocumentOrder;

QString sectionWords(const SectionDecl& section) {
    QString words;
    for (const QChar c : QLatin1String(section.collection)) {
        if (c.isUpper() && !words.isEmpty()) words += QLatin1Char(' ');
        words += c.toLower();
    }
    return words;
}

namespace {
const SectionDecl* const kEverySection[] = {&kHeaderSection, &kProjectSection, &kPartnerSection,
                                            &kEntitySection, &kPersonSection,  &kRoleSection,
                                            &kExpenseSection};
}

const FieldDecl* fieldOf(std::string_view item, std::string_view element) {
    for (const SectionDecl* s : kEverySection)
        if (item == s->item)
            for (const FieldDecl& f : s->fields)
                if (element == f.element) return &f;
    return nullptr;
}

const FieldDecl* fieldOfStaging(std::string_view table, std::string_view field) {
    for (const SectionDecl* s : kEverySection)
        for (const FieldDecl& f : s->fields)
            if (table == (f.table ? f.table : s->table) && field == f.field) return &f;
    return nullptr;
}

} // namespace vantrel::catalogue
