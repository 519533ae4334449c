/*
 * Loads the column key from secure storage, or makes and saves one, then hands it to ColumnCipher
 * through an in-memory store.
 */
#include "core/services/database/secret/secure_storage_column_key.h"

#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/secure_storage/secure_storage.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <openssl/rand.h>

namespace kordavel {

QCoro::Task<void> installColumnKeyFromSecureStorage(SecureStorage& storage) {
    try {
        const QString name = QString::fromLatin1(kColumnKeyStorageKey);
        const std::optional<QString> stored = co_await storage.read(name);
        QByteArray key = stored ? QByteArray::fromBase64(stored->toLatin1()) : QByteArray();
        // A missing entry decodes to an empty array, so absence and a wrong length take the same
        // path.
        if (key.size() != 32) {
            key = QByteArray(32, Qt::Uninitialized);
            if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(key.size())) != 1)
                throw AppException(QStringLiteral("Failed to make the column encryption key."));
            // Saved before it is installed: when the write throws, install is skipped, and no
            // column is encrypted with a key that the next start could not find.
            co_await storage.write(name, QString::fromLatin1(key.toBase64()));
        }
        auto memory = std::make_shared<InMemoryColumnKeyStore>();
        memory->writeKey(key);
        ColumnCipher::install(std::move(memory));
    } catch (const std::exception& error) {
        // A failure is logged and goes no further, so the caller cannot tell from the finished
        // task whether a key was installed.
        Logger::error(error);
    }
}

}  // namespace kordavel
