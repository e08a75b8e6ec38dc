/*
 * Declares the value lists of each item kind and ties them into section constants that give each
 * section its collection, item tag, staging table, nested collections, second table, compare
 * title, node kind and identity. The export walks these lists in order, so the order of entries in
 * a field array is the order of elements in the written item. Two spans fix which root sections
 * are written and which have no table. comparedSections derives the compare order from them once,
 * while fieldOf and fieldOfStaging scan every held section linearly for one value.
 */
#include "prepare/Catalogue.h"

#include "exchange/ECDataExchangev20.h"

#include <vector>

namespace vantrel::catalogue {

namespace {

using F = Form;
using M = Meaning;

// The header's section has an empty item tag, so fieldOf("", "Date") finds these values; the
// export writes them straight onto the root element.
const FieldDecl kHeader[] = {
    {"Source", "Source", F::Text},
    {"Date", "Date", F::Text, M::HeaderDate},
    {"Author", "Author", F::Text, M::Email},
    {"ManagingAuthorityId", "Authority", F::Text},
    {"OperationalProgramId", "OP", F::Text},
    {"MemberState", "MS", F::Text, M::Country},
    {"Currency", "Currency", F::Text, M::Currency},
};
// The two "Block/" values name the table "ABlock", so they come from kProjectBlock's row rather
// than AProject. Because they sit next to each other, the export writes both inside a single
// "Block" element.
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
// The "Address/" values must stay consecutive. The export keeps writing into one "Address" element
// only while paths share that prefix, so a field placed between them would open a second "Address"
// element.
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

// A project's partners are the AProjectPartner rows whose PID holds its ID. They are written just
// before "Block/Dg", that is, before the Block element. Partners have no identity, so two
// documents compare them as a set per project.
const NestedDecl kProjectNested[] = {{&kPartnerSection, "PID", "ID", "Block/Dg"}};
// Only the first ABlock row whose PID matches the project's ID is written; with no such row, both
// Block values are written empty.
const SecondTableDecl kProjectBlock{"ABlock", "PID", "ID"};
// A null `before` places a person's Roles collection at the end of the item, after LastName.
const NestedDecl kPersonNested[] = {{&kRoleSection, "pid", "id", nullptr}};

const char* const kById[] = {"Id"};
// Persons have no Id, so first and last name together tell one person from another.
const char* const kByNames[] = {"FirstName", "LastName"};
const char* const kByProject[] = {"ProjectId"};

} // namespace

using namespace exchange;

// Empty collection and item mark the root's own children. Its kind is the root's declaration, so
// the root's elements are compared.
const SectionDecl kHeaderSection{.collection = "",
                                 .item = "",
                                 .table = "AHead",
                                 .fields = kHeader,
                                 .title = "Header",
                                 .kind = &TXMLECDataExchangeXmlFormat::Declaration};
const SectionDecl kProjectSection{.collection = "Projects",
                                  .item = "Project",
                                  .table = "AProject",
                                  .fields = kProject,
                                  .nested = kProjectNested,
                                  .second = &kProjectBlock,
                                  .title = "Projects",
                                  .kind = &TXMLProject::Declaration,
                                  .identity = kById};
const SectionDecl kPartnerSection{.collection = "Partners",
                                  .item = "Partner",
                                  .table = "AProjectPartner",
                                  .fields = kPartner,
                                  .title = "Partners",
                                  .kind = &TXMLProject_Partners_Partner::Declaration};
const SectionDecl kEntitySection{.collection = "Entities",
                                 .item = "Entity",
                                 .table = "AEntities",
                                 .fields = kEntity,
                                 .title = "Entities",
                                 .kind = &TXMLEntity::Declaration,
                                 .identity = kById};
const SectionDecl kPersonSection{.collection = "RelatedPeople",
                                 .item = "Person",
                                 .table = "APersons",
                                 .fields = kPerson,
                                 .nested = kPersonNested,
                                 .title = "Persons",
                                 .kind = &TXMLPerson::Declaration,
                                 .identity = kByNames};
const SectionDecl kRoleSection{.collection = "Roles",
                               .item = "Role",
                               .table = "ARoles",
                               .fields = kRole,
                               .title = "Roles",
                               .kind = &TXMLPerson_Roles_Role::Declaration,
                               .identity = kByProject};
const SectionDecl kExpenseSection{.collection = "Expenses",
                                  .item = "Expense",
                                  .table = "AExpenses",
                                  .fields = kExpense,
                                  .title = "Expenses",
                                  .kind = &TXMLExpense::Declaration,
                                  .identity = kById};
// With a null table and no fields, the export writes no contracts and the import reads none. The
// section exists only so that two documents' contracts can be compared.
const SectionDecl kContractSection{.collection = "Contracts",
                                   .item = "Contract",
                                   .table = nullptr,
                                   .fields = {},
                                   .title = "Contracts",
                                   .kind = &TXMLContract::Declaration,
                                   .identity = kById};
const SectionDecl kSubContractSection{.collection = "SubContracts",
                                      .item = "SubContract",
                                      .table = nullptr,
                                      .fields = {},
                                      .title = "SubContracts",
                                      .kind = &TXMLSubcontract::Declaration,
                                      .identity = kById};

namespace {
// The export writes the root's collections in this order, after the header values.
const SectionDecl* const kInDocumentOrder[] = {&kProjectSection, &kEntitySection, &kPersonSection,
                                               &kExpenseSection};
const SectionDecl* const kUnheld[] = {&kContractSection, &kSubContractSection};
} // namespace
const std::span<const SectionDecl* const> kDocumentSections = kInDocumentOrder;
const std::span<const SectionDecl* const> kUnheldSections = kUnheld;

std::span<const ComparedSection> comparedSections() {
    // Built on the first call and kept. Tracing it gives eight entries: Header, Projects,
    // Entities, Persons, Roles (outer Persons, its nested entry), Expenses, Contracts,
    // SubContracts. Partners are skipped because their identity is empty.
    static const std::vector<ComparedSection> list = [] {
        std::vector<ComparedSection> l{{&kHeaderSection}};
        for (const SectionDecl* s : kDocumentSections) {
            l.push_back({s});
            for (const NestedDecl& n : s->nested)
                if (!n.section->identity.empty()) l.push_back({n.section, s, &n});
        }
        for (const SectionDecl* s : kUnheldSections)
            l.push_back({s});
        return l;
    }();
    return list;
}

// Each capital letter after the first character starts a new word. "RelatedPeople" gives "related
// people", and the header's empty collection gives "".
QString sectionWords(const SectionDecl& section) {
    QString words;
    for (const QChar c : QLatin1String(section.collection)) {
        if (c.isUpper() && !words.isEmpty()) words += QLatin1Char(' ');
        words += c.toLower();
    }
    return words;
}

namespace {
// Only sections with a table and fields are listed. The header comes first, so an empty item tag
// matches it.
const SectionDecl* const kEverySection[] = {&kHeaderSection, &kProjectSection, &kPartnerSection,
                                            &kEntitySection, &kPersonSection,  &kRoleSection,
                                            &kExpenseSection};
}

// Returns the first match in kEverySection order, comparing the full element path. "Address/City"
// matches, but "City" alone does not.
const FieldDecl* fieldOf(std::string_view item, std::string_view element) {
    for (const SectionDecl* s : kEverySection)
        if (item == s->item)
            for (const FieldDecl& f : s->fields)
                if (element == f.element) return &f;
    return nullptr;
}

// A field with its own table is looked up there and not under its section's table. So ("ABlock",
// "DG") finds Project's "Block/Dg", while ("AProject", "DG") finds nothing. Names compare
// case-sensitively, as in "projectid".
const FieldDecl* fieldOfStaging(std::string_view table, std::string_view field) {
    for (const SectionDecl* s : kEverySection)
        for (const FieldDecl& f : s->fields)
            if (table == (f.table ? f.table : s->table) && field == f.field) return &f;
    return nullptr;
}

} // namespace vantrel::catalogue
