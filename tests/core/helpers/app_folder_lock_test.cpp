/*
 * Tests AppFolderLock, which keeps a second program off an application folder through a lock file
 * inside it. The cases cover refusal while the lock is held, release with its holder, takeover
 * from an ended process, and the lock a process holds for itself. Each works in a TempAppSupport
 * folder, where lockPath finds the file.
 */
#include "core/helpers/app_folder_lock.h"
#include "core/errors/app_exception.h"
#include "core/helpers/app_paths.h"
#include "tests/support/temp_app_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using namespace kordavel;

namespace {

QString lockPath(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(AppFolderLock::kFileName));
}

TEST(AppFolderLock, ASecondProgramOnTheSameFolderIsRefusedWithAMessage) {
    test::TempAppSupport support;
    // Held by pointer so that the test can release the lock midway with reset().
    auto first = std::make_unique<AppFolderLock>(support.path());
    try {
        AppFolderLock second(support.path());
        FAIL() << "two programs hold one folder";
    } catch (const AppException& error) {
        // Both locks are taken by the test process, so the holder named in the message is its own
        // pid.
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Kordavel is already running (process %1) on the application folder ")
                .arg(QCoreApplication::applicationPid())))
            << error.what();
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(support.path())));
    }
    // Another folder is another program's.
    test::TempAppSupport other;
    EXPECT_NO_THROW(AppFolderLock(other.path()));
    // Released with its holder.
    first.reset();
    EXPECT_FALSE(QFile::exists(lockPath(support.path())));
    EXPECT_NO_THROW(AppFolderLock(support.path()));
}

TEST(AppFolderLock, TheLockOfAProgramThatIsGoneIsTakenOver) {
    test::TempAppSupport support;
    // A lock file as a program writes it, naming a process that has ended.
    QByteArray content;
    {
        // Read while the probe holds the lock, because QLockFile deletes the file on unlocking at
        // the end of this block.
        QLockFile probe(lockPath(support.path()));
        ASSERT_TRUE(probe.tryLock(0));
        QFile file(lockPath(support.path()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        content = file.readAll();
    }
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // Taken before the process finishes, since QProcess reports 0 afterwards.
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    QList<QByteArray> lines = content.split('\n');
    // The first line of a QLockFile holds the pid; the other lines stay as this program wrote
    // them.
    lines[0] = QByteArray::number(pid);
    QFile stale(lockPath(support.path()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(lines.join('\n'));
    stale.close();

    AppFolderLock lock(support.path());
    QFile taken(lockPath(support.path()));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
}

TEST(AppFolderLock, TheProcessHoldsItsFolderOnceAndTheFolderIsTheUsersOnly) {
    test::TempAppSupport support;
    // Takes no folder, so the temporary support folder must already be in place.
    AppFolderLock::holdForProcess();
    EXPECT_NO_THROW(AppFolderLock::holdForProcess());
    EXPECT_TRUE(QFile::exists(lockPath(support.path())));
    EXPECT_THROW(AppFolderLock(support.path()), AppException);
#if defined(Q_OS_UNIX)
    // In Qt's hex digits for owner, user, group and others, 0x7755 lets group and others read and
    // enter. The mask 0x7077 skips the user digit, and the expected result is 0x7000.
    QFile::setPermissions(support.path(), QFileDevice::Permissions(0x7755));
    applicationSupportDirectory();
    EXPECT_EQ(QFile::permissions(support.path()) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

}  // namespace
