#include "ems/StatusFilter.h"

#include <QStringList>

namespace vantrel::ems {

StatusTicks defaultStatusTicks() {
    StatusTicks ticks{};
    for (std::size_t i = 0; i < statusItemCount; ++i)
        ticks[i] = statusItems[i].tickedAtStart;
    return ticks;
}

QString statusCondition(const StatusTicks& ticks) {
    QStringList quoted;
    for (std::size_t i = 0; i < statusItemCount; ++i)
        if (ticks[i]) quoted << QLatin1Char('\'') + QLatin1String(statusItems[i].text) + QLatin1Char('\'');
    // An empty in() list is an SQL error; a status no project has gives no rows instead.
    if (quoted.isEmpty()) quoted << QStringLiteral("'NOWHERE'");
    return QStringLiteral("projectstatus in(") + quoted.join(QStringLiteral(", ")) +
           QStringLiteral(") and (project.test=false or isnull(project.test))");
}

} // namespace vantrel::ems
