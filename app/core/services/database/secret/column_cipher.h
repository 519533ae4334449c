#pragma once

#include "core/services/database/secret/column_key_store.h"

#include <QString>

#include <memory>
#include <optional>

namespace kordavel {

// AES-256-GCM for the columns that hold credentials. A stored value is "enc:v1:" followed by the
// Base64 of nonce (12 bytes), ciphertext and tag (16 bytes); any other text is a value written
// before the encryption and reads as it stands. The key (256 random bits) is made at the first
// encryption when the store has none.
class ColumnCipher {
  public:
    static constexpr const char* kPrefix = "enc:v1:";

    // Process-wide; forgets the key read from the previous store.
    static void install(std::shared_ptr<ColumnKeyStore> store);
    static bool installed();

    // Throws when no key store is installed: a credential is never stored in the clear.
    static QString encrypt(const QString& plain);
    // None when the value is encrypted but cannot be decrypted (other key, damaged text, no
    // key store).
    static std::optional<QString> decrypt(const QString& stored);
    static bool isEncrypted(const QString& stored);
};

}  // namespace kordavel
