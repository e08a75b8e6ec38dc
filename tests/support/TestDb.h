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

// The second test server, which offers TLS (scripts/dev-db --tls), as root over TCP on 127.0.0.1 and
// VANTREL_TEST_TLS_DB_PORT, with no TLS condition set; and over its socket VANTREL_TEST_TLS_DB_SOCKET.
db::ConnectionSettings tlsServer(const QString& database = QString());
db::ConnectionSettings tlsServerSocket(const QString& database = QString());
// The CA that signed the TLS server's certificate (VANTREL_TEST_TLS_CA), and one that did not
// (VANTREL_TEST_TLS_OTHER_CA).
QString tlsCa();
QString otherCa();

// Path of a file under tests/data.
QString dataPath(const QString& relative);

} // namespace vantrel::test
