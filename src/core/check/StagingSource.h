#pragma once
// The items the export would write from the staging tables, handed to the check's pass.

#include "prepare/Progress.h"

namespace vantrel {
class StagingData;
}

namespace vantrel::check::detail {

class Checker;

// Hands the header and every item the export would write to `checker`, reading the stored rows by
// position, and reports the rows the export leaves out. One step of `progress` per project, entity,
// person and expense.
void readStaging(const StagingData& data, const Progress& progress, Checker& checker);

} // namespace vantrel::check::detail
