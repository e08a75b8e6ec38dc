// The status condition built from the ticks of the 17 statuses.

#include "ems/StatusFilter.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace vantrel::ems;

namespace {

// Every expected condition ends with this clause, whatever is ticked. Each case below is checked
// as "projectstatus in(" + list + ")" followed by this text.
const QString testClause = QStringLiteral(" and (project.test=false or isnull(project.test))");

// Returns ticks with only the named statuses set, found by exact text match in statusItems. A text
// that matches no item fails the test instead of being silently dropped.
StatusTicks ticked(std::initializer_list<const char*> texts) {
    StatusTicks ticks{};
    for (const char* text : texts) {
        bool found = false;
        for (std::size_t i = 0; i < statusItemCount; ++i)
            if (qstrcmp(statusItems[i].text, text) == 0) ticks[i] = found = true;
        EXPECT_TRUE(found) << text;
    }
    return ticks;
}

TEST(StatusFilter, ConditionListsTheTickedStatusesInListOrder) {
    struct Case {
        const char* what;
        StatusTicks ticks;
        QString list;
    };
    // Each expected list keeps the order of statusItems, not the order the ticks were given in:
    // ticking RECOMMENDED and then SAVED still lists 'SAVED' first. With nothing ticked, the list
    // is the single 'NOWHERE' rather than an empty in().
    const Case cases[] = {
        {"the ticks at start", defaultStatusTicks(),
         QStringLiteral("'APPROVED', 'STARTUP', 'CONTRACTED', 'CR_ACCEPTED', 'CR_IN_PROCESS', 'CR_DONE'")},
        {"nothing ticked", StatusTicks{}, QStringLiteral("'NOWHERE'")},
        {"only CR", ticked({"CR"}), QStringLiteral("'CR'")},
        {"only the first", ticked({"SAVED"}), QStringLiteral("'SAVED'")},
        {"SAVED ticked after RECOMMENDED", ticked({"RECOMMENDED", "SAVED"}),
         QStringLiteral("'SAVED', 'RECOMMENDED'")},
        {"first and last with a gap", ticked({"CHECKED", "RECOMMENDED", "ARCHIVED_SUBM"}),
         QStringLiteral("'CHECKED', 'ARCHIVED_SUBM', 'RECOMMENDED'")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusCondition(c.ticks),
                  QStringLiteral("projectstatus in(") + c.list + QLatin1Char(')') + testClause)
            << c.what;
}

TEST(StatusFilter, EveryItemTickedListsAllSeventeen) {
    StatusTicks all;
    all.fill(true);
    const QString condition = statusCondition(all);
    QString expected;
    // Joins every item text in statusItems order, each in single quotes. The ", " separator is
    // added only once `expected` already holds an item.
    for (const StatusItem& item : statusItems)
        expected += (expected.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1Char('\'') +
                    QLatin1String(item.text) + QLatin1Char('\'');
    EXPECT_EQ(condition, QStringLiteral("projectstatus in(") + expected + QLatin1Char(')') + testClause);
}

TEST(StatusFilter, TickingAndUntickingAgainGivesTheSameCondition) {
    const QString before = statusCondition(defaultStatusTicks());
    // Flipping any one of the 17 items away from the default must change the condition, and
    // flipping it back must restore it exactly. So every item reaches the condition and leaves no
    // trace once undone.
    for (std::size_t i = 0; i < statusItemCount; ++i) {
        StatusTicks ticks = defaultStatusTicks();
        ticks[i] = !ticks[i];
        EXPECT_NE(statusCondition(ticks), before) << statusItems[i].text;
        ticks[i] = !ticks[i];
        EXPECT_EQ(statusCondition(ticks), before) << statusItems[i].text;
    }
}

} // namespace
