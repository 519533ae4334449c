/*
 * Runs one shared contract against the memory and file stores, then checks what is particular to
 * the file store and to the choice made by SecureStorage::forThisSystem. Each storage task goes
 * through await, so a step has finished before the next one looks at its result. The fixture
 * supplies the folder the file store writes into and undoes the process-wide settings that single
 * tests change.
 */
#include "core/services/secure_storage/secure_storage.h"
#include "core/services/secure_storage/file_secure_storage.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::await;

namespace {

// The same contract for every back end that can run here.
void checkContract(SecureStorage& storage) {
    // The store handed in must not hold this key yet, so each caller passes a newly made one.
    EXPECT_EQ(await(storage.read(QStringLiteral("user_context"))), std::nullopt);
    await(storage.write(QStringLiteral("user_context"), QStringLiteral("{\"initialized\":true}")));
    await(storage.write(QStringLiteral("local_data_account"), QStringLiteral("sub-1")));
    await(storage.write(QStringLiteral("local_data_account"), QStringLiteral("sub-2")));
    EXPECT_EQ(await(storage.read(QStringLiteral("local_data_account"))), QStringLiteral("sub-2"));
    EXPECT_TRUE(await(storage.containsKey(QStringLiteral("user_context"))));
    await(storage.remove(QStringLiteral("user_context")));
    // Removing a key that was never written must be a quiet no-op; an exception would come out of
    // await and fail the test.
    await(storage.remove(QStringLiteral("never_written")));
    EXPECT_FALSE(await(storage.containsKey(QStringLiteral("user_context"))));
    // With user_context already removed, deleteAll has two entries left to clear:
    // local_data_account and token.
    await(storage.write(QStringLiteral("token"), QStringLiteral("secret")));
    await(storage.deleteAll());
    for (const char* key : {"user_context", "local_data_account", "token"})
        EXPECT_EQ(await(storage.read(QString::fromLatin1(key))), std::nullopt) << key;
}

class SecureStorageTest : public ::testing::Test {
  protected:
    // The environment variable and the log sink belong to the whole process, so leaving either set
    // would change the tests that run after this one.
    void TearDown() override {
        qunsetenv("KORDAVEL_SECURE_STORAGE");
        ConsoleLogger::setSink(nullptr);
    }
    test::TempAppSupport support;
};

}  // namespace

TEST_F(SecureStorageTest, MemoryAndFileStoresKeepReplaceRemoveAndDeleteEverything) {
    MemorySecureStorage memory;
    checkContract(memory);
    FileSecureStorage file;
    checkContract(file);
}

TEST_F(SecureStorageTest, TheFileIsReadableByItsOwnerOnlyAndSurvivesANewObject) {
    FileSecureStorage storage;
    EXPECT_EQ(QFileInfo(storage.path()).absolutePath(),
              QFileInfo(support.path()).absoluteFilePath());
    await(storage.write(QStringLiteral("user_context"), QStringLiteral("ctx")));
    // Qt also reports the current user's rights as User flags, so these are masked out. The rest
    // must match exactly: mode 0600 passes, while 0640 would leave ReadGroup and fail.
    EXPECT_EQ(QFile(storage.path()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    FileSecureStorage again;
    EXPECT_EQ(await(again.read(QStringLiteral("user_context"))), QStringLiteral("ctx"));

    // A damaged file is an error for reads, and deleting everything still clears it.
    QFile damaged(storage.path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{not json");
    damaged.close();
    // This object has already read the value once, so the throw also shows that it goes back to
    // the file instead of answering from memory.
    EXPECT_THROW(await(again.read(QStringLiteral("user_context"))), SecureStorageException);
    await(again.deleteAll());
    EXPECT_FALSE(QFile::exists(storage.path()));
}

// Test machines have no credential store: the choice falls to the file at once, with one line.
TEST_F(SecureStorageTest, WithoutACredentialStoreTheDefaultIsTheFileChosenQuickly) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QStringList logged;
    ConsoleLogger::setSink([&](const QString& text) { logged << text; });
    QElapsedTimer timer;
    timer.start();
    auto storage = SecureStorage::forThisSystem();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(storage->kind(), QStringLiteral("file"));
    // This stops the test on a wrong count, because logged[0] below needs an entry to exist.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("No credential store")));
    // qgetenv gives an empty array for an unset variable too; in that case the variable simply
    // stays unset.
    if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

TEST_F(SecureStorageTest, TheEnvironmentCanForceTheMemoryStore) {
    qputenv("KORDAVEL_SECURE_STORAGE", "memory");
    EXPECT_EQ(SecureStorage::forThisSystem()->kind(), QStringLiteral("memory"));
}
