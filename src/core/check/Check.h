#pragma once
// The consistency check of an exchange document: does the file hold together before it is uploaded?
// One table of rules (checkRules), applied in one linear pass either to a loaded document (what a file
// holds) or to the staging tables (what the export would write from them). Every finding is reported,
// not only the first; what the import would refuse (a value that is not a number, a duplicate id, a text
// longer than its field) is a finding at its path, never a stop.
//
// Paths have the import's form: "Expenses/Expense[12]/ProjectId", items counted from 1; header elements
// are named alone ("Author"). Findings on the staging tables carry the path the export would give the
// value and the table and row it comes from, so a window can focus that row. The check only reads: it
// never moves a cursor or switches a filter of a table.

#include "exchange/XMLDocument.h"
#include "prepare/Progress.h"

#include <QString>

#include <span>
#include <vector>

namespace vantrel {

class StagingData;
namespace check {

enum class Severity { Error, Warning };

// One rule: a stable name for scripts and summaries, how serious it is, and the message template
// (%1, %2: the details of one finding).
struct Rule {
    const char* name;
    Severity severity;
    const char* message;
};

// The rules, in the order summaries list them.
std::span<const Rule> checkRules();

struct Finding {
    Severity severity = Severity::Error;
    QString rule;
    QString path;
    QString message;
    // On the staging tables: the table (AProject, AExpenses, ...) and the row the value comes from.
    QString table;
    int row = -1;
    // The record as a person names it ("expense 6 (invoice INV 2019/00006, project HUSK1)") and the value's
    // field in plain words ("Invoice date"): set by nameRecords (check/FindingText.h), empty until then.
    QString record;
    QString field;
};

// Checks a loaded document (its root must be ECDataExchangeXmlFormat in the document's target namespace;
// throws Error "Interface not supported" otherwise). Reads the tree only through const access.
std::vector<Finding> checkDocument(const exchange::XMLDocument& doc);

// Loads `fileName` in namespace `namespaceUri` and checks it. Throws Error when the file cannot be read
// or is not well-formed XML.
std::vector<Finding> checkFile(const QString& fileName, const QString& namespaceUri,
                               qint64 maxInputSize = exchange::kDefaultMaxInputSize);
// The same into `doc`, which then holds the file loaded, for naming the records of the findings.
std::vector<Finding> checkFile(exchange::XMLDocument& doc, const QString& fileName,
                               const QString& namespaceUri, qint64 maxInputSize);

// Checks what the export would write from data's staging tables, reading rows by position. Reports one
// step per project, entity, person and expense; a progress that returns false stops it (Error).
std::vector<Finding> checkStaging(const StagingData& data, const Progress& progress = {});

QString severityName(Severity severity); // "error" or "warning"
int errorCount(const std::vector<Finding>& findings);

} // namespace check
} // namespace vantrel
