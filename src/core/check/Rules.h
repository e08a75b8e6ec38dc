#pragma once
// The check's rules by their ids: each one's stable name, severity and message template live in one table.

#include "check/Check.h"

#include <span>

namespace vantrel::check::detail {

enum RuleId {
    ReferenceProject,
    ReferenceEntity,
    KeyEmpty,
    KeyDuplicate,
    CodeProjectStatus,
    CodeProjectType,
    CodeEntityType,
    CodeExpenseType,
    HeaderEmpty,
    HeaderAuthor,
    HeaderMemberState,
    HeaderCurrency,
    DateInvalid,
    DateOrder,
    DatePaidBeforeInvoiced,
    AmountInvalid,
    AmountPrecision,
    AmountNegative,
    AmountTotal,
    AmountExpensesExceedTotal,
    ValueTooLong,
    ValueCharacter,
    ValueInteger,
    ValueBoolean,
    ValueNotText,
    RowNotWritten,
    RowExtraBlock,
    ValuePrepared,
    ContentRepeated,
    ContentNotRead,
    ContentNamespace,
    RuleCount
};

const Rule& ruleOf(RuleId id);
// Every rule, in the order of their ids, which is the order summaries list them.
std::span<const Rule> allRules();

} // namespace vantrel::check::detail
