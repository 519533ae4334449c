#pragma once

#include "core/services/secure_storage/secure_storage.h"

#include <QMap>

namespace kordavel {

// Secure storage in one JSON file readable and writable by the user alone, for systems without
// a credential store. Each write replaces the file atomically.
class FileSecureStorage : public SecureStorage {
  public:
    static constexpr const char* kFileName = "secure_storage.json";

    // The file in the application-support folder, unless a path is given.
    explicit FileSecureStorage(QString path = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> deleteAll() override;
    QString kind() const override { return QStringLiteral("file"); }

    const QString& path() const { return _path; }

  private:
    QMap<QString, QString> load() const;
    void save(const QMap<QString, QString>& entries) const;

    QString _path;
};

}  // namespace kordavel
