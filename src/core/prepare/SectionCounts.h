#pragma once
// How many items each section of an exchange document holds: what an export wrote or an import read.

namespace vantrel {

struct SectionCounts {
    int projects = 0;
    int projectPartners = 0;
    int entities = 0;
    int persons = 0;
    int roles = 0;
    int expenses = 0;
};

} // namespace vantrel
