#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

class SecureStorage;

// When the database file does not exist yet (first run, or the user deleted it), deletes every
// entry of the application's secure storage, so that a new database never inherits an old account's context.
// Never fails: errors are logged.
QCoro::Task<void> clearSecureStorageOnFreshInstall(SecureStorage& storage);

}  // namespace kordavel
