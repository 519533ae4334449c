#include "core/helpers/app_folder_lock.h"

#include "core/errors/app_exception.h"
#include "core/helpers/app_paths.h"

#include <QDir>
#include <QFile>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#else
#include <QLockFile>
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

}  // namespace

#if defined(Q_OS_UNIX)

// An advisory lock (flock) on the lock file, which names its holder's process. The system releases
// it when its process ends, however it ends, so a lock is never stale; and nothing is synced to
// disk (QLockFile's fdatasync cost about a millisecond of every start, and at times twenty).
// QLockFile takes the same flock, so older programs and this one exclude each other.
struct AppFolderLock::Held {
    QByteArray path;
    int fd = -1;

    Held(QByteArray lockPath, int lockFd) : path(std::move(lockPath)), fd(lockFd) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        // Removed while still locked: a program that opened it meanwhile finds it gone and
        // locks the next one.
        ::unlink(path.constData());
        ::close(fd);
    }
};

namespace {

qint64 holderIn(int fd) {
    char text[32] = {};
    const ssize_t read = ::pread(fd, text, sizeof text - 1, 0);
    return read > 0 ? QByteArray(text, int(read)).split('\n').value(0).trimmed().toLongLong() : 0;
}

}  // namespace

AppFolderLock::AppFolderLock(const QString& folder) : _folder(folder) {
    const QByteArray path =
        QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kFileName)));
    // A few rounds at most: each is lost only to a holder that removed its file as it ended.
    for (int round = 0; round < 8; ++round) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw cannotLock(folder);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const qint64 holder = holderIn(fd);
            ::close(fd);
            if (error == EWOULDBLOCK) throw alreadyRunning(holder, folder);
            throw cannotLock(folder);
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
        _held = std::make_unique<Held>(path, fd);
        return;
    }
    throw cannotLock(folder);
}

#else

struct AppFolderLock::Held {
    QLockFile file;
    explicit Held(const QString& path) : file(path) {}
};

AppFolderLock::AppFolderLock(const QString& folder)
    : _folder(folder),
      _held(std::make_unique<Held>(QDir(folder).filePath(QString::fromLatin1(kFileName)))) {
    QLockFile& lock = _held->file;
    // Held for the life of the program: never stale by age, only when its program is gone.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) return;
    if (lock.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock.getLockInfo(&pid, &host, &application);
        throw alreadyRunning(pid, folder);
    }
    throw cannotLock(folder);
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
