#pragma once
// The eMS project statuses the user can tick, and the condition on the project statement that the
// ticks give. The condition selects the ticked statuses and leaves out test projects.

#include <QString>

#include <array>
#include <cstddef>

namespace vantrel::ems {

struct StatusItem {
    const char* text; // the status exactly as eMS stores it in project.projectstatus
    bool tickedAtStart;
};

inline constexpr std::size_t statusItemCount = 17;

// In list order.
inline constexpr std::array<StatusItem, statusItemCount> statusItems{{
    {"SAVED", false},
    {"CHECKED", false},
    {"SUBM", false},
    {"ARCHIVED_SUBM", false},
    {"ELIGIBLE", false},
    {"INELIGIBLE", false},
    {"APPROVED", true},
    {"STARTUP", true},
    {"CONTRACTED", true},
    {"CR_ACCEPTED", true},
    {"CR_IN_PROCESS", true},
    {"CR_DONE", true},
    {"REJECTED", false},
    {"DELETED", false},
    {"ARCHIVED", false},
    {"CR", false},
    {"RECOMMENDED", false},
}};

using StatusTicks = std::array<bool, statusItemCount>;

StatusTicks defaultStatusTicks();

// "projectstatus in('A', 'B') and (project.test=false or isnull(project.test))" with the ticked items'
// texts in list order; 'NOWHERE', which no project has, when nothing is ticked.
QString statusCondition(const StatusTicks& ticks);

} // namespace vantrel::ems
