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
    const char* words; // the status as people say it
};

inline constexpr std::size_t statusItemCount = 17;

// In list order.
inline constexpr std::array<StatusItem, statusItemCount> statusItems{{
    {"SAVED", false, "Saved"},
    {"CHECKED", false, "Checked"},
    {"SUBM", false, "Submitted"},
    {"ARCHIVED_SUBM", false, "Archived submission"},
    {"ELIGIBLE", false, "Eligible"},
    {"INELIGIBLE", false, "Ineligible"},
    {"APPROVED", true, "Approved"},
    {"STARTUP", true, "Starting up"},
    {"CONTRACTED", true, "Contracted"},
    {"CR_ACCEPTED", true, "Change accepted"},
    {"CR_IN_PROCESS", true, "Change pending"},
    {"CR_DONE", true, "Change done"},
    {"REJECTED", false, "Rejected"},
    {"DELETED", false, "Deleted"},
    {"ARCHIVED", false, "Archived"},
    {"CR", false, "Change request"},
    {"RECOMMENDED", false, "Recommended"},
}};

using StatusTicks = std::array<bool, statusItemCount>;

StatusTicks defaultStatusTicks();

// "projectstatus in('A', 'B') and (project.test=false or isnull(project.test))" with the ticked items'
// texts in list order; 'NOWHERE', which no project has, when nothing is ticked.
QString statusCondition(const StatusTicks& ticks);

} // namespace vantrel::ems
