#pragma once
// The findings of the check in plain words: the record as a person names it ("expense 6 (invoice INV
// 2019/00006, project HUSK1)"), the value's field by its caption ("Invoice date"), a plain title of each
// rule ("is not a real date") and one sentence of what to do. The rule's name and the XML path stay on the
// finding beside these words.

#include "check/Check.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

namespace vantrel {

class StagingData;
namespace exchange {
class XMLDocument;
}

namespace check {

// The words of one rule: its title, read after the field's caption ("Lead beneficiary" "is not among the
// entities"), and what to do about a finding of it.
struct RuleWords {
    const char* rule;
    const char* title;
    const char* todo;
};

// One line per rule of checkRules(), in its order.
std::span<const RuleWords> ruleWords();

// The finding's problem in words: its field's caption and the rule's title ("Invoice date is not a real
// date"); the rule's name for a rule without words.
QString problemText(const Finding& finding);
// What to do about it, one sentence; empty for a rule without words.
QString todoText(const Finding& finding);

// The record of a row of `table` (AExpenses, AProject, ...) in words, from its values by field name
// (`value` returns empty text for a value the record does not have). ARoles reads the person's name as the
// field "person".
QString recordWords(const QString& table, const std::function<QString(const QString& field)>& value);
// The same for row `row` of the staging table `table` of `data`, reading by position.
QString recordWords(const StagingData& data, const QString& table, int row);

// The fields whose values find a record of `table` again after its rows have moved (empty: none).
QStringList recordKeyFields(const QString& table);

// Sets `record` and `field` of each finding of checkStaging from its table and row.
void nameRecords(std::vector<Finding>& findings, const StagingData& data);
// Sets them for findings of checkDocument from their paths, reading the document's own key values. Each
// section met is indexed once: linear in the document.
void nameRecords(std::vector<Finding>& findings, const exchange::XMLDocument& doc);

} // namespace check
} // namespace vantrel
