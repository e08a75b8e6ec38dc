#pragma once
// A server on the loopback that speaks the start of the MySQL protocol for one connection: it greets
// naming a SHA-256 login ("caching_sha2_password" or "sha256_password"), offers TLS when given a
// certificate, asks for the password itself (or accepts the scramble, when it knows the password), hands
// out its own RSA public key to a client that asks, and keeps every byte the client sent after TLS was
// taken off. As the genuine server (it knows the password) it checks what it got and lets the client in,
// answering every later command with OK; as an impostor it only listens. Tests use it to see whether a
// password could be read by whoever holds the server's end.

#include "support/SilentServer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace vantrel::test {

// An RSA key with a self-signed certificate for it, made in memory.
class TestKey {
public:
    TestKey() {
        key_ = EVP_RSA_gen(2048);
        cert_ = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600 * 24);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert_, name);
        if (!key_ || X509_sign(cert_, key_, EVP_sha256()) == 0)
            throw std::runtime_error("test key: cannot make");
    }
    ~TestKey() {
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    EVP_PKEY* key() const { return key_; }
    X509* certificate() const { return cert_; }
    // The public key as PEM, as a server hands it out and a user pins it.
    QByteArray publicPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key_);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, static_cast<qsizetype>(n));
        BIO_free(bio);
        return pem;
    }
    // The plain text of an RSA-OAEP block sealed with this key; empty when it is none.
    QByteArray decrypt(const QByteArray& sealed) const {
        EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(key_, nullptr);
        size_t n = 0;
        QByteArray out;
        const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
        const auto inLength = static_cast<size_t>(sealed.size());
        if (c && EVP_PKEY_decrypt_init(c) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_OAEP_PADDING) > 0 &&
            EVP_PKEY_decrypt(c, nullptr, &n, in, inLength) > 0) {
            out.resize(static_cast<qsizetype>(n));
            if (EVP_PKEY_decrypt(c, reinterpret_cast<unsigned char*>(out.data()), &n, in, inLength) > 0)
                out.resize(static_cast<qsizetype>(n));
            else
                out.clear();
        }
        EVP_PKEY_CTX_free(c);
        return out;
    }

private:
    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
};

struct LoginServerSetup {
    QByteArray plugin = "caching_sha2_password";
    const TestKey* authKey = nullptr; // the RSA key the server hands out and decrypts with (required)
    // TLS: a certificate and key from PEM files, or the auth key's own self-signed certificate; none: no TLS.
    bool offerTls = false;
    QByteArray certFile, keyFile;
    QByteArray knownPassword; // empty: an impostor, which never lets anyone in
    bool fastLogin = false;   // a genuine caching_sha2 server whose cache holds the password
};

class LoginServer {
public:
    explicit LoginServer(LoginServerSetup setup)
        : setup_(std::move(setup)), listener_(listenOnLoopback(port_, 1)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~LoginServer() {
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    LoginServer(const LoginServer&) = delete;
    LoginServer& operator=(const LoginServer&) = delete;

    unsigned port() const { return port_; }
    const QByteArray& nonce() const { return nonce_; }
    // The payloads of every packet the client sent, TLS taken off; complete once the client has gone.
    QList<QByteArray> received() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    // Whether the holder of this server's end and of `key` could read `password` from what was sent: in
    // clear, or sealed with the key over the nonce.
    bool couldRead(const QByteArray& password, const TestKey& key) {
        for (const QByteArray& p : received()) {
            if (p.contains(password)) return true;
            QByteArray opened = key.decrypt(p);
            for (qsizetype i = 0; i < opened.size(); ++i)
                opened[i] = static_cast<char>(opened[i] ^ nonce_[i % 20]);
            if (!opened.isEmpty() && opened.startsWith(password)) return true;
        }
        return false;
    }

private:
    static constexpr quint32 kSsl = 0x800;

    bool readExact(char* to, qsizetype n) {
        while (n > 0) {
            const int got = ssl_ ? SSL_read(ssl_, to, static_cast<int>(n))
                                 : static_cast<int>(::read(fd_, to, static_cast<size_t>(n)));
            if (got <= 0) return false;
            to += got;
            n -= got;
        }
        return true;
    }
    // The next packet's payload; false when the client went or said nothing for five seconds.
    bool readPacket(QByteArray& payload) {
        pollfd p{fd_, POLLIN, 0};
        if (!(ssl_ && SSL_pending(ssl_) > 0) && ::poll(&p, 1, 5000) <= 0) return false;
        unsigned char header[4];
        if (!readExact(reinterpret_cast<char*>(header), 4)) return false;
        const qsizetype n = header[0] | (header[1] << 8) | (header[2] << 16);
        sequence_ = static_cast<char>(header[3] + 1);
        payload.resize(n);
        return readExact(payload.data(), n);
    }
    void send(const QByteArray& payload) {
        QByteArray p;
        const auto n = static_cast<quint32>(payload.size());
        p.append(static_cast<char>(n & 0xff)).append(static_cast<char>((n >> 8) & 0xff));
        p.append(static_cast<char>((n >> 16) & 0xff)).append(sequence_++);
        p += payload;
        if (ssl_)
            SSL_write(ssl_, p.constData(), static_cast<int>(p.size()));
        else if (::write(fd_, p.constData(), static_cast<size_t>(p.size())) != p.size())
            throw std::runtime_error("login server: write failed");
    }
    QByteArray greeting() const {
        const quint32 caps = 0x8209 | (setup_.offerTls ? kSsl : 0); // long password, db, 4.1, secure (, SSL)
        QByteArray g;
        g.append('\x0a').append("5.5.5-10.11.0-MariaDB").append('\0');
        g.append("\x01\x00\x00\x00", 4);
        g.append(nonce_.left(8)).append('\0');
        g.append(static_cast<char>(caps & 0xff)).append(static_cast<char>(caps >> 8));
        g.append('\x2d').append("\x02\x00", 2);
        g.append("\x08\x00", 2); // plugin auth
        g.append('\x15').append(QByteArray(10, '\0'));
        g.append(nonce_.mid(8)).append('\0');
        g.append(setup_.plugin).append('\0');
        return g;
    }
    bool startTls() {
        ctx_ = SSL_CTX_new(TLS_server_method());
        bool ok = false;
        if (!setup_.certFile.isEmpty())
            ok = SSL_CTX_use_certificate_file(ctx_, setup_.certFile.constData(), SSL_FILETYPE_PEM) == 1 &&
                 SSL_CTX_use_PrivateKey_file(ctx_, setup_.keyFile.constData(), SSL_FILETYPE_PEM) == 1;
        else
            ok = SSL_CTX_use_certificate(ctx_, setup_.authKey->certificate()) == 1 &&
                 SSL_CTX_use_PrivateKey(ctx_, setup_.authKey->key()) == 1;
        if (!ok) return false;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        return SSL_accept(ssl_) == 1;
    }
    // The auth data of a handshake response: after 32 bytes of settings, the user name and a length byte.
    static QByteArray authData(const QByteArray& response) {
        const qsizetype userEnd = response.indexOf('\0', 32);
        if (userEnd < 0 || userEnd + 1 >= response.size()) return {};
        const auto n = static_cast<unsigned char>(response[userEnd + 1]);
        return response.mid(userEnd + 2, n);
    }
    QByteArray expectedScramble() const {
        using H = QCryptographicHash;
        const QByteArray once = H::hash(setup_.knownPassword, H::Sha256);
        const QByteArray salted = H::hash(QByteArray(H::hash(once, H::Sha256) + nonce_), H::Sha256);
        QByteArray out(once.size(), '\0');
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = static_cast<char>(once[i] ^ salted[i]);
        return out;
    }
    // Whether `answer` is the known password: in clear, or sealed with the auth key over the nonce.
    bool isPassword(const QByteArray& answer) const {
        const QByteArray expected = setup_.knownPassword + '\0';
        if (answer == expected) return true;
        QByteArray opened = setup_.authKey->decrypt(answer);
        for (qsizetype i = 0; i < opened.size(); ++i)
            opened[i] = static_cast<char>(opened[i] ^ nonce_[i % 20]);
        return !opened.isEmpty() && opened == expected;
    }
    void letIn() {
        send(QByteArray("\x00\x00\x00\x02\x00\x00\x00", 7));
        for (QByteArray command; readPacket(command);) {
            received_.append(command);
            if (command.startsWith('\x01')) return; // quit
            send(QByteArray("\x00\x00\x00\x02\x00\x00\x00", 7));
        }
    }
    void refuse() {
        static constexpr char kAccessDenied[] = "\xff\x15\x04#28000Access denied";
        send(QByteArray(kAccessDenied, sizeof kAccessDenied - 1));
    }
    // Answers to a client that asked for the server's key; the next packet is the client's answer.
    bool nextAnswer(QByteArray& answer) {
        if (!readPacket(answer)) return false;
        received_.append(answer);
        if (answer != "\x02") return true; // not a request for the server's key
        send('\x01' + setup_.authKey->publicPem());
        if (!readPacket(answer)) return false;
        received_.append(answer);
        return true;
    }
    void login() {
        send(greeting());
        QByteArray response;
        if (!readPacket(response)) return;
        received_.append(response);
        if (setup_.offerTls && response.size() == 32 && (static_cast<unsigned char>(response[1]) & 0x08)) {
            if (!startTls() || !readPacket(response)) return;
            received_.append(response);
        }
        QByteArray answer = authData(response);
        const bool genuine = !setup_.knownPassword.isEmpty();
        if (setup_.plugin == "caching_sha2_password") {
            if (genuine && setup_.fastLogin && answer == expectedScramble()) {
                send(QByteArray("\x01\x03", 2));
                return letIn();
            }
            send(QByteArray("\x01\x04", 2)); // perform full authentication
            if (!nextAnswer(answer)) return;
        } else if (answer == "\x01") {
            send('\x01' + setup_.authKey->publicPem());
            if (!readPacket(answer)) return;
            received_.append(answer);
        }
        if (genuine && isPassword(answer)) return letIn();
        refuse();
        for (QByteArray more; readPacket(more);)
            received_.append(more);
    }
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return;
        fd_ = ::accept(listener_, nullptr, nullptr);
        if (fd_ < 0) return;
        try {
            login();
        } catch (const std::exception&) {
        }
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        ::close(fd_);
    }

    LoginServerSetup setup_;
    unsigned port_ = 0;
    int listener_ = -1, fd_ = -1;
    QByteArray nonce_ = "abcdefghijklmnopqrst";
    char sequence_ = 0;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::thread thread_;
    QList<QByteArray> received_;
};

} // namespace vantrel::test
