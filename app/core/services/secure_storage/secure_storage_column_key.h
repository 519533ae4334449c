#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

class SecureStorage;

// The secure-storage entry that holds the encrypted columns' key (Base64 of 32 bytes).
inline constexpr const char* kColumnKeyStorageKey = "database_column_key";

// Reads the key from the secure storage (making and storing one when there is none) and installs
// it for the encrypted columns. Never fails: an error is logged, and credentials then cannot be
// written until a later start succeeds.
QCoro::Task<void> installColumnKeyFromSecureStorage(SecureStorage& storage);

}  // namespace kordavel
