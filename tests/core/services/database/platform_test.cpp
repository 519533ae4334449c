/*
 * Checks the database file's life on disk through PlatformInterface's static calls: its path, its
 * absence, its presence once a file is created there, and its removal together with both journal
 * files.
 */
#include "core/services/database/platform/platform_app.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"

#include <QFile>

#include <gtest/gtest.h>

using kordavel::PlatformInterface;
using kordavel::test::await;

TEST(PlatformInterface, TellsWhetherTheDatabaseFileExistsAndDeletesIt) {
    // The expected path lies under this object's directory, so it is created before the first
    // call.
    kordavel::test::TempAppSupport support;
    EXPECT_EQ(PlatformInterface::databasePath(), support.path() + "/kordavel.sqlite");
    // Deleting a file that is not there is no error.
    await(PlatformInterface::deleteDatabase());
    EXPECT_FALSE(await(PlatformInterface::databaseExists()));

    // An empty file already has to count as an existing database.
    QFile file(PlatformInterface::databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(await(PlatformInterface::databaseExists()));
    // Its write-ahead log goes with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        QFile journal(PlatformInterface::databasePath() + suffix);
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    }
    await(PlatformInterface::deleteDatabase());
    EXPECT_FALSE(await(PlatformInterface::databaseExists()));
    for (const char* suffix : {"-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(PlatformInterface::databasePath() + suffix)) << suffix;
}
