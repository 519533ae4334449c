/*
 * Keeps secrets in a plain map, so they last only as long as the object. No method here waits for
 * anything, so each task is complete when its call returns.
 */
#include "core/services/secure_storage/memory_secure_storage.h"

namespace kordavel {

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key) {
    auto it = _entries.constFind(key);
    if (it == _entries.cend()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecureStorage::write(QString key, QString value) {
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStorage::remove(QString key) {
    _entries.remove(key);
    co_return;
}

QCoro::Task<void> MemorySecureStorage::deleteAll() {
    _entries.clear();
    co_return;
}

}  // namespace kordavel
