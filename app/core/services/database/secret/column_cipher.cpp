/*
 * Encrypts and decrypts single text values with AES-256-GCM under one key, which is read from the
 * installed key store and then kept in memory. A stored value is a prefix followed by the Base64
 * of nonce, ciphertext and tag, in that order. A store has to be installed before the first
 * encrypt, which throws without one; decrypt returns nothing instead, and hands text without the
 * prefix back unchanged.
 */
#include "core/services/database/secret/column_cipher.h"

#include "core/errors/app_exception.h"
#include "core/helpers/crypto/crypto_library.h"

#include <mutex>

namespace kordavel {

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherState {
    std::mutex mutex;
    std::shared_ptr<ColumnKeyStore> store;
    std::optional<QByteArray> key;
};

CipherState& state() {
    static CipherState instance;
    return instance;
}

// The key, made and stored when the store has none (`create`); none without a store.
std::optional<QByteArray> currentKey(bool create) {
    CipherState& s = state();
    // Held while the store is read and written, so two first encryptions cannot make two different
    // keys. The store must therefore not call back into this class, as the mutex is not recursive.
    std::lock_guard lock(s.mutex);
    if (s.key) return s.key;
    if (!s.store) return std::nullopt;
    std::optional<QByteArray> stored = s.store->readKey();
    if (stored && stored->size() == kKeySize) {
        s.key = stored;
        return s.key;
    }
    if (!create) return std::nullopt;
    const CryptoLibrary& crypto = CryptoLibrary::get();
    QByteArray key(kKeySize, Qt::Uninitialized);
    if (crypto.RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
        throw AppException(QStringLiteral("Failed to make the column encryption key."));
    // Stored before it is cached: if writing throws, no value gets encrypted with a key that was
    // never kept.
    s.store->writeKey(key);
    s.key = key;
    return s.key;
}

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const {
        CryptoLibrary::get().EVP_CIPHER_CTX_free(context);
    }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}
const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

}  // namespace

void ColumnCipher::install(std::shared_ptr<ColumnKeyStore> store) {
    CipherState& s = state();
    std::lock_guard lock(s.mutex);
    s.store = std::move(store);
    // Makes the next use read the key of the new store.
    s.key.reset();
}

bool ColumnCipher::installed() {
    CipherState& s = state();
    std::lock_guard lock(s.mutex);
    return bool(s.store);
}

bool ColumnCipher::isEncrypted(const QString& stored) {
    return stored.startsWith(QLatin1String(kPrefix));
}

QString ColumnCipher::encrypt(const QString& plain) {
    const std::optional<QByteArray> key = currentKey(true);
    if (!key)
        throw AppException(QStringLiteral("No key store is available to encrypt a credential."));
    const CryptoLibrary& crypto = CryptoLibrary::get();
    const QByteArray input = plain.toUtf8();
    // GCM must not see the same nonce twice under one key, so each call draws a new one, and equal
    // texts give different stored values.
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    if (crypto.RAND_bytes(bytes(nonce), kNonceSize) != 1)
        throw AppException(QStringLiteral("Failed to encrypt a credential."));
    QByteArray output(input.size() + kTagSize, Qt::Uninitialized);
    Context context(crypto.EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // The nonce length has to be set after the cipher is chosen and before the nonce is given, and
    // the tag can be read only once the final step is done. The first failure stops the chain.
    const bool ok =
        context &&
        crypto.EVP_EncryptInit_ex(context.get(), crypto.EVP_aes_256_gcm(), nullptr, nullptr,
                                  nullptr) == 1 &&
        crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) ==
            1 &&
        crypto.EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(*key), bytes(nonce)) ==
            1 &&
        crypto.EVP_EncryptUpdate(context.get(), bytes(output), &written, bytes(input),
                                 int(input.size())) == 1 &&
        crypto.EVP_EncryptFinal_ex(context.get(), bytes(output) + written, &finalWritten) == 1 &&
        crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                   bytes(output) + written + finalWritten) == 1;
    if (!ok) throw AppException(QStringLiteral("Failed to encrypt a credential."));
    // GCM adds no padding: `hello` gives 12 + 5 + 16 = 33 bytes, which is 44 Base64 characters
    // after the prefix.
    output.resize(written + finalWritten + kTagSize);
    return QLatin1String(kPrefix) + QString::fromLatin1((nonce + output).toBase64());
}

std::optional<QString> ColumnCipher::decrypt(const QString& stored) {
    if (!isEncrypted(stored)) return stored;
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(int(qstrlen(kPrefix))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty text still has its nonce and tag, 28 bytes, so anything shorter cannot be a value
    // made by encrypt.
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) return std::nullopt;
    // Reading never makes a key: a new one could not open a value that is already stored.
    const std::optional<QByteArray> key = currentKey(false);
    if (!key) return std::nullopt;
    const CryptoLibrary& crypto = CryptoLibrary::get();
    const QByteArray& data = decoded.decoded;
    const QByteArray nonce = data.left(kNonceSize);
    QByteArray tag = data.right(kTagSize);
    const QByteArray cipher = data.mid(kNonceSize, data.size() - kNonceSize - kTagSize);
    QByteArray output(cipher.size() + kTagSize, Qt::Uninitialized);
    Context context(crypto.EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // The final step checks the tag, so the bytes already in `output` are handed on only after it
    // has succeeded; a wrong key or an altered value gives nothing.
    const bool ok =
        context &&
        crypto.EVP_DecryptInit_ex(context.get(), crypto.EVP_aes_256_gcm(), nullptr, nullptr,
                                  nullptr) == 1 &&
        crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) ==
            1 &&
        crypto.EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(*key), bytes(nonce)) ==
            1 &&
        crypto.EVP_DecryptUpdate(context.get(), bytes(output), &written, bytes(cipher),
                                 int(cipher.size())) == 1 &&
        crypto.EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) ==
            1 &&
        crypto.EVP_DecryptFinal_ex(context.get(), bytes(output) + written, &finalWritten) == 1;
    if (!ok) return std::nullopt;
    output.resize(written + finalWritten);
    return QString::fromUtf8(output);
}

}  // namespace kordavel
