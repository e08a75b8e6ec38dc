#pragma once
// Import: reads an exchange document into the staging tables. All or nothing: the file is read and
// converted completely, aside, before any staging table changes; a failure names the element and the
// item and leaves every table as it was. The loaded file is never written back.

#include "data/DataF.h"
#include "prepare/Progress.h"
#include "prepare/SectionCounts.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel {

namespace exchange {
class XMLDocument;
}

// Elements and attributes of a document that the import does not read, for the tables have no place for
// them (another name, a second element where one is read, an item of another name in a collection, an
// attribute other than a namespace declaration or an xsi: one): how many, and the paths of the first ones
// ("Expenses/Expense[3]/Contractor", "Projects/Project[1]/TotalCost/@currency").
struct NotRead {
    static constexpr int kListed = 20;
    int count = 0;
    QStringList first;
    // When set, told of each: its path, and whether it is a second element of a name read once (a second
    // section included), whose content the import loses.
    std::function<void(const QString& path, bool repeated)> each;
    void note(const QString& what, bool repeated = false) {
        if (count++ < kListed) first << what;
        if (each) each(what, repeated);
    }
};

struct ImportSummary : SectionCounts {
    NotRead notRead;
    // Amounts that the export will write otherwise than the file does, for they have more than two
    // decimals: "Expenses/Expense[3]/Amount: '12.345' is written 12.35".
    NotRead rewritten;
};

// The elements not read, for the user: "" when there are none, else a heading line and the paths.
QString notReadReport(const NotRead& notRead);

// The amounts rewritten, for the user: "" when there are none, else a heading line and the amounts.
QString rewrittenReport(const NotRead& rewritten);
// What the user should know of an import beyond its counts: the amounts rewritten and what was not read,
// one item a line; "" when there is nothing.
QString importNotes(const ImportSummary& summary);

// The tables of one import, built aside.
struct ImportedData {
    ImportSummary summary;
    StagedTables tables;
    // Replaces data's eight tables (and its person counter) by these, each on its first row.
    void commitTo(StagingData& data);
};

// Empties `doc`, loads `fileName` into it and builds the tables from it aside, the person counter going on
// from personCounter. Each item leaves `doc` once read, as in importArachneXml. Touches no data module, so
// it may run on another thread. Throws Error.
ImportedData loadArachneXml(int personCounter, exchange::XMLDocument& doc, const QString& fileName,
                            const Progress& progress = {});
// The same from a document already loaded (LoadFromXML), for callers that hold the bytes.
ImportedData readArachneXml(int personCounter, exchange::XMLDocument& doc, const Progress& progress = {});

// Empties `doc`, loads `fileName` into it, and replaces the eight staging tables with its content. Each item
// leaves `doc` once read, so that the document and the tables are never held whole together: `doc` keeps
// only the rest. Throws Error.
ImportSummary importArachneXml(StagingData& data, exchange::XMLDocument& doc, const QString& fileName,
                               const Progress& progress = {});

// Empties `doc`, loads `fileName` into it and reads it as importArachneXml would, storing nothing: what the
// import would count, or the Error it would throw, at a fraction of the cost. No data module is touched.
ImportSummary countArachneXml(exchange::XMLDocument& doc, const QString& fileName,
                              const Progress& progress = {});

inline const QString kImportDonePrefix = QStringLiteral("Arachne XML data import was sucessfull from file: ");
inline const QString kImportCancelled = QStringLiteral("Arachne XML data import was cancelled!");

} // namespace vantrel
