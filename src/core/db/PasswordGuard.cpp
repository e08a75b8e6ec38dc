#include "db/PasswordGuard.h"

#include "Error.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstring>
#include <mutex>
#include <optional>

#include <errmsg.h>
#include <mysql.h>
#include <mysql/client_plugin.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace vantrel::db {

struct PasswordGuard::Key {
    EVP_PKEY* rsa = nullptr;
    ~Key() { EVP_PKEY_free(rsa); }
};

// What the plugins, plain C callbacks, may see of a guard.
struct GuardAccess {
    static const QByteArray& password(const PasswordGuard& g) { return g.password_; }
    static bool serverVerified(const PasswordGuard& g) { return g.serverVerified_; }
    static EVP_PKEY* pinnedKey(const PasswordGuard& g) { return g.pinnedKey_ ? g.pinnedKey_->rsa : nullptr; }
    static void refuse(PasswordGuard& g, const QString& why) { g.refusal_ = why; }
};

namespace {

char kGuardKey[] = "vantrel.password-guard"; // the guard's name among the connection's user data
constexpr int kScrambleLength = 20;
// The server's answers to the scramble of "caching_sha2_password".
constexpr unsigned char kFastLoginSucceeded = 3, kFullLoginRequired = 4;

PasswordGuard* guardOf(MYSQL* mysql) {
    void* guard = nullptr;
    if (mysql_get_optionv(mysql, MARIADB_OPT_USERDATA, kGuardKey, &guard) != 0) return nullptr;
    return static_cast<PasswordGuard*>(guard);
}

// Ends the login with `why`, as the library's own message of the connect.
int refuse(MYSQL* mysql, PasswordGuard* guard, const QString& why) {
    if (guard) GuardAccess::refuse(*guard, why);
    const QByteArray text = why.toUtf8();
    mysql->net.last_errno = CR_AUTH_PLUGIN_ERR;
    std::strncpy(mysql->net.last_error, text.constData(), sizeof mysql->net.last_error - 1);
    mysql->net.last_error[sizeof mysql->net.last_error - 1] = '\0';
    std::memcpy(mysql->net.sqlstate, "HY000", sizeof "HY000");
    return CR_ERROR;
}

QString unguardedRefusal(const char* plugin) {
    return QStringLiteral("The server asks for the password itself (%1), and the connection cannot tell "
                          "the server from an impostor: give the server's CA with --ssl-ca, or pin its "
                          "public key with --server-public-key (in the window: the CA file, or the "
                          "server's public key)")
        .arg(QLatin1String(plugin));
}

int write(MYSQL_PLUGIN_VIO* vio, const QByteArray& bytes) {
    return vio->write_packet(vio, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<int>(bytes.size()));
}

// The server's nonce, which opens both logins: 20 bytes, usually followed by a terminating zero.
std::optional<QByteArray> readScramble(MYSQL_PLUGIN_VIO* vio) {
    unsigned char* packet = nullptr;
    const int length = vio->read_packet(vio, &packet);
    if (length < kScrambleLength || length > kScrambleLength + 1) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(packet), kScrambleLength);
}

// XOR(SHA256(password), SHA256(SHA256(SHA256(password)), nonce)): proves the password without giving it.
QByteArray sha256Scramble(const QByteArray& password, const QByteArray& nonce) {
    using H = QCryptographicHash;
    const QByteArray once = H::hash(password, H::Sha256);
    const QByteArray salted = H::hash(QByteArray(H::hash(once, H::Sha256) + nonce), H::Sha256);
    QByteArray out(once.size(), '\0');
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(once[i] ^ salted[i]);
    return out;
}

// The password with its terminating zero, XORed with the nonce and encrypted with the pinned key by
// RSA-OAEP, as the server decrypts it; empty when encryption fails.
QByteArray encryptForServer(EVP_PKEY* key, const QByteArray& password, const QByteArray& nonce) {
    QByteArray plain = password;
    plain.append('\0');
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(plain[i] ^ nonce[i % nonce.size()]);
    QByteArray sealed;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plain.constData());
    if (context && EVP_PKEY_encrypt_init(context) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) > 0 &&
        EVP_PKEY_encrypt(context, nullptr, &length, in, static_cast<size_t>(plain.size())) > 0) {
        sealed.resize(static_cast<qsizetype>(length));
        if (EVP_PKEY_encrypt(context, reinterpret_cast<unsigned char*>(sealed.data()), &length, in,
                             static_cast<size_t>(plain.size())) > 0)
            sealed.resize(static_cast<qsizetype>(length));
        else
            sealed.clear();
    }
    EVP_PKEY_CTX_free(context);
    plain.fill('\0');
    return sealed;
}

// Whether what the plugin writes reaches only a server whose certificate verified. A plugin's first packet
// rides in the client's answer to the greeting, which the library sends, when it must verify the server,
// only after a TLS handshake that verified it, or not at all.
bool verifiedTls(MYSQL* mysql, const PasswordGuard& guard) {
    my_bool verifies = 0;
    if (!GuardAccess::serverVerified(guard) ||
        mysql_get_optionv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifies) != 0 || !verifies)
        return false;
    return mysql_get_ssl_cipher(mysql) ||
           (mysql->options.use_ssl && (mysql->server_capabilities & CLIENT_SSL));
}

// The password itself, in the one form this connection may send it; a refusal otherwise.
int sendPassword(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql, PasswordGuard& guard, const QByteArray& nonce,
                 const char* plugin) {
    const QByteArray& password = GuardAccess::password(guard);
    if (verifiedTls(mysql, guard)) {
        QByteArray clear = password;
        clear.append('\0');
        const int failed = write(vio, clear);
        clear.fill('\0');
        return failed ? CR_ERROR : CR_OK;
    }
    if (EVP_PKEY* key = GuardAccess::pinnedKey(guard)) {
        const QByteArray sealed = encryptForServer(key, password, nonce);
        if (sealed.isEmpty())
            return refuse(mysql, &guard,
                          QStringLiteral("The password is too long for the server's public key"));
        return write(vio, sealed) ? CR_ERROR : CR_OK;
    }
    return refuse(mysql, &guard, unguardedRefusal(plugin));
}

int cachingSha2Login(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql) {
    PasswordGuard* guard = guardOf(mysql);
    if (!guard) return refuse(mysql, nullptr, QStringLiteral("The login is not guarded"));
    const std::optional<QByteArray> nonce = readScramble(vio);
    if (!nonce) return CR_SERVER_HANDSHAKE_ERR;
    const QByteArray& password = GuardAccess::password(*guard);
    if (password.isEmpty()) return write(vio, {}) ? CR_ERROR : CR_OK;
    if (write(vio, sha256Scramble(password, *nonce))) return CR_ERROR;
    unsigned char* answer = nullptr;
    const int length = vio->read_packet(vio, &answer);
    if (length < 0) return CR_ERROR; // the server's own error, kept by the library
    if (length == 1 && answer[0] == kFastLoginSucceeded) return CR_OK;
    if (length == 1 && answer[0] == kFullLoginRequired)
        return sendPassword(vio, mysql, *guard, *nonce, "caching_sha2_password");
    return CR_SERVER_HANDSHAKE_ERR;
}

int sha256Login(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql) {
    PasswordGuard* guard = guardOf(mysql);
    if (!guard) return refuse(mysql, nullptr, QStringLiteral("The login is not guarded"));
    const std::optional<QByteArray> nonce = readScramble(vio);
    if (!nonce) return CR_SERVER_HANDSHAKE_ERR;
    if (GuardAccess::password(*guard).isEmpty()) return write(vio, {}) ? CR_ERROR : CR_OK;
    if (!verifiedTls(mysql, *guard) && GuardAccess::pinnedKey(*guard)) {
        // A sealed password does not fit in the answer to the greeting: the protocol's way is to ask for
        // the server's key first. The key that comes is read and set aside; the pinned one seals.
        unsigned char* offered = nullptr;
        if (write(vio, QByteArray(1, '\x01')) || vio->read_packet(vio, &offered) < 0) return CR_ERROR;
    }
    return sendPassword(vio, mysql, *guard, *nonce, "sha256_password");
}

st_mysql_client_plugin_AUTHENTICATION authenticationPlugin(const char* name, const char* description,
                                                           int (*login)(MYSQL_PLUGIN_VIO*, MYSQL*)) {
    return {MYSQL_CLIENT_AUTHENTICATION_PLUGIN,
            MYSQL_CLIENT_AUTHENTICATION_PLUGIN_INTERFACE_VERSION,
            name,
            "Vantrel",
            description,
            {1, 0, 0},
            "GPL",
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            login};
}

// Plugins live for the whole process, as the library keeps pointers to them.
st_mysql_client_plugin_AUTHENTICATION cachingSha2Plugin = authenticationPlugin(
    "caching_sha2_password", "SHA-256 login that sends the password only to a verified or pinned server",
    cachingSha2Login);
st_mysql_client_plugin_AUTHENTICATION sha256Plugin = authenticationPlugin(
    "sha256_password", "SHA-256 password login that sends the password only to a verified or pinned server",
    sha256Login);

// Registers the plugins once; true when the library uses ours under both names.
bool registerPlugins(MYSQL* mysql) {
    static std::once_flag once;
    std::call_once(once, [mysql] {
        for (auto* plugin : {&cachingSha2Plugin, &sha256Plugin})
            mysql_client_register_plugin(mysql, reinterpret_cast<st_mysql_client_plugin*>(plugin));
    });
    for (auto* plugin : {&cachingSha2Plugin, &sha256Plugin})
        if (mysql_client_find_plugin(mysql, plugin->name, MYSQL_CLIENT_AUTHENTICATION_PLUGIN) !=
            reinterpret_cast<st_mysql_client_plugin*>(plugin))
            return false;
    return true;
}

std::unique_ptr<PasswordGuard::Key> readPinnedKey(const QString& path) {
    if (path.isEmpty()) return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the server's public key file '%1': %2")
                        .arg(path, file.errorString()));
    const QByteArray pem = file.read(64 * 1024);
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    auto key = std::make_unique<PasswordGuard::Key>();
    key->rsa = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key->rsa || EVP_PKEY_base_id(key->rsa) != EVP_PKEY_RSA)
        throw Error(QStringLiteral("The server's public key file '%1' holds no RSA public key in PEM form")
                        .arg(path));
    return key;
}

} // namespace

PasswordGuard::PasswordGuard(st_mysql* mysql, const ConnectionSettings& settings)
    : password_(settings.password.toUtf8()), serverVerified_(settings.verifiesServer()),
      pinnedKey_(readPinnedKey(settings.serverPublicKeyFile)) {
    if (!registerPlugins(mysql))
        throw Error(QStringLiteral("The database client library's own SHA-256 login is loaded; the password "
                                   "cannot be guarded, so no connection is made"));
    mysql_optionsv(mysql, MARIADB_OPT_USERDATA, kGuardKey, static_cast<void*>(this));
}

PasswordGuard::~PasswordGuard() {
    password_.fill('\0');
}

} // namespace vantrel::db
