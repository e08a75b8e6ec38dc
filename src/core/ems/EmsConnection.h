#pragma once
// The connection to the eMS database (emcConnection): its settings, connected on demand by the first
// dataset that opens, and closed together with every eMS dataset. The session clears
// ONLY_FULL_GROUP_BY from its sql_mode, since the project statement groups by the project alone (as
// MariaDB allows by default and MySQL 8 does not). Owns the db::Connection; the datasets register
// themselves and must not outlive it.

#include "db/Connection.h"
#include "db/ConnectionSettings.h"

#include <vector>

namespace vantrel::ems {

class EmsDataset;

class EmsConnection {
public:
    EmsConnection();
    EmsConnection(const EmsConnection&) = delete;
    EmsConnection& operator=(const EmsConnection&) = delete;

    // Taken at the next connect; changing them does not touch an open connection.
    db::ConnectionSettings settings;

    bool isConnected() const { return connection_.isOpen(); }
    // What the user must be told of the open connection's TLS (see db::Connection); empty: nothing.
    QString unverifiedTlsWarning() const { return connection_.unverifiedTlsWarning(); }
    // The open connection, connecting with the current settings first if needed. Throws on failure.
    db::Connection& connect();
    // Closes every open eMS dataset, then the connection.
    void disconnect();
    // While the scope lives, waits for the server ask `interrupt` (see db::Connection). An interrupted
    // wait closes the connection; the datasets keep their rows and the next fetch connects again.
    db::InterruptScope interruptWith(db::Interrupt interrupt) { return {connection_, std::move(interrupt)}; }

    void registerDataset(EmsDataset* dataset) { datasets_.push_back(dataset); }

private:
    db::Connection connection_;
    std::vector<EmsDataset*> datasets_;
};

} // namespace vantrel::ems
