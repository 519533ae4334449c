#pragma once

#include "core/services/secure_storage/secure_storage.h"

namespace kordavel {

// Secure storage in the system's credential store. The store cannot list its entries, so the
// keys written are kept in an index entry of their own and "delete every entry" removes them.
class KeychainSecureStorage : public SecureStorage {
  public:
    static constexpr const char* kIndexKey = "kordavel.secure_storage.keys";

    // Entries are kept under the service name (the application's name by default).
    explicit KeychainSecureStorage(QString service = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> deleteAll() override;
    QString kind() const override { return QStringLiteral("keychain"); }

  private:
    QCoro::Task<std::optional<QString>> readEntry(QString key);
    QCoro::Task<void> writeEntry(QString key, QString value);
    QCoro::Task<void> deleteEntry(QString key);
    QCoro::Task<QStringList> readIndex();

    QString _service;
};

}  // namespace kordavel
