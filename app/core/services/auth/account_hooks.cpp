/*
 * Forwards each account step to its function when one was given, since calling an empty
 * std::function would throw, and sends the data reset to the database.
 */
#include "core/services/auth/account_hooks.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

namespace kordavel {

QCoro::Task<void> DeviceAccountHooks::connectRealtime() {
    if (_steps.connectRealtime) co_await _steps.connectRealtime();
}

QCoro::Task<void> DeviceAccountHooks::disconnectRealtime() {
    if (_steps.disconnectRealtime) _steps.disconnectRealtime();
    co_return;
}

QCoro::Task<void> DeviceAccountHooks::reinitContext() {
    if (_steps.reinitContext) co_await _steps.reinitContext();
}

QCoro::Task<QString> DeviceAccountHooks::resetLocalData() {
    co_await _database.database().resetLocalData(AppDatabase::KeepCopy::Yes);
    // The empty path tells the caller there is no copy left to log.
    co_return QString();
}

}  // namespace kordavel
