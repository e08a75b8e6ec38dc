#pragma once
// Where and as whom to connect to a MySQL or MariaDB server, how the traffic is protected, and how long
// to wait; one structure for the eMS and the register connection. The password is held only in memory.

#include <QString>

namespace vantrel::db {

// How a connection is protected and how long it waits, as the windows' settings hold it: "Use TLS"
// requires TLS; with it, a CA file verifies the server against that CA, or the system's CAs do when
// asked. A pinned public key guards the password without TLS.
struct Protection {
    bool useTls = false;
    QString caFile;
    bool verifyWithSystemCas = false;
    QString serverPublicKeyFile;
    unsigned timeoutSeconds = 120;
};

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
    // The server's RSA public key (a PEM file), pinned: a login that must send the password itself
    // encrypts it with this key when the server is not verified by TLS. Keys the server offers are never
    // used.
    QString serverPublicKeyFile;

    // The windows' choice (see Protection).
    void setProtection(const Protection& p) {
        requireTls = p.useTls;
        tlsCaFile = p.useTls ? p.caFile.trimmed() : QString();
        verifyServerCertificate = p.useTls && p.verifyWithSystemCas;
        serverPublicKeyFile = p.serverPublicKeyFile.trimmed();
        timeoutSeconds = p.timeoutSeconds;
    }

    // The longest wait for the server, on the connect and on every read and write: a server that stops
    // answering gives an error instead of a hang.
    unsigned timeoutSeconds = 120;
};

} // namespace vantrel::db
