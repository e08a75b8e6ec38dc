#pragma once
// What Vantrel reads from the eMS database: the declared fields of the six datasets, and the two
// statements. Declarative tables; EmsSource builds the datasets from them.

#include "ems/EmsDataset.h"

#include <QString>

#include <span>

namespace vantrel::ems::schema {

std::span<const FieldSpec> programmeFields(); // table "programme"
std::span<const FieldSpec> projectFields();   // the project statement
std::span<const FieldSpec> partnerFields();   // table "partner" (emsPartner and AemsPartner)
std::span<const FieldSpec> invoiceFields();   // the invoice statement
std::span<const FieldSpec> personsFields();   // table "persons"

// "SELECT * FROM <table>": a table dataset reads every row with every column.
QString tableStatement(const QString& table);

// The project statement: one row per project with at least one non-zero budget line, with its budget
// sums. A non-empty extraCondition is added to the statement's own condition: "(budget.total <> 0)
// AND " followed by it, ahead of the GROUP BY.
QString projectStatement(const QString& extraCondition);

// Every invoice with its project's number within the programme as projectid.
QString invoiceStatement();

} // namespace vantrel::ems::schema
