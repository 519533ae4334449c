#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

class SecureStorage;

// When the database file does not exist yet (first run, or the user deleted it), deletes every
// entry of the application's secure storage, so that a new database never inherits an old account's
// context; then creates the (empty) file, so that the next start finds it and keeps the storage.
// Never fails: errors are logged, and a failed wipe leaves the file missing to be tried again.
QCoro::Task<void> clearSecureStorageOnFreshInstall(SecureStorage& storage);

}  // namespace kordavel
