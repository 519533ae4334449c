#pragma once

#include <QByteArray>

#include <optional>

namespace kordavel {

// Where the key of the encrypted columns is kept: the user's secure storage in the application,
// memory in tests.
class ColumnKeyStore {
  public:
    virtual ~ColumnKeyStore() = default;
    // The stored key, or none when no key was stored yet.
    virtual std::optional<QByteArray> readKey() = 0;
    virtual void writeKey(const QByteArray& key) = 0;
};

}  // namespace kordavel
