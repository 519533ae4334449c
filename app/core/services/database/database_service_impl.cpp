/*
 * Builds the database object on first use and keeps the notice beside it, so that an object built
 * after close() gets the same notice as the one it replaces.
 */
#include "core/services/database/database_service_impl.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/platform/platform.h"

namespace kordavel {

DatabaseServiceImpl::DatabaseServiceImpl() = default;

DatabaseServiceImpl::~DatabaseServiceImpl() = default;

AppDatabase& DatabaseServiceImpl::database() {
    if (!_database) {
        _database = std::make_unique<AppDatabase>(Platform::createDatabaseConnection());
        if (_rebuildNotice) _database->setRebuildNotice(_rebuildNotice);
    }
    return *_database;
}

void DatabaseServiceImpl::setRebuildNotice(std::function<void(const DatabaseRebuild&)> notice) {
    _rebuildNotice = std::move(notice);
    // An object already held replays the rebuilds it has recorded to the new notice, so one set
    // late still hears of them.
    if (_database) _database->setRebuildNotice(_rebuildNotice);
}

QCoro::Task<void> DatabaseServiceImpl::close() {
    if (_database) {
        // Forgotten first, so that a database() call made meanwhile builds a fresh object.
        std::unique_ptr<AppDatabase> closing = std::move(_database);
        co_await closing->close();
    }
}

}  // namespace kordavel
