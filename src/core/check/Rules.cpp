/*
 * Keeps every rule of the check in one constant table whose position is the rule's RuleId, so a
 * rule's name, severity and message are found by indexing rather than by search. ruleOf hands out
 * one entry, and allRules hands out the whole table in id order. The static_assert ties the
 * table's length to RuleCount at compile time. In the messages, %1 and %2 mark where the quoted
 * values of a finding go.
 */
#include "check/Rules.h"

#include <iterator>

namespace vantrel::check::detail {

namespace {

// These are short names so each table line fits: E marks a rule's findings as errors and W as
// warnings.
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;

// Indexed by RuleId.
constexpr Rule kRules[] = {
    {"reference.project", E, "%1 names no Project/Id in the file"},
    {"reference.entity", E, "%1 names no Entity/Id in the file"},
    {"key.empty", E, "the Id is empty"},
    {"key.duplicate", E, "%1 is already the Id of %2"},
    {"code.project-status", E, "%1 is not a project status code"},
    {"code.project-type", E, "%1 is not a project type code"},
    {"code.entity-type", E, "%1 is not an entity type code"},
    {"code.expense-type", E, "%1 is not an expense type code"},
    {"header.empty", E, "the header element is empty"},
    {"header.author", E, "%1 is not an e-mail address"},
    {"header.member-state", E,
     "%1 is not a country code as the EU writes them (ISO 3166-1 alpha-2, EL for Greece, UK for the United "
     "Kingdom)"},
    {"header.currency", E, "%1 is not an ISO 4217 currency code"},
    {"date.invalid", E, "%1 is not a date written yyyy-mm-dd"},
    {"date.order", W, "starts on %1, after it ends on %2"},
    {"date.paid-before-invoiced", W, "paid on %1, before it was invoiced on %2"},
    {"amount.invalid", E,
     "%1 is not an amount (digits, a point before the decimals, at most 10^15 either way)"},
    {"amount.precision", W, "%1 has more than two decimals: the export writes it %2"},
    {"amount.negative", W, "%1 is negative"},
    {"amount.total", W, "total cost %1 differs from EC financing + other contributions + income = %2"},
    {"amount.expenses-exceed-total", W, "the project's expenses add up to %1, more than its total cost %2"},
    {"value.too-long", E, "%1 characters, more than the %2 its field holds"},
    {"value.character", E, "holds the character %1, which an XML document cannot hold"},
    {"value.integer", E, "%1 is not an integer"},
    {"value.boolean", E, "%1 is not true or false"},
    {"value.not-text", E, "holds elements or several text nodes where one text is expected"},
    {"row.not-written", W, "%1 names no %2 row, so the export leaves this row out"},
    {"row.extra-block", W, "project %1 already has its block in row %2, so the export leaves this row out"},
    {"value.prepared", W, "the preparation noted: %1%2"}, // %2: empty
    {"content.repeated", E, "a second %1 where the import reads one: what it holds would be lost"},
    {"content.not-read", W, "the import does not read %1: what it holds would be lost"},
    {"content.namespace", E,
     "the first %1 is in another namespace than the document's, which the import refuses"},
};

// Only the count is checked. A line moved out of its place still compiles but gives another id's
// name and message, so a new rule goes in the table at the same place as in RuleId.
static_assert(std::size(kRules) == RuleCount, "a rule without its line in the table, or a line too many");

} // namespace

// There is no bounds check, so id must be a rule below RuleCount. For example, DateOrder is id 13,
// the fourteenth line, which is "date.order" with severity Warning.
const Rule& ruleOf(RuleId id) {
    return kRules[id];
}

std::span<const Rule> allRules() {
    return kRules;
}

} // namespace vantrel::check::detail
