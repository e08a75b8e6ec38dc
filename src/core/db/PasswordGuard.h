#pragma once
// The password's guard on one connection attempt. The client library's own plugins for the SHA-256
// logins ("caching_sha2_password", "sha256_password") hand the password to any server that asks: in
// clear over TLS whose certificate nobody checked, or encrypted with whatever RSA key the server sends.
// This program registers its own plugins under those names instead, before any connection loads the
// library's, and they send only what an impostor cannot read:
//
//   - the scramble (a SHA-256 hash of the password salted with the server's nonce), always;
//   - the password itself only over TLS whose certificate was verified, or encrypted with an RSA public
//     key the user pinned; never to a key the server offers.
//
// A refused login ends the connect with a message that says what to do. The guard is made on the
// thread that connects, lives until the connect has ended, and is not shared between threads.

#include "db/ConnectionSettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct st_mysql;

namespace vantrel::db {

class PasswordGuard {
public:
    // Registers the plugins (once per process) and attaches the guard to the connection `mysql`, which
    // must not have connected yet. Throws Error when the pinned key cannot be read, or when the library
    // already holds plugins of its own under these names, so that nothing could guard the password.
    PasswordGuard(st_mysql* mysql, const ConnectionSettings& settings);
    ~PasswordGuard();
    PasswordGuard(const PasswordGuard&) = delete;
    PasswordGuard& operator=(const PasswordGuard&) = delete;

    // Why a plugin refused to log in; empty when none did.
    const QString& refusal() const { return refusal_; }

    struct Key;

private:
    friend struct GuardAccess;
    QByteArray password_;
    bool serverVerified_;
    std::unique_ptr<Key> pinnedKey_;
    QString refusal_;
};

} // namespace vantrel::db
