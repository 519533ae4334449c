#include "core/services/database/platform/platform_app.h"

#include "core/helpers/app_paths.h"
#include "core/services/database/connection/lazy_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kordavel {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

QString PlatformInterface::databasePath() {
    return QDir(applicationSupportDirectory()).filePath(QString::fromLatin1(kDatabaseFileName));
}

bool PlatformInterface::restrictToOwner(const QString& path) {
    return QFile::setPermissions(path, kOwnerOnly);
}

void PlatformInterface::prepareDatabaseFile() {
    const QString path = databasePath();
    QFile file(path);
    if (!file.exists()) {
        // Made with its mode, so that it is never readable by others, not even for a moment.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) file.close();
        return;
    }
    const QFileInfo info(path);
    QStringList names{info.fileName()};
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        names.append(info.fileName() + QString::fromLatin1(suffix));
    const QDir folder = info.dir();
    // Matched by hand: a name filter compiles a regular expression, the program's first (about a
    // millisecond before the first frame).
    const QString copyPrefix = info.fileName() + QLatin1Char('.');
    for (const QString& name : folder.entryList(QDir::Files))
        if (name.startsWith(copyPrefix) && name.endsWith(QLatin1String(".bak")) &&
            name.size() >= copyPrefix.size() + 4)
            names.append(name);
    for (const QString& name : names)
        if (QFile::exists(folder.filePath(name))) restrictToOwner(folder.filePath(name));
}

std::unique_ptr<DatabaseConnection> PlatformInterface::createDatabaseConnection() {
    return std::make_unique<LazyConnection>([] {
        prepareDatabaseFile();
        return databasePath();
    });
}

QCoro::Task<bool> PlatformInterface::databaseExists() {
    co_return QFile::exists(databasePath());
}

QCoro::Task<void> PlatformInterface::deleteDatabase() {
    const QString path = databasePath();
    if (QFile::exists(path)) QFile::remove(path);
    // Its write-ahead log would otherwise be played back into the next file made at that path.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QString::fromLatin1(suffix));
    co_return;
}

}  // namespace kordavel
