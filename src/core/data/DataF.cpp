/*
 * Builds the staging data: eight data tables laid out by the field lists below, and four code
 * lists filled with fixed rows. Inserts into APersons number each person from the counter C, and
 * inserts into ARoles take the person current in APersons. TVantrelData opens the code lists when
 * made and closes every table when destroyed. StagedTables builds the eight data tables aside, and
 * commitTo moves their rows into a target's tables index by index.
 */
#include "DataF.h"

#include "Error.h"

#include "staging/CodeLists.h"

#include <QCoreApplication>

#include <utility>

namespace vantrel {

namespace {

using F = FieldType;
// This form is passed as the fourth element only to the ID/id fields of partners, entities and
// expenses. The 0 before it fills the width, which the other integer fields leave out.
constexpr forms::Form kId = forms::Form::Id; // an identifier held as a number

// The staging tables' fields. The 8-bit text fields of the record layout hold Unicode text here, with the
// same widths: names and addresses of a cross-border programme do not fit one code page.
std::vector<FieldDef> aHead() {
    return {{u"Date"_qs, F::Text, 20},
            {u"OP"_qs, F::Text, 20},
            {u"MS"_qs, F::Text, 20},
            {u"Currency"_qs, F::Text, 20},
            {u"ID"_qs, F::Integer},
            {u"Authority"_qs, F::UnicodeText, 1000},
            {u"Source"_qs, F::UnicodeText, 1000},
            {u"Author"_qs, F::UnicodeText, 1000}};
}
std::vector<FieldDef> aProject() {
    return {{u"ID"_qs, F::Text, 20},
            {u"Status"_qs, F::Integer},
            {u"Name"_qs, F::UnicodeText, 2000},
            {u"Start"_qs, F::Text, 20},
            {u"End"_qs, F::Text, 20},
            {u"ECFinance"_qs, F::Text, 20},
            {u"OtherCont"_qs, F::Text, 20},
            {u"Income"_qs, F::Text, 20},
            {u"TotalCost"_qs, F::Text, 20},
            {u"Objective"_qs, F::Integer},
            {u"BeneficiaryID"_qs, F::Text, 20},
            {u"PID"_qs, F::Integer}};
}
std::vector<FieldDef> aProjectPartner() {
    // PID is text of width 20, like the project's ID it links to, while the partner's own ID is an
    // integer in the Id form.
    return {{u"PID"_qs, F::Text, 20}, {u"ID"_qs, F::Integer, 0, kId}, {u"Name"_qs, F::UnicodeText, 2000}};
}
std::vector<FieldDef> aBlock() {
    // A project may have several rows here. The check's source counts only the first row for each
    // PID and reports the rest as rows the export leaves out.
    return {{u"PID"_qs, F::Text, 20}, {u"DG"_qs, F::Text, 20}, {u"Projecttype"_qs, F::Integer}};
}
std::vector<FieldDef> aEntities() {
    return {{u"ID"_qs, F::Integer, 0, kId},
            {u"Name"_qs, F::UnicodeText, 2000},
            {u"VAT"_qs, F::Text, 20},
            {u"EType"_qs, F::Integer},
            {u"Correction"_qs, F::Boolean},
            {u"Turnover"_qs, F::Float},
            {u"Number"_qs, F::Text, 20},
            {u"City"_qs, F::UnicodeText, 1000},
            {u"Street"_qs, F::UnicodeText, 1000},
            {u"ExtraInfo"_qs, F::UnicodeText, 1000},
            {u"ZipCode"_qs, F::UnicodeText, 100},
            {u"Country"_qs, F::UnicodeText, 10}};
}
std::vector<FieldDef> aPersons() {
    return {{u"FirstName"_qs, F::UnicodeText, 100},
            {u"LastName"_qs, F::UnicodeText, 100},
            {u"Birthdate"_qs, F::Text, 20},
            {u"id"_qs, F::Integer}};
}
std::vector<FieldDef> aRoles() {
    return {{u"pid"_qs, F::Integer}, {u"projectid"_qs, F::Text, 20}, {u"function"_qs, F::UnicodeText, 100}};
}
std::vector<FieldDef> aExpenses() {
    return {{u"id"_qs, F::Integer, 0, kId},
            {u"invoiceno"_qs, F::UnicodeText, 300},
            {u"amounteur"_qs, F::Float},
            {u"partnerprogress"_qs, F::Integer},
            {u"invoicedate"_qs, F::Text, 20},
            {u"paymentdate"_qs, F::Text, 20},
            {u"ExpType"_qs, F::Integer},
            {u"Contractor"_qs, F::Text, 20},
            {u"description"_qs, F::UnicodeText, 1500},
            {u"projectid"_qs, F::Text, 20}};
}

// A code list's fields: an integer key and a name.
std::vector<FieldDef> codeFields(const CodeList& list) {
    // fill writes the code into field 0 and the name into field 1, so the key must stay first.
    return {{list.keyField, F::Integer}, {list.nameField, F::UnicodeText, list.nameWidth}};
}

void fill(StagingTable& table, const CodeList& list) {
    table.open();
    table.empty();
    // Inserting in front of the current row: from the last entry backwards gives the listed order.
    for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it) {
        // For example, entries A, B, C are inserted as C, then B before C, then A before B, giving
        // A, B, C.
        table.first();
        table.insert();
        table.setValue(0, it->code);
        table.setValue(1, it->name);
        table.post();
    }
    table.first();
}

} // namespace

StagingData::StagingData(QObject* parent)
    : QObject(parent), AHead(u"AHead"_qs, aHead(), this), AProject(u"AProject"_qs, aProject(), this),
      AProjectPartner(u"AProjectPartner"_qs, aProjectPartner(), this), ABlock(u"ABlock"_qs, aBlock(), this),
      AEntities(u"AEntities"_qs, aEntities(), this), APersons(u"APersons"_qs, aPersons(), this),
      ARoles(u"ARoles"_qs, aRoles(), this), AExpenses(u"AExpenses"_qs, aExpenses(), this),
      AStatus(u"AStatus"_qs, codeFields(codeLists::status), this),
      AProjectType(u"AProjectType"_qs, codeFields(codeLists::projectType), this),
      AEType(u"AEType"_qs, codeFields(codeLists::entityType), this),
      AExpenseT(u"AExpenseT"_qs, codeFields(codeLists::expenseType), this) {
    APersons.setAfterInsert([this](StagingTable& t) { APersonsAfterInsert(t); });
    ARoles.setAfterInsert([this](StagingTable& t) { ARolesAfterInsert(t); });
}

StagingData::~StagingData() = default;

void StagingData::openCodeLists() {
    fill(AStatus, codeLists::status);
    fill(AProjectType, codeLists::projectType);
    fill(AEType, codeLists::entityType);
    fill(AExpenseT, codeLists::expenseType);
}

TVantrelData::TVantrelData(QObject* parent) : StagingData(parent) {
    DataModuleCreate();
}

TVantrelData::~TVantrelData() {
    DataModuleDestroy();
}

// ABlock comes before AProjectPartner here, unlike in the member order. commitTo pairs tables by
// their position in this list on both sides, so the order only has to be the same for every
// StagingData.
std::vector<StagingTable*> StagingData::dataTables() {
    return {&AHead, &AProject, &ABlock, &AProjectPartner, &AEntities, &APersons, &ARoles, &AExpenses};
}

StagingTable* StagingData::table(const QString& name) {
    // This is a linear search over all twelve tables, and the first name that is equal apart from
    // letter case wins.
    for (StagingTable* t : {&AHead, &AProject, &AProjectPartner, &ABlock, &AEntities, &APersons, &ARoles,
                            &AExpenses, &AStatus, &AProjectType, &AEType, &AExpenseT})
        if (t->name().compare(name, Qt::CaseInsensitive) == 0) return t;
    return nullptr;
}

const StagingTable* StagingData::table(const QString& name) const {
    return const_cast<StagingData*>(this)->table(name);
}

const StagingTable& StagingData::requireTable(const char* name) const {
    // The lookup ignores case, so the name is compared again exactly: "aexpenses" finds AExpenses
    // through table() but throws here.
    if (const StagingTable* t = table(QLatin1String(name)); t && t->name() == QLatin1String(name)) return *t;
    throw Error(QStringLiteral("no staging table ") + QLatin1String(name));
}

void StagingData::APersonsAfterInsert(StagingTable& table) {
    // C is stepped before it is written, so the first person gets 1 when C starts at 0. commitTo
    // copies C to the target, so the target numbers on from the staged count.
    ++C;
    table.setValue(u"id"_qs, C);
}

void StagingData::ARolesAfterInsert(StagingTable& table) {
    // The person the role belongs to is the one current in APersons; 0 while it has no rows.
    const int person = APersons.isOpen() && APersons.currentRow() >= 0 ? APersons.asInteger(u"id"_qs) : 0;
    table.setValue(u"pid"_qs, person);
}

void TVantrelData::DataModuleCreate() {
    // The eMS connection is dropped before the code lists are filled.
    ems.emcConnection.disconnect();
    openCodeLists();
}

void TVantrelData::DataModuleDestroy() {
    for (ems::EmsDataset* d : {&ems.emsProgramme, &ems.emsProject, &ems.emsPartner, &ems.AemsPartner,
                               &ems.emsInvoices, &ems.emsPersons})
        d->close();
    for (StagingTable* t : {&AStatus, &AHead, &AProject, &AEntities, &AProjectPartner, &ABlock, &AEType,
                            &AProjectType, &APersons, &ARoles, &AExpenseT, &AExpenses})
        t->close();
    for (reg::RegisterTable* t : reg.tables())
        t->close();
}

StagedTables::StagedTables() : data_(std::make_unique<StagingData>()) {
    // Only the eight data tables are opened. openCodeLists is not called on staged data, so its
    // code lists stay closed.
    for (StagingTable* t : data_->dataTables())
        t->open();
}
StagedTables::~StagedTables() = default;
StagedTables::StagedTables(StagedTables&&) noexcept = default;
StagedTables& StagedTables::operator=(StagedTables&&) noexcept = default;

void StagedTables::handOver() {
    // Moves the object to the thread of the QCoreApplication instance. With no application
    // instance, it stays on the thread that built it.
    if (const QCoreApplication* app = QCoreApplication::instance()) data_->moveToThread(app->thread());
}

void StagedTables::commitTo(StagingData& target) {
    const auto from = data_->dataTables();
    const auto to = target.dataTables();
    // Each target table takes the rows of the staged table at the same position. The staged tables
    // then hold the target's former rows, which the loop below discards aside.
    for (size_t i = 0; i < to.size(); ++i)
        to[i]->takeRowsFrom(*from[i]);
    target.C = data_->C;
    // std::exchange moves the notes over and leaves the staged list empty, so a second commit
    // hands over no notes.
    target.preparedNotes = std::exchange(data_->preparedNotes, {});
    // The target's former rows, now here, are destroyed aside rather than on the target's thread.
    for (StagingTable* t : from)
        t->discardRowsAside();
}

} // namespace vantrel
