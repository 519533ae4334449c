/*
 * Holds the key in an optional that starts empty, so readKey gives none until the first writeKey.
 */
#pragma once

#include "core/services/database/secret/column_key_store.h"

namespace kordavel {

class InMemoryColumnKeyStore : public ColumnKeyStore {
  public:
    std::optional<QByteArray> readKey() override { return _key; }
    void writeKey(const QByteArray& key) override { _key = key; }

  private:
    std::optional<QByteArray> _key;
};

}  // namespace kordavel
