/*
 * Makes the encrypted columns' key available at start-up: reads it from secure storage, creates
 * and stores one when no usable key is there, and hands it to the column cipher through an
 * in-memory store. The storage is taken by reference across suspensions, so it must outlive the
 * task.
 */
#include "core/services/secure_storage/secure_storage_column_key.h"

#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/secure_storage/secure_storage.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QRandomGenerator>

#include <array>

namespace kordavel {

QCoro::Task<void> installColumnKeyFromSecureStorage(SecureStorage& storage) {
    try {
        const QString name = QString::fromLatin1(kColumnKeyStorageKey);
        const std::optional<QString> stored = co_await storage.read(name);
        QByteArray key = stored ? QByteArray::fromBase64(stored->toLatin1()) : QByteArray();
        // An absent entry gives an empty array, so this one test covers a missing key and one of
        // the wrong length. A new key is 8 words of 4 bytes, 32 in all.
        if (key.size() != 32) {
            // The system's generator: asking the TLS library would load and seed it at start-up.
            std::array<quint32, 8> words{};
            QRandomGenerator::system()->generate(words.begin(), words.end());
            key = QByteArray(reinterpret_cast<const char*>(words.data()), int(sizeof words));
            // Stored before it is installed: if the write throws, the key is never used, and no
            // column gets encrypted with a key that the next start could not read back.
            co_await storage.write(name, QString::fromLatin1(key.toBase64()));
        }
        auto memory = std::make_shared<InMemoryColumnKeyStore>();
        memory->writeKey(key);
        ColumnCipher::install(std::move(memory));
    } catch (const std::exception& error) {
        Logger::error(error);
    }
}

}  // namespace kordavel
