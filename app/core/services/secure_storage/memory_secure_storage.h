/*
 * An in-memory back end for the secure-storage interface: the four task methods work on one map,
 * and a const view of that map lets a caller check what was stored without running a task.
 */
#pragma once

#include "core/services/secure_storage/secure_storage.h"

#include <QMap>

namespace kordavel {

// Secure storage held in memory for the object's life (tests).
class MemorySecureStorage : public SecureStorage {
  public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> deleteAll() override;
    QString kind() const override { return QStringLiteral("memory"); }

    // The reference is to the live map, so later writes and removals show through it; copy it to
    // keep a snapshot.
    const QMap<QString, QString>& entries() const { return _entries; }

  private:
    QMap<QString, QString> _entries;
};

}  // namespace kordavel
