// The start-up steps over the application's own services, on a real file that another program
// holds locked at start.
#include "core/app_initializer/app_initializer.h"
#include "core/helpers/locator/locator.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/services/database/connection/background_connection.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/platform/platform_app.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/secure_storage/secure_storage.h"
#include "tests/support/async.h"
#include "tests/support/database_log_capture.h"
#include "tests/support/temp_app_support.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

namespace kordavel::test {
namespace {

using namespace std::chrono_literals;

StampDutySettings storedSettings() {
    return StampDutySettings({StampDutyRules({.from = QDate(2024, 1, 1),
                                              .exemptBelow = Decimal(500),
                                              .brackets = {StampDutyBracket(0, 2)}})});
}

class AppInitializerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qputenv("KORDAVEL_SECURE_STORAGE", "memory");
        registerServices();
        StampDuty::install(StampDutySettings::legacy());
        BackgroundConnection::setBusyTimeout(20ms);
    }
    void TearDown() override {
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        settleDetached();
        await(locator<DatabaseService>().close());
        locator().reset();
        BackgroundConnection::setBusyTimeout(
            std::chrono::milliseconds(BackgroundConnection::kDefaultBusyTimeoutMs));
        StampDuty::install(StampDutySettings::legacy());
        qunsetenv("KORDAVEL_SECURE_STORAGE");
    }

    AppDatabase& db() { return locator<DatabaseService>().database(); }
    qint64 number(const char* sql) {
        return await(db().select(QString::fromLatin1(sql))).value(0).at(0).toLongLong();
    }

    // A file of a shop that ran before: a company with its own stamp duty, 3000 partners whose
    // outbox entries a push that crashed left claimed, and a zeroed page in the index of their
    // server ids, which only a check of the whole file reads.
    void prepareFile() {
        AppDatabase& database = db();
        await(database.execute(
            QStringLiteral(
                "INSERT INTO Company (ID, CompanyName, Stamp_duty) VALUES (1, 'Shop', ?)"),
            storedSettings().toJsonString()));
        await(database.execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO Partner (CompanyName, Remote_ID) SELECT 'Partner ' || i, "
            "printf('srv-%05d', i) FROM n")));
        await(database.execute(QStringLiteral("UPDATE SyncOutbox SET Claimed = 1")));
        ASSERT_GT(number("SELECT count(*) FROM SyncOutbox WHERE Claimed = 1"), 100);
        await(database.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        const qint64 pageSize = number("PRAGMA page_size");
        const qint64 page = number(
            "SELECT pageno FROM dbstat WHERE name = 'sync_remote_id_partner' AND pagetype = "
            "'leaf' ORDER BY pageno LIMIT 1 OFFSET 1");
        ASSERT_GT(page, 0);
        await(locator<DatabaseService>().close());
        QFile file(PlatformInterface::databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((page - 1) * pageSize));
        file.write(QByteArray(int(pageSize), '\0'));
    }
    // Another program takes the whole file: in the write-ahead log's mode only the exclusive
    // locking mode keeps others from reading too.
    void lockFromAnotherConnection() {
        ASSERT_EQ(sqlite3_open(PlatformInterface::databasePath().toUtf8().constData(), &other),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    void release() {
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    }
    // Only the steps that read the database: the others cannot be reached and fail their step
    // only.
    AppInitializer::Services databaseSteps() {
        AppInitializer::Services all = startUpServices().initializer;
        AppInitializer::Services s;
        s.context = all.context;
        s.companies = all.companies;
        s.stampDuty = all.stampDuty;
        s.syncCoordinator = all.syncCoordinator;
        s.database = all.database;
        s.lockRetry = 5ms;
        return s;
    }

    TempAppSupport folder;
    sqlite3* other = nullptr;
};

// A file that another program holds locked past the busy time-out at start: every step that it
// refused (the stamp-duty settings, the release of a crashed push's claims, the company check,
// the check for damage) runs again until the database answers, and then does its work.
TEST_F(AppInitializerTest, EveryStartStepThatALockRefusedRunsAgainOnceTheDatabaseAnswers) {
    prepareFile();
    // The context of a device that chose its company, so that the company check reads the row.
    CompanyContext context = CompanyContext::firstStart(2026);
    context.initialized = true;
    await(locator<SecureStorage>().write(QStringLiteral("user_context"),
                                         context.toJson().toJsonString()));
    lockFromAnotherConnection();

    DatabaseLogCapture logged;
    const auto failures = [&logged](const char* step) {
        return logged.captured().filter(QString::fromLatin1(step)).size();
    };
    auto* initializer = new AppInitializer(databaseSteps());
    await(initializer->initialize());
    EXPECT_TRUE(initializer->value());
    const std::function<void()> shown = initializer->firstFrameShown();
    std::shared_ptr<AppInitializer::LockedSteps> steps = initializer->lockedSteps();
    delete initializer;  // as the start does: the steps outlive it
    shown();
    const char* const refused[] = {"Stamp duty start", "Company check", "Sync start",
                                   "Database check"};
    // Each is refused, tried again, and refused again while the file stays locked.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const char* step : refused)
                if (failures(step) < 2) return false;
            return true;
        },
        5000))
        << logged.captured().join('\n').toStdString();
    EXPECT_EQ(StampDuty::settings(), StampDutySettings::legacy());

    release();
    // Nothing waits to run again and nothing runs: each step did its work.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return steps->waiting() == 0 && detachedTasksRunning() == 0; }, 5000));
    EXPECT_EQ(StampDuty::settings(), storedSettings());
    EXPECT_EQ(number("SELECT count(*) FROM SyncOutbox WHERE Claimed = 1"), 0);
    ASSERT_EQ(db().rebuilds().size(), 1);
    EXPECT_TRUE(db().rebuilds().first().everyRowKept());
    EXPECT_EQ(number("SELECT count(*) FROM Partner"), 3000);
}

}  // namespace
}  // namespace kordavel::test
