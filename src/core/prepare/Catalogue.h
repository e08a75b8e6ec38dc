#pragma once
// The catalogue of the exchange document: for each section and item kind, its values in the order the
// export writes them, each with the staging table and field it is read into and written from, its value form
// and what it means (a key, a reference, a code, a date ...). The export writes by walking it, the import
// reads by it (which elements it reads, each value in its form), the check takes its rules of every value
// from it and the diff its forms; a value added to the format is one line here plus its staging field.

#include "ValueForms.h"

#include <QString>

#include <span>
#include <string_view>

namespace vantrel::exchange {
struct NodeKind;
}

namespace vantrel::catalogue {

using forms::Form;

// What a value means, which decides the rules that apply to it beyond its form.
enum class Meaning {
    None,
    Key,        // unique and not empty within its section
    ProjectRef, // a Project/Id of the file
    EntityRef,  // an Entity/Id of the file
    Date,       // empty or yyyy-mm-dd
    HeaderDate, // not empty, yyyy-mm-dd
    AmountText, // an amount held as text
    Email,      // header: not empty, an e-mail address
    Country,    // header: not empty, a country code as the EU writes them
    Currency,   // header: not empty, ISO 4217
    StatusCode, // codes of the fixed lists
    ProjectTypeCode,
    EntityTypeCode,
    ExpenseTypeCode,
};

// One value of an item: its element (a path below the item), the staging field it is read into and
// written from, its form and meaning. `table` names the staging table when it is not the section's.
struct FieldDecl {
    const char* element;
    const char* field;
    Form form;
    Meaning meaning = Meaning::None;
    const char* table = nullptr;

    // Whether the value lives in the table `second` (null: in its section's own table).
    bool livesIn(const char* second) const {
        return table ? second && std::string_view(table) == second : !second;
    }
};

struct SectionDecl;

// A collection inside each item of a section (a project's "Partners"): its items are the rows of the inner
// section's table whose `link` field holds the outer row's `key` field, in table order, written before the
// outer item's element `before` (at its end when null).
struct NestedDecl {
    const SectionDecl* section;
    const char* link;
    const char* key;
    const char* before;

    // Whether the collection stands right before the value at `element` (null: at the item's end).
    bool standsBefore(const char* element) const {
        return before ? element && std::string_view(element) == before : !element;
    }
};

// The table that the fields naming one (`FieldDecl::table`) come from: its first row whose `link` field
// holds the item's `key` field; without such a row they are written empty.
struct SecondTableDecl {
    const char* table;
    const char* link;
    const char* key;
};

// A section: where its items stand in the document ("" collection: the root's own children), the staging
// table its rows live in (null: the program holds none of its items, so the export writes none and the
// import reads none), its fields, the collections inside its items and the second table of its fields.
// Two documents are compared section by section: `title` names the section there, `kind` is the node kind
// of its items, whose elements are all compared, and `identity` the elements that tell an item from the
// others (within its outer item for a nested section). A nested section without an identity is compared
// as a set of items inside its outer item (a project's partners).
struct SectionDecl {
    const char* collection;
    const char* item;
    const char* table;
    std::span<const FieldDecl> fields;
    std::span<const NestedDecl> nested = {};
    const SecondTableDecl* second = nullptr;
    const char* title = nullptr;
    const exchange::NodeKind& (*kind)() = nullptr;
    std::span<const char* const> identity = {};
};

extern const SectionDecl kHeaderSection;
extern const SectionDecl kProjectSection;
extern const SectionDecl kPartnerSection;
extern const SectionDecl kEntitySection;
extern const SectionDecl kPersonSection;
extern const SectionDecl kRoleSection;
extern const SectionDecl kExpenseSection;

extern const SectionDecl kContractSection;
extern const SectionDecl kSubContractSection;

// The root's sections in the order the export writes them, after the header's values.
extern const std::span<const SectionDecl* const> kDocumentSections;
// The root's sections of the format that the program holds no table for (contracts, subcontracts).
extern const std::span<const SectionDecl* const> kUnheldSections;

// A section as two documents are compared: the section and, for one nested in another with an identity of
// its own (a person's roles), the outer section, whose identity comes first in each item's key, and the
// collection that holds the items there.
struct ComparedSection {
    const SectionDecl* section;
    const SectionDecl* outer = nullptr;
    const NestedDecl* nested = nullptr;
};
// The sections compared, in a fixed order: the header; each held section in document order, followed by
// its nested sections that have an identity of their own; then the sections no table holds.
std::span<const ComparedSection> comparedSections();

// A section's collection in words, for progress and messages: "Projects" as "projects", "RelatedPeople" as
// "related people".
QString sectionWords(const SectionDecl& section);

// The value at `element` ("Amount", "Address/City") of an item tagged `item` ("Expense"; "" for the
// header), or null when the catalogue has none there.
const FieldDecl* fieldOf(std::string_view item, std::string_view element);
// The value read into and written from the staging field `field` of `table`, or null when the document
// holds none there.
const FieldDecl* fieldOfStaging(std::string_view table, std::string_view field);

} // namespace vantrel::catalogue
