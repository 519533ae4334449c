/*
 * Wipes the secure storage when the database file is missing; that file is the marker of a
 * finished wipe, so it is created only after deleteAll() has succeeded.
 */
#include "core/services/secure_storage/fresh_install.h"

#include "core/services/database/platform/platform_app.h"
#include "core/services/secure_storage/secure_storage.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

QCoro::Task<void> clearSecureStorageOnFreshInstall(SecureStorage& storage) {
    try {
        if (co_await PlatformInterface::databaseExists()) co_return;
        co_await storage.deleteAll();
        PlatformInterface::prepareDatabaseFile();
    } catch (const std::exception& error) {
        Logger::error(error);
    }
}

}  // namespace kordavel
