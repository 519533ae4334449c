#include "core/services/auth/account_hooks.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

namespace kordavel {

QCoro::Task<void> DeviceAccountHooks::connectRealtime() {
    co_return;
}

QCoro::Task<void> DeviceAccountHooks::disconnectRealtime() {
    co_return;
}

QCoro::Task<void> DeviceAccountHooks::reinitContext() {
    if (_reinitContext) co_await _reinitContext();
}

QCoro::Task<QString> DeviceAccountHooks::resetLocalData() {
    co_await _database.database().resetLocalData(AppDatabase::KeepCopy::Yes);
    co_return QString();
}

}  // namespace kordavel
