#pragma once
// Where and as whom to connect to a MySQL or MariaDB server. The password is held only in memory.

#include <QString>

namespace vantrel::db {

struct ConnectionSettings {
    QString host;         // empty: the local machine
    unsigned port = 3306; // ignored when a socket is given
    QString socket;       // Unix socket path; empty: TCP
    QString user;
    QString password;
    QString database;
    unsigned connectTimeoutSeconds = 10;
    unsigned readTimeoutSeconds = 600; // a dead server gives an error instead of a hang
};

} // namespace vantrel::db
