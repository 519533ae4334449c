/*
 * Runs real SQL and checks which events the change detector puts on the bus. A committed batch on
 * watched tables gives one "local" line per table, then a single "data" line naming them together;
 * unwatched tables and rolled-back work give nothing. Delivery is asynchronous, so the tests that
 * write go through a helper that adds a marker write, waits for its events and strips them.
 */
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/db_definition/schema_plan.h"
#include "core/services/sync_service/tables/sync_table_config.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "core/services/sync_service/triggers/sync_change_detector_impl.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/core/services/sync_service/triggers/bus_event_log.h"

#include <gtest/gtest.h>

#include <functional>

namespace kordavel {
namespace {

class SyncChangeDetectorTest : public test::DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // A completed query shows that the database is open before the detector starts on it.
        test::await(db().select("SELECT 1"));
        detector.start();
    }

    // Runs the writes, then a marker write of its own: its events come last, so once they are
    // here every event of the writes is too. Answers the events of the writes.
    QStringList eventsOf(const std::function<void()>& writes) {
        // Discards lines left from earlier work, so the answer holds the events of these writes
        // alone.
        events.take();
        writes();
        // The writes must not touch File, since their own "data file" would end the wait early.
        // The wait matches a batch holding that table alone, so the marker has to stay outside the
        // transactions of the writes.
        test::await(db().execute("INSERT INTO \"File\" (\"title\") VALUES ('marker')"));
        EXPECT_TRUE(test::spinUntil([&] { return events.lines.contains("data file"); }));
        QStringList lines = events.take();
        // The marker's own two events.
        lines.removeLast();
        // For an address insert the log holds local address, data address, local file, data file;
        // the first two remain.
        lines.removeLast();
        return lines;
    }

    // Declared first, so the bus is built before the log and the detector that use it and
    // destroyed after them.
    BusServiceImpl bus;
    test::SyncEventLog events{bus};
    SyncChangeDetectorImpl detector{service, bus};
};

TEST_F(SyncChangeDetectorTest, WatchesExactlyThePushedTablesUnderTheirSyncKeys) {
    const QHash<QString, QString>& watched = SyncChangeDetectorImpl::watchedTables();
    // An exact count, so adding a table to the watched set or removing one has to be matched here.
    EXPECT_EQ(watched.size(), 26);
    for (auto it = watched.constBegin(); it != watched.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // A table of the push order, under the key its outbox triggers write (coupon
        // redemptions have no triggers: they go with their coupon).
        const SyncTableConfig* config = configForSyncKey(it.value());
        // Stops the test on an unknown key, before the pointer is used.
        ASSERT_NE(config, nullptr);
        EXPECT_FALSE(config->pushOnly);
        const QString triggerKey = schema_plan::syncKeyOf(it.key());
        if (it.key() != QLatin1String("CouponRedemption")) {
            EXPECT_EQ(triggerKey, it.value());
        }
    }
    // These are looked up as table names, the keys of the map, not as sync keys.
    for (const char* unwatched : {"cash_settings", "cash_sessions", "integrations", "StockDelta",
                                  "Company", "SyncOutbox", "SyncState"})
        EXPECT_FALSE(watched.contains(QString::fromLatin1(unwatched))) << unwatched;
}

TEST_F(SyncChangeDetectorTest, RealWritesFireOneEventPerTableThenOneForTheBatch) {
    struct Case {
        const char* name;
        std::function<void()> writes;
        // The "local" lines are listed in sorted order, with the batch's "data" line last.
        QStringList expected;
    };
    const Case cases[] = {
        {"an order and its line in one transaction",
         [this] {
             // The order line refers to a product, so its catalogue and product rows are written
             // beforehand, outside the measured transaction.
             const qint64 catalog = test::await(db().insert(
                 "INSERT INTO \"ProductCatalog\" (\"Name\", \"Perishable\") VALUES ('D', 0)"));
             const qint64 product =
                 test::await(db().insert("INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", "
                                         "\"ProductCatalog_ID\") VALUES ('1', '2', ?)",
                                         catalog));
             // Their own events are not the case's.
             EXPECT_TRUE(test::spinUntil([this] { return events.lines.contains("data product"); }));
             events.take();
             // Both inserts commit together, so they must share one "data" line while keeping a
             // "local" line each.
             test::await(db().transaction([product](Transaction& tx) -> QCoro::Task<void> {
                 const qint64 order =
                     co_await tx.insert("INSERT INTO \"Order\" (\"Order_state\") VALUES ('draft')");
                 co_await tx.insert(
                     "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", "
                     "\"Description\", \"Discount\", \"Total_amount\", \"Total_tax\", "
                     "\"Total_HT\") VALUES (?, ?, 'x', '0', '0', '0', '0')",
                     order, product);
             }));
         },
         {"local order", "local order_line", "data order,order_line"}},
        {"an insert",
         [this] {
             test::await(db().execute("INSERT INTO \"Address\" (\"Address1\") VALUES ('A')"));
         },
         {"local address", "data address"}},
        {"an update",
         [this] { test::await(db().execute("UPDATE \"Address\" SET \"Address1\" = 'changed'")); },
         {"local address", "data address"}},
        {"a delete",
         [this] { test::await(db().execute("DELETE FROM \"Tax\" WHERE \"ID\" = 1")); },
         {"local tax", "data tax"}},
        {"a cash table",
         [this] {
             // A committed write to a table outside the watched set: the marker's events must be
             // the only ones.
             test::await(db().execute(
                 "INSERT INTO cash_settings (setting_key, value) VALUES ('pin.max_attempts', "
                 "'6')"));
         },
         {}},
        {"the company row",
         [this] { test::await(db().execute("INSERT INTO \"Company\" (\"ID\") VALUES (1)")); },
         {}},
        {"a rolled-back transaction",
         [this] {
             // The exception is swallowed here so that the helper can go on to its marker write.
             try {
                 test::await(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
                     co_await tx.insert("INSERT INTO \"Partner\" (\"CompanyName\") VALUES ('P')");
                     // Thrown after the insert has run, so the case shows that a row written and
                     // then rolled back is not announced.
                     throw std::runtime_error("no");
                 }));
             } catch (const std::exception&) {
             }
         },
         {}},
    };
    // The cases share one database and run in order: the update finds the address that the insert
    // case left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got = eventsOf(c.writes);
        // Within a batch the tables come in no fixed order; the batch's event is last.
        if (got.size() > 2) std::sort(got.begin(), got.end() - 1);
        // The sort left the last line in place, so a "data" line delivered ahead of a "local" one
        // fails here.
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(SyncChangeDetectorTest, ASecondStartDoesNotDoubleTheEvents) {
    // The set-up has already started the detector; a second registration would show as extra lines
    // below.
    detector.start();
    const QStringList got = eventsOf([this] {
        test::await(db().execute("INSERT INTO \"Address\" (\"Address1\") VALUES ('again')"));
    });
    EXPECT_EQ(got, QStringList({"local address", "data address"}));
}

}  // namespace
}  // namespace kordavel
