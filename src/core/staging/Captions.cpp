/*
 * Holds two fixed tables: captions keyed by a table name and a field name, and the word for one
 * row of each staging table. Each lookup scans its table in order and compares names exactly, case
 * included. The first entry whose names match is the one used. fieldWords and recordNoun never
 * come back empty-handed: when nothing matches, they return the name they were given.
 */
#include "staging/Captions.h"

namespace vantrel::captions {

namespace {

// The same field name gets different captions in different tables, so a lookup always needs the
// table too. For example, PID is "Header" in AProject but "Project" in AProjectPartner and ABlock.
// A trailing true sets localOnly, as for the invoiceno, Contractor and partnerprogress fields of
// AExpenses.
constexpr FieldCaption kCaptions[] = {
    {"emsProject", "projectid", "Project id"},
    {"emsProject", "status", "Status"},
    {"emsProject", "acronym", "Acronym"},
    {"emsProject", "tocode_id", "Thematic objective"},
    {"emsProject", "partnerid", "Lead partner"},
    {"emsProject", "turnover", "Turnover"},
    {"emsProject", "startdate", "Start"},
    {"emsProject", "enddate", "End"},
    {"emsProject", "ERDF", "ERDF (EUR)"},
    {"emsProject", "Other", "Other contributions (EUR)"},
    {"emsProject", "Income", "Income (EUR)"},
    {"emsProject", "total", "Total (EUR)"},
    {"emsProject", "PT", "Project type"},
    {"emsProject", "name", "Name"},
    {"emsProject", "description", "Description"},
    {"emsProject", "title", "Title"},
    {"emsProject", "OriginalProjectid", "Number in eMS"},
    {"AHead", "OP", "Operational programme"},
    {"AHead", "Authority", "Managing authority"},
    {"AHead", "MS", "Member state"},
    {"AProject", "ID", "Project number"},
    {"AProject", "Objective", "Thematic objective"},
    {"AProject", "TotalCost", "Total cost (EUR)"},
    {"AProject", "ECFinance", "EC financing (EUR)"},
    {"AProject", "OtherCont", "Other contributions (EUR)"},
    {"AProject", "Income", "Income (EUR)"},
    {"AProject", "BeneficiaryID", "Lead beneficiary"},
    {"AProject", "PID", "Header"},
    {"AProjectPartner", "PID", "Project"},
    {"AProjectPartner", "ID", "Entity"},
    {"ABlock", "PID", "Project"},
    {"ABlock", "Projecttype", "Project type"},
    {"AEntities", "EType", "Entity type"},
    {"AEntities", "Correction", "Procurement correction"},
    {"AEntities", "Number", "House number"},
    {"AEntities", "ExtraInfo", "Further address"},
    {"AEntities", "ZipCode", "Postal code"},
    {"APersons", "FirstName", "First name"},
    {"APersons", "LastName", "Last name"},
    {"APersons", "Birthdate", "Date of birth"},
    {"ARoles", "pid", "Person"},
    {"ARoles", "projectid", "Project"},
    {"ARoles", "function", "Function"},
    {"AExpenses", "id", "Id"},
    {"AExpenses", "projectid", "Project"},
    {"AExpenses", "invoiceno", "Invoice number", true},
    {"AExpenses", "amounteur", "Amount (EUR)"},
    {"AExpenses", "Contractor", "Contractor", true},
    {"AExpenses", "partnerprogress", "Partner progress report", true},
    {"AExpenses", "ExpType", "Expense type"},
    {"AExpenses", "invoicedate", "Invoice date"},
    {"AExpenses", "paymentdate", "Payment date"},
    {"AExpenses", "description", "Description"},
};

// The emsProject datasets have no entry here, so recordNoun("emsProject") returns "emsProject"
// itself.
constexpr struct {
    const char* table;
    const char* noun;
} kRecordNouns[] = {
    {"AHead", "header"},        {"AProject", "project"},  {"AProjectPartner", "project partner"},
    {"ABlock", "project type"}, {"AEntities", "entity"},  {"APersons", "person"},
    {"ARoles", "role"},         {"AExpenses", "expense"},
};

} // namespace

// The span covers the whole array, which has static storage, so it stays valid for the life of the
// program.
std::span<const FieldCaption> fieldCaptions() {
    return kCaptions;
}

// Names must match exactly: "projectID" finds nothing where "projectid" is listed. The returned
// pointer points into the static array, so the caller never frees it.
const FieldCaption* captionOf(const QString& table, const QString& field) {
    for (const FieldCaption& c : kCaptions)
        if (table == QLatin1String(c.table) && field == QLatin1String(c.field)) return &c;
    return nullptr;
}

QString fieldWords(const QString& table, const QString& field) {
    const FieldCaption* c = captionOf(table, field);
    // For example, ("AEntities", "ZipCode") gives "Postal code", while an unlisted ("AEntities",
    // "City") gives "City".
    return c ? QString::fromLatin1(c->caption) : field;
}

// A linear scan with an exact match; "aexpenses" does not find "expense".
QString recordNoun(const QString& table) {
    for (const auto& n : kRecordNouns)
        if (table == QLatin1String(n.table)) return QString::fromLatin1(n.noun);
    return table;
}

} // namespace vantrel::captions
