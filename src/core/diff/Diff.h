#pragma once
// What changed between two exchange documents, record by record, section by section as the catalogue of
// the format declares them (prepare/Catalogue.h): each record by its identity there (projects, entities,
// expenses, contracts and subcontracts by Id, persons by first and last name, roles by person and project),
// the header as one record. A record's fields are the elements its node kind declares
// (ECDataExchangev20.h), nested single elements as "Beneficiary/EntityId", each compared by its value form;
// a collection inside a record (a project's partners) is one field whose items are compared as a set, and
// what the import does not read is one field of its own. Order of items and of elements, prefixes,
// comments and indentation never count; a missing element reads as empty, as the model reads it. Records
// whose key repeats are paired in document order. Linear in the documents' size.

#include "exchange/XMLDocument.h"

#include <QString>

#include <vector>

namespace vantrel::exchange {
class XMLDocument;
}

namespace vantrel::diff {

struct FieldChange {
    QString field; // "TotalCost", "Beneficiary/EntityId", "Partners"
    QString before, after;
};

struct RecordRef {
    QString key;  // "P1"; persons "Anna / Novak"; roles "Anna / Novak / P1"; the header ""
    QString path; // where it stands, in the import's form: "Projects/Project[3]"
};

struct ChangedRecord {
    RecordRef record; // its place in the new document
    std::vector<FieldChange> fields;
};

struct SectionDiff {
    QString name;                   // "Header", "Projects", "Entities", "Persons", "Roles", "Expenses", ...
    std::vector<RecordRef> added;   // in the new document's order
    std::vector<RecordRef> removed; // in the old document's order
    std::vector<ChangedRecord> changed; // in the new document's order
    bool same() const { return added.empty() && removed.empty() && changed.empty(); }
};

struct DocumentDiff {
    std::vector<SectionDiff> sections; // every section, in a fixed order, also those without change
    bool same() const;
};

// Both documents must be loaded, with exchange roots in their target namespaces (Error "Interface not
// supported" otherwise). Only reads the trees.
DocumentDiff diffDocuments(const exchange::XMLDocument& before, const exchange::XMLDocument& after);

// Loads both files in namespace `namespaceUri` and compares them. Throws Error when one cannot be read.
DocumentDiff diffFiles(const QString& before, const QString& after, const QString& namespaceUri,
                       qint64 maxInputSize = exchange::kDefaultMaxInputSize);

} // namespace vantrel::diff
