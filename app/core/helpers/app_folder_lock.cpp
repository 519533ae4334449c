#include "core/helpers/app_folder_lock.h"

#include "core/errors/app_exception.h"
#include "core/helpers/app_paths.h"

#include <QDir>
#include <QLockFile>

namespace kordavel {

AppFolderLock::AppFolderLock(const QString& folder)
    : _folder(folder),
      _lock(std::make_unique<QLockFile>(QDir(folder).filePath(QString::fromLatin1(kFileName)))) {
    // Held for the life of the program: never stale by age, only when its program is gone.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0)) return;
    if (_lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        _lock->getLockInfo(&pid, &host, &application);
        throw AppException(QStringLiteral("Kordavel is already running (process %1) on the "
                                          "application folder %2: close it first.")
                               .arg(pid)
                               .arg(QDir::toNativeSeparators(folder)));
    }
    throw AppException(QStringLiteral("Failed to lock the application folder %1.")
                           .arg(QDir::toNativeSeparators(folder)));
}

AppFolderLock::~AppFolderLock() = default;

void AppFolderLock::holdForProcess() {
    static std::unique_ptr<AppFolderLock> held;
    const QString folder = applicationSupportDirectory();
    if (held && held->folder() == folder) return;
    auto lock = std::make_unique<AppFolderLock>(folder);
    held = std::move(lock);
}

}  // namespace kordavel
