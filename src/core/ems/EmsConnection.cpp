/*
 * Opens the eMS connection on demand, adjusting its session's sql_mode, and closes every
 * registered dataset before the connection itself.
 */
#include "ems/EmsConnection.h"

#include "ems/EmsDataset.h"

namespace vantrel::ems {

EmsConnection::EmsConnection() {
    settings.port = 3306;
}

db::Connection& EmsConnection::connect() {
    if (connection_.isOpen()) return connection_;
    connection_.open(settings);
    try {
        // Wrapping the mode in commas lets ',ONLY_FULL_GROUP_BY,' match at either end; closing on
        // failure keeps a half-prepared session from being reused.
        connection_.execute(
            QStringLiteral("SET SESSION sql_mode = TRIM(BOTH ',' FROM "
                           "REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), ',ONLY_FULL_GROUP_BY,', ','))"));
    } catch (...) {
        connection_.close();
        throw;
    }
    return connection_;
}

void EmsConnection::disconnect() {
    for (EmsDataset* d : datasets_)
        d->close();
    connection_.close();
}

} // namespace vantrel::ems
