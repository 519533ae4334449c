/*
 * Loads OpenSSL's libcrypto at run time and fills a table of pointers to its functions. The first
 * get() runs load(), which opens the library and resolves each entry by name or throws, so no
 * caller receives a partly filled table.
 */
#include "core/helpers/crypto/crypto_library.h"

#include "core/errors/app_exception.h"

#include <QLibrary>

#include <openssl/opensslv.h>

namespace kordavel {

namespace {

// On Windows the major version is part of the file name: 3 gives "libcrypto-3-x64" in a 64-bit
// build. Elsewhere load() passes the version to QLibrary separately.
QString libraryName() {
#if defined(_WIN32) && defined(_WIN64)
    return QStringLiteral("libcrypto-%1-x64").arg(OPENSSL_VERSION_MAJOR);
#elif defined(_WIN32)
    return QStringLiteral("libcrypto-%1").arg(OPENSSL_VERSION_MAJOR);
#else
    return QStringLiteral("crypto");
#endif
}

template <typename Function>
void resolve(QLibrary& library, Function& function, const char* name) {
    // Function is deduced from the table's member, whose type is taken from OpenSSL's own
    // declaration, so the cast restores the declared signature.
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function)
        throw AppException(QStringLiteral("The cryptography library %1 has no function %2.")
                               .arg(library.fileName(), QString::fromLatin1(name)));
}

CryptoLibrary load() {
#if defined(_WIN32)
    QLibrary library(libraryName());
#else
    // The same major version as the headers this was built with: the one whose ABI they declare.
    QLibrary library(libraryName(), OPENSSL_VERSION_MAJOR);
#endif
    if (!library.load())
        throw AppException(QStringLiteral("The cryptography library cannot be loaded: %1")
                               .arg(library.errorString()));
    CryptoLibrary c{};
// One spelling serves as both member and exported symbol, so a further function needs a member in
// the header and a line here.
#define KORDAVEL_RESOLVE(name) resolve(library, c.name, #name)
    KORDAVEL_RESOLVE(RAND_bytes);
    KORDAVEL_RESOLVE(EVP_CIPHER_CTX_new);
    KORDAVEL_RESOLVE(EVP_CIPHER_CTX_free);
    KORDAVEL_RESOLVE(EVP_CIPHER_CTX_ctrl);
    KORDAVEL_RESOLVE(EVP_aes_256_gcm);
    KORDAVEL_RESOLVE(EVP_EncryptInit_ex);
    KORDAVEL_RESOLVE(EVP_EncryptUpdate);
    KORDAVEL_RESOLVE(EVP_EncryptFinal_ex);
    KORDAVEL_RESOLVE(EVP_DecryptInit_ex);
    KORDAVEL_RESOLVE(EVP_DecryptUpdate);
    KORDAVEL_RESOLVE(EVP_DecryptFinal_ex);
    KORDAVEL_RESOLVE(PKCS5_PBKDF2_HMAC);
    KORDAVEL_RESOLVE(EVP_sha256);
    KORDAVEL_RESOLVE(OPENSSL_thread_stop);
#undef KORDAVEL_RESOLVE
    // Stays loaded for the life of the process: QLibrary unloads only on an explicit unload().
    return c;
}

}  // namespace

const CryptoLibrary& CryptoLibrary::get() {
    // A local static is initialised by one thread while others wait; if load() throws, it stays
    // uninitialised and the next call tries again.
    static const CryptoLibrary library = load();
    return library;
}

}  // namespace kordavel
