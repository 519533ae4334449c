#include "core/services/database/platform/platform_app.h"

#include "core/helpers/app_paths.h"

#include <QDir>
#include <QFile>

namespace kordavel {

QString PlatformInterface::databasePath() {
    return QDir(applicationSupportDirectory()).filePath(QString::fromLatin1(kDatabaseFileName));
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
