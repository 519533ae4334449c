#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kordavel {

// The few functions of OpenSSL's libcrypto that the application calls, from the library loaded on
// first use. Linked, it was loaded and initialised on every start before the first frame (about
// 5 ms), which needs none of it.
struct CryptoLibrary {
    decltype(&::RAND_bytes) RAND_bytes;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex;
    decltype(&::PKCS5_PBKDF2_HMAC) PKCS5_PBKDF2_HMAC;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::OPENSSL_thread_stop) OPENSSL_thread_stop;

    // Loaded once, from any thread; throws AppException naming the library when it cannot be
    // loaded or lacks a function (and tries again on the next call).
    static const CryptoLibrary& get();
};

}  // namespace kordavel
