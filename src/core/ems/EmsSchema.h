#pragma once
// What Vantrel reads from the eMS database: the declared fields of the six datasets, their statements, and
// the two statements that tell a preparation what the project statement leaves out or counts as 0.
// Declarative tables; EmsSource builds the datasets from them.

#include "ems/EmsDataset.h"

#include <QString>

#include <span>

namespace vantrel::ems::schema {

std::span<const EmsField> programmeFields(); // table "programme"
std::span<const EmsField> projectFields();   // the project statement
std::span<const EmsField> partnerFields();   // table "partner" (emsPartner and AemsPartner)
std::span<const EmsField> invoiceFields();   // the invoice statement
std::span<const EmsField> personsFields();   // table "persons"

// "SELECT * FROM <table>": a table dataset reads every row with every column.
QString tableStatement(const QString& table);

// The project statement: one row per project with at least one non-zero budget line, with its budget
// sums. A non-empty extraCondition is added to the statement's own condition: "(budget.total <> 0)
// AND " followed by it, ahead of the GROUP BY.
QString projectStatement(const QString& extraCondition);

// Every invoice with its project's number within the programme as projectid.
QString invoiceStatement();

// Every project that `condition` (the status condition; empty: none) selects, whether the project statement
// keeps it or not, in project order: projectid, OriginalProjectid, acronym, and the counts budgetLines,
// nullTotals (lines with a NULL total), nonZeroLines, usableLines (non-zero lines whose partner and budget
// line exist) and the flags hasAxis and hasObjective (its priority axis exists and has a thematic objective).
QString selectedProjectsStatement(const QString& condition);

// The budget lines whose NULL the project statement counts as 0, in budget order: budgetid, project_id,
// partner_id, and nullTotal (1: the total is NULL; 0: the partner has no co-financing rate).
QString budgetNullsStatement();

} // namespace vantrel::ems::schema
