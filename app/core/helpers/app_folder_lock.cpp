#include "core/helpers/app_folder_lock.h"

#include "core/errors/app_exception.h"
#include "core/helpers/app_paths.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kordavel {

namespace {

AppException alreadyRunning(qint64 pid, const QString& folder) {
    return AppException(QStringLiteral("Kordavel is already running (process %1) on the "
                                       "application folder %2: close it first.")
                            .arg(pid)
                            .arg(QDir::toNativeSeparators(folder)));
}

AppException cannotLock(const QString& folder) {
    return AppException(QStringLiteral("Failed to lock the application folder %1.")
                            .arg(QDir::toNativeSeparators(folder)));
}

QString lockPathIn(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(AppFolderLock::kFileName));
}

std::unique_ptr<QLockFile> lockWithLockFile(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(lockPathIn(folder));
    // Held for the life of the program: never stale by age, only when its program is gone.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) return lock;
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock->getLockInfo(&pid, &host, &application);
        throw alreadyRunning(pid, folder);
    }
    throw cannotLock(folder);
}

}  // namespace

// On POSIX systems, an advisory lock (flock) on the lock file, which names its holder's process:
// the system releases it when its process ends, however it ends, so a lock is never stale, and
// nothing is synced to disk (QLockFile, which syncs its file, cost about a millisecond of every
// start and at times twenty). QLockFile takes the same flock, so older programs and this one
// exclude each other. Where the file system has no flock, and on Windows, QLockFile.
struct AppFolderLock::Held {
    QByteArray path;
    int fd = -1;
    std::unique_ptr<QLockFile> file;

    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
#if defined(Q_OS_UNIX)
        if (fd < 0) return;
        // Removed while still locked: a program that opened it meanwhile finds it gone and
        // locks the next one.
        ::unlink(path.constData());
        ::close(fd);
#endif
    }
};

#if defined(Q_OS_UNIX)

namespace {

qint64 holderIn(int fd) {
    char text[32] = {};
    const ssize_t read = ::pread(fd, text, sizeof text - 1, 0);
    return read > 0 ? QByteArray(text, int(read)).split('\n').value(0).trimmed().toLongLong() : 0;
}

}  // namespace

AppFolderLock::AppFolderLock(const QString& folder)
    : _folder(folder), _held(std::make_unique<Held>()) {
    const QByteArray path = QFile::encodeName(lockPathIn(folder));
    // A few rounds at most: each is lost only to a holder that removed its file as it ended.
    for (int round = 0; round < 8; ++round) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw cannotLock(folder);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const qint64 holder = holderIn(fd);
            struct stat opened {};
            // Empty: the file this open made, which QLockFile would take for a live lock.
            const bool made = ::fstat(fd, &opened) == 0 && opened.st_size == 0;
            ::close(fd);
            if (error == EWOULDBLOCK) throw alreadyRunning(holder, folder);
            if (made) ::unlink(path.constData());
            _held->file = lockWithLockFile(folder);
            return;
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) != 0 || ::stat(path.constData(), &named) != 0 ||
            locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) < 0) {
            ::close(fd);
            throw cannotLock(folder);
        }
        _held->path = path;
        _held->fd = fd;
        return;
    }
    throw cannotLock(folder);
}

#else

AppFolderLock::AppFolderLock(const QString& folder)
    : _folder(folder), _held(std::make_unique<Held>()) {
    _held->file = lockWithLockFile(folder);
}

#endif

AppFolderLock::~AppFolderLock() = default;

void AppFolderLock::holdForProcess() {
    static std::unique_ptr<AppFolderLock> held;
    const QString folder = applicationSupportDirectory();
    if (held && held->folder() == folder) return;
    auto lock = std::make_unique<AppFolderLock>(folder);
    held = std::move(lock);
}

}  // namespace kordavel
