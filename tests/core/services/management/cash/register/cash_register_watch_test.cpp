/*
 * Exercises a watch that reruns a row count of the settings table and hands each result to a
 * listener. The fixture builds the watch over the test database, adds settings rows, and can make
 * the count fail through a flag. Each test starts listening, lets the event loop run until a
 * delivery or failure arrives, then commits a row and looks at what follows. Results arrive
 * through the event loop, so the tests wait before they assert.
 */
#include "core/errors/app_exception.h"
#include "core/services/database/queries/table_watch.h"
#include "tests/core/services/management/cash/register/cash_register_fixture.h"

#include <vector>

using namespace kordavel;
using kordavel::test::await;

namespace cash_register_watch_tests {

class TableWatchTest : public kordavel::test::CashRegisterFixture {
  protected:
    // The number of settings rows, failing while `failing` is set.
    TableWatch<qint64> settingsCount() {
        return TableWatch<qint64>(db(), {CashSettings::sqlName()}, [this]() -> QCoro::Task<qint64> {
            // Read on each run of the query, so a test can turn failure on or off while a watch is
            // already listening.
            if (failing) throw AppException(QStringLiteral("read failed"));
            const SqlRows rows =
                co_await db().select(QStringLiteral("SELECT COUNT(*) FROM cash_settings"));
            co_return rows.first().at(0).toLongLong();
        });
    }
    QCoro::Task<qint64> addSetting(int n) {
        // The number makes the key distinct, so 3 gives "key.3"; rows added to the same database
        // in one test need different numbers.
        CashSettingsCompanion row =
            CashSettingsCompanion::insert(QStringLiteral("key.%1").arg(n), QStringLiteral("v"));
        row.uuid = newCashUuid();
        return db().insertInto(db().cashSettings(), row);
    }
    bool settled() {
        // Needed before asserting that nothing more arrived, since a delivery still under way
        // would otherwise be missed.
        return processUntil([] { return detachedTasksRunning() == 0; });
    }

    bool failing = false;
};

TEST_F(TableWatchTest, DeliversOnListeningAndAfterCommitsToItsTablesOnly) {
    QList<qint64> seen;
    TableSubscription watch = settingsCount().listen([&](const qint64& n) { seen.append(n); });
    ASSERT_TRUE(processUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen, QList<qint64>({0}));

    // Writes sent together coalesce: the last delivery counts them all, and no more runs are
    // made than commits.
    std::vector<QCoro::Task<qint64>> writes;
    // QCoro tasks start when called, so all five inserts are under way before the first is
    // awaited.
    for (int n = 0; n < 5; ++n) writes.push_back(addSetting(n));
    for (QCoro::Task<qint64>& write : writes) await(std::move(write));
    ASSERT_TRUE(settled());
    EXPECT_EQ(seen.last(), 5);
    // At most one delivery for the first run plus one for each of the five commits.
    EXPECT_LE(seen.size(), 6);

    // Another table's write is not heard; a rolled-back one neither.
    const qsizetype before = seen.size();
    newRegister("Elsewhere");
    try {
        await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
            CashSettingsCompanion row = CashSettingsCompanion::insert("key.x", "v");
            row.uuid = newCashUuid();
            co_await tx.insertInto(db().cashSettings(), row);
            // Thrown after the insert, so the transaction has a settings row to undo when it rolls
            // back.
            throw AppException(QStringLiteral("undo"));
        }));
    } catch (const AppException&) {
    }
    ASSERT_TRUE(settled());
    EXPECT_EQ(seen.size(), before);
}

TEST_F(TableWatchTest, AFailedRunIsReportedAndTheStreamGoesOn) {
    QList<qint64> seen;
    QStringList failures;
    // Set before listening, so the very first run fails and no count of 0 is ever delivered.
    failing = true;
    TableSubscription watch = settingsCount().listen(
        [&](const qint64& n) { seen.append(n); },
        [&](std::exception_ptr failure) { failures.append(failureMessage(failure)); });
    ASSERT_TRUE(processUntil([&] { return failures.size() == 1; }));
    EXPECT_EQ(failures.first(), "read failed");
    failing = false;
    await(addSetting(1));
    ASSERT_TRUE(processUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen, QList<qint64>({1}));
}

TEST_F(TableWatchTest, AListenerThatThrowsIsToldAgainAfterTheNextCommit) {
    QList<qint64> seen;
    TableSubscription watch = settingsCount().listen([&](const qint64& n) {
        seen.append(n);
        // Only the count of the empty table throws, after being recorded; the count of 1 then gets
        // through normally.
        if (n == 0) throw AppException(QStringLiteral("listener failed"));
    });
    ASSERT_TRUE(processUntil([&] { return seen.size() == 1; }));
    await(addSetting(1));
    ASSERT_TRUE(processUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, QList<qint64>({0, 1}));
}

TEST_F(TableWatchTest, AListenerMayCancelWhileItIsTold) {
    QList<qint64> seen;
    // Declared before it is assigned because the listener captures it by reference to cancel it
    // from inside its own call.
    TableSubscription watch;
    watch = settingsCount().listen([&](const qint64& n) {
        seen.append(n);
        watch.cancel();
    });
    ASSERT_TRUE(processUntil([&] { return seen.size() == 1; }));
    EXPECT_FALSE(watch.active());
    await(addSetting(1));
    ASSERT_TRUE(settled());
    EXPECT_EQ(seen.size(), 1);
    // Moving a subscription keeps one owner of the cancellation.
    TableSubscription first = settingsCount().listen([&](const qint64& n) { seen.append(n); });
    TableSubscription moved = std::move(first);
    EXPECT_FALSE(first.active());
    EXPECT_TRUE(moved.active());
}

}  // namespace cash_register_watch_tests
