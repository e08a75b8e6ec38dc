#pragma once
// The catalogue of the exchange document: for each section and item kind, its values in the order the
// export writes them, each with the staging table and field it is read into and written from, its value form
// and what it means (a key, a reference, a code, a date ...). The check takes its rules of every value from
// it and the diff its forms; a value added to the format is one line here plus its staging field.

#include "ValueForms.h"

#include <span>
#include <string_view>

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
};

// A section: where its items stand in the document ("" collection: the root's own children), the staging
// table its rows live in, and its fields.
struct SectionDecl {
    const char* collection;
    const char* item;
    const char* table;
    std::span<const FieldDecl> fields;
};

extern const SectionDecl kHeaderSection;
extern const SectionDecl kProjectSection;
extern const SectionDecl kPartnerSection;
extern const SectionDecl kEntitySection;
extern const SectionDecl kPersonSection;
extern const SectionDecl kRoleSection;
extern const SectionDecl kExpenseSection;

// The value at `element` ("Amount", "Address/City") of an item tagged `item` ("Expense"; "" for the
// header), or null when the catalogue has none there.
const FieldDecl* fieldOf(std::string_view item, std::string_view element);

} // namespace vantrel::catalogue
