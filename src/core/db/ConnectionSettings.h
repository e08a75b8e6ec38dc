#pragma once
// Where and as whom to connect to a MySQL or MariaDB server, how the traffic is protected, and how long
// to wait; one structure for the eMS and the register connection. The password is held only in memory.

#include <QString>

namespace vantrel::db {

struct ConnectionSettings {
    QString host;         // empty: the local machine
    unsigned port = 3306; // ignored when a socket is given
    QString socket;       // Unix socket path; empty: TCP
    QString user;
    QString password;
    QString database;

    // TLS is used whenever the server offers it. requireTls refuses a connection without TLS;
    // verifyServerCertificate also checks the server's certificate and host name, against tlsCaFile or,
    // when that is empty, the system's CAs. A CA file implies both.
    bool requireTls = false;
    bool verifyServerCertificate = false;
    QString tlsCaFile;
    bool verifiesServer() const { return verifyServerCertificate || !tlsCaFile.isEmpty(); }
    bool requiresTls() const { return requireTls || verifiesServer(); }
    // The windows' choice: "Use TLS" requires TLS, and a CA file given with it also verifies the server
    // against that CA.
    void setTlsChoice(bool useTls, const QString& caFile) {
        requireTls = useTls;
        verifyServerCertificate = false;
        tlsCaFile = useTls ? caFile.trimmed() : QString();
    }

    // The longest wait for the server, on the connect and on every read and write: a server that stops
    // answering gives an error instead of a hang.
    unsigned timeoutSeconds = 120;
};

} // namespace vantrel::db
