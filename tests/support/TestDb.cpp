/*
 * Builds connection settings for the test MariaDB servers from variables that scripts/test
 * exports, always as root, over either a socket or TCP on 127.0.0.1. requiredEnv is the gate for
 * every variable: a missing one fails the calling test, naming it, then throws, so nothing
 * connects with blank settings.
 */
#include "TestDb.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel::test {

static QString requiredEnv(const char* name) {
    const QByteArray value = qgetenv(name);
    // qgetenv returns an empty array both when the variable is unset and when it is set to
    // nothing, so both count as missing.
    if (value.isEmpty()) {
        ADD_FAILURE() << name
                      << " is not set: run the tests through scripts/test, which starts the test server";
        throw std::runtime_error(std::string(name) + " is not set");
    }
    return QString::fromLocal8Bit(value);
}

db::ConnectionSettings testServer(const QString& database) {
    db::ConnectionSettings s;
    s.socket = requiredEnv("VANTREL_TEST_DB_SOCKET");
    s.user = QStringLiteral("root");
    s.database = database;
    return s;
}

db::ConnectionSettings testServerTcp(const QString& database) {
    db::ConnectionSettings s;
    s.host = QStringLiteral("127.0.0.1");
    // toUInt yields 0 for text that is no number, so a malformed port surfaces only when
    // connecting.
    s.port = requiredEnv("VANTREL_TEST_DB_PORT").toUInt();
    s.user = QStringLiteral("root");
    s.database = database;
    return s;
}

db::ConnectionSettings tlsServer(const QString& database) {
    db::ConnectionSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = requiredEnv("VANTREL_TEST_TLS_DB_PORT").toUInt();
    s.user = QStringLiteral("root");
    s.database = database;
    return s;
}

db::ConnectionSettings tlsServerSocket(const QString& database) {
    db::ConnectionSettings s;
    s.socket = requiredEnv("VANTREL_TEST_TLS_DB_SOCKET");
    s.user = QStringLiteral("root");
    s.database = database;
    return s;
}

QString tlsCa() {
    return requiredEnv("VANTREL_TEST_TLS_CA");
}
QString otherCa() {
    return requiredEnv("VANTREL_TEST_TLS_OTHER_CA");
}

QString dataPath(const QString& relative) {
    // The directory is a literal joined at compile time; relative is appended unchecked, so
    // "a.xml" becomes "<dir>/a.xml".
    return QStringLiteral(VANTREL_TEST_DATA_DIR "/") + relative;
}

} // namespace vantrel::test
