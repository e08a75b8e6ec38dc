#pragma once
// The throwaway MariaDB server that scripts/test starts (scripts/dev-db), as the tests reach it.

#include "db/ConnectionSettings.h"

#include <QString>

namespace vantrel::test {

// Settings for the test server, as root, over the socket that scripts/test exports in
// VANTREL_TEST_DB_SOCKET. Fails the calling test (and throws) when the variable is not set.
db::ConnectionSettings testServer(const QString& database = QStringLiteral("ems_demo"));
// The same server over TCP on 127.0.0.1 and VANTREL_TEST_DB_PORT.
db::ConnectionSettings testServerTcp(const QString& database = QStringLiteral("ems_demo"));

// Path of a file under tests/data.
QString dataPath(const QString& relative);

} // namespace vantrel::test
