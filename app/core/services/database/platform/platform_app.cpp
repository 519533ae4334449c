#include "core/services/database/platform/platform_app.h"

#include "core/helpers/app_paths.h"
#include "core/services/database/connection/lazy_connection.h"

#include <QDir>
#include <QFile>

namespace kordavel {

QString PlatformInterface::databasePath() {
    return QDir(applicationSupportDirectory()).filePath(QString::fromLatin1(kDatabaseFileName));
}

bool PlatformInterface::restrictToOwner(const QString& path) {
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::unique_ptr<DatabaseConnection> PlatformInterface::createDatabaseConnection() {
    return std::make_unique<LazyConnection>([] { return databasePath(); });
}

QCoro::Task<bool> PlatformInterface::databaseExists() {
    co_return QFile::exists(databasePath());
}

QCoro::Task<void> PlatformInterface::deleteDatabase() {
    const QString path = databasePath();
    if (QFile::exists(path)) QFile::remove(path);
    co_return;
}

}  // namespace kordavel
