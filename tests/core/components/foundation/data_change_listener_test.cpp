/*
 * Change events fired on the service bus, and real writes to the database, drive a listener here,
 * and the tests check when its reload callback runs. The fixture records two lists of readings
 * from one hand-driven clock: when an event was delivered and when a reload ran. A test fires a
 * change, waits in real time for its delivery, then advances the clock, so the quiet time can be
 * checked to the millisecond. Delivery has to come before the advance, or the quiet time would
 * start from the wrong reading. The last test runs the same course through a record holder that
 * watches.
 */
#include "core/components/data_change/data_change_listener.h"
#include "core/components/screen/record_holder.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/core/components/component_support.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QTest>

using namespace kordavel;

namespace {

class DataChangeListenerTest : public test::ScreenFixture {
  protected:
    // The manual clock is installed before a test creates its listener, so the listener's quiet
    // time is measured on it.
    void SetUp() override {
        ScreenFixture::SetUp();
        UIHelper::setTimer(&clock);
        delivered = services->bus.on<DataChangedEvent>(
            [this](const DataChangedEvent&) { deliveredAt << clock.now(); });
    }
    // The subscription's callback writes to this fixture, so it is cancelled first. The helper
    // must also let go of the clock before the fixture, which owns it, is destroyed.
    void TearDown() override {
        delivered.cancel();
        UIHelper::setTimer(nullptr);
        ScreenFixture::TearDown();
    }
    // No test deletes the returned listener or uses it once the page is gone; the page passed in
    // bounds its life.
    DataChangeListener* listen(QObject* page, DataChangeListener::Watched watched,
                               std::chrono::milliseconds quiet) {
        return new DataChangeListener(
            services->bus, services->database, std::move(watched),
            [this] { reloadedAt << clock.now(); }, page, quiet);
    }
    void fire(QSet<QString> tables) {
        services->bus.fireEvent(DataChangedEvent(std::move(tables)));
    }
    // The count is the total since deliveredAt was last cleared, not the number of new events, so
    // a test passes 1, then 2, then 3. The 2000 ms limit is real time, while the manual clock
    // stands still. A timeout returns false.
    bool waitDelivered(int count) {
        return QTest::qWaitFor([&] { return deliveredAt.size() >= count; }, 2000);
    }

    // The quiet time runs on this clock: nothing waits for real time.
    test::ManualUiTimer clock;
    BusSubscription delivered;
    QList<qint64> deliveredAt;
    QList<qint64> reloadedAt;
};

}  // namespace

TEST_F(DataChangeListenerTest, ABurstOfMatchingChangesReloadsOnceAQuietPeriodAfterTheLast) {
    QObject page;
    listen(&page, {.keys = {"order", "order_line"}}, std::chrono::milliseconds(150));
    // Both watched keys take turns, each beside an unwatched one. Deliveries fall at 0, 100, 200,
    // 300 and 400 ms, every gap shorter than the quiet time of 150, so each change has to restart
    // the wait. The loop ends at 500.
    for (int i = 0; i < 5; ++i) {
        fire({i % 2 ? "order_line" : "order", "partner"});
        ASSERT_TRUE(waitDelivered(i + 1));
        clock.advance(100);
    }
    // 100 ms after the last change: still quiet.
    EXPECT_TRUE(reloadedAt.isEmpty());
    clock.advance(49);
    EXPECT_TRUE(reloadedAt.isEmpty());
    clock.advance(1);
    ASSERT_EQ(reloadedAt.size(), 1);
    // Counted from the last delivery: 400 + 150 = 550 ms after the first.
    EXPECT_EQ(reloadedAt[0] - deliveredAt.last(), 150);
    // Nothing more comes.
    clock.advance(5000);
    EXPECT_EQ(reloadedAt.size(), 1);
}

TEST_F(DataChangeListenerTest, AnotherMatchingChangeRestartsThePendingReloadAndOthersLeaveIt) {
    struct Case {
        const char* name;
        QSet<QString> second;
        // The second change comes at 600 ms. If it restarts the wait, the reload is due at 600 +
        // 1000 = 1600; if not, it stays at 1000.
        qint64 reloadedAt;  // after the first change
    };
    const Case cases[] = {
        {"another table's change leaves the wait", {"invoice", "partner"}, 1000},
        {"a matching change restarts it", {"payment"}, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deliveredAt.clear();
        reloadedAt.clear();
        // The page belongs to one round, so the listener of an earlier case cannot add to
        // reloadedAt in the next.
        QObject page;
        DataChangeListener* listener =
            listen(&page, {.keys = {"payment"}}, std::chrono::seconds(1));
        // An unwatched change goes first. Only after its delivery does a listener that is not
        // pending prove that the change was ignored.
        fire({"partner"});
        ASSERT_TRUE(waitDelivered(1));
        EXPECT_FALSE(listener->isPending());
        fire({"payment"});
        ASSERT_TRUE(waitDelivered(2));
        ASSERT_TRUE(listener->isPending());
        // The clock runs on from case to case, so times are compared with this reading and not
        // with zero.
        const qint64 start = clock.now();
        clock.advance(600);
        fire(c.second);
        ASSERT_TRUE(waitDelivered(3));
        // Stops 1 ms short of the reload: 600 + 399 = 999 in the first case, 600 + 999 = 1599 in
        // the second.
        clock.advance(c.reloadedAt - 600 - 1);
        EXPECT_TRUE(reloadedAt.isEmpty());
        EXPECT_TRUE(listener->isPending());
        clock.advance(1);
        ASSERT_EQ(reloadedAt.size(), 1);
        EXPECT_EQ(reloadedAt[0] - start, c.reloadedAt);
        EXPECT_FALSE(listener->isPending());
        clock.advance(3000);
        EXPECT_EQ(reloadedAt.size(), 1);
    }
}

TEST_F(DataChangeListenerTest, ATableTheDatabaseReportsWrittenReloadsToo) {
    // The file is opened (created and seeded) before the watch starts.
    test::await(db().execute("SELECT 1"));
    struct Case {
        const char* name;
        DataChangeListener::Watched watched;
    };
    // The keys are empty in both cases, so the wait has to start from the database's report of a
    // written table.
    const Case cases[] = {
        {"the table by its name", {.keys = {}, .tables = {"SyncSuppress"}}},
        {"any table", {.keys = {}, .tables = {}, .anyTable = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reloadedAt.clear();
        QObject page;
        DataChangeListener* listener = listen(&page, c.watched, std::chrono::milliseconds(50));
        test::await(db().execute("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
        // The database reports the write on the interface's thread.
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener->isPending(); }, 3000));
        clock.advance(50);
        EXPECT_EQ(reloadedAt.size(), 1);
        clock.advance(500);
        EXPECT_EQ(reloadedAt.size(), 1);
    }
    // A table that is not watched leaves it quiet.
    QObject page;
    DataChangeListener* other =
        listen(&page, {.keys = {}, .tables = {"Order"}}, std::chrono::milliseconds(50));
    reloadedAt.clear();
    test::await(db().execute("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
    // There is no pending state to wait for here, so waiting events are settled first; otherwise
    // the check could run before the report arrived.
    test::settleWidgets();
    EXPECT_FALSE(other->isPending());
    clock.advance(500);
    EXPECT_TRUE(reloadedAt.isEmpty());
}

TEST_F(DataChangeListenerTest, NoReloadOnceThePageIsGoneOrTheListenerDisposed) {
    auto* page = new QObject;
    listen(page, {.keys = {"coupon"}}, std::chrono::milliseconds(80));
    auto* other = new QObject;
    // Both listeners become pending from one event. One then loses its page, the other is disposed
    // while its page lives on, so its silence comes from dispose() alone.
    DataChangeListener* disposed =
        listen(other, {.keys = {"coupon"}}, std::chrono::milliseconds(80));
    fire({"coupon"});
    ASSERT_TRUE(waitDelivered(1));
    ASSERT_TRUE(disposed->isPending());
    delete page;
    disposed->dispose();
    EXPECT_FALSE(disposed->isPending());
    // A further event checks that neither listener starts a new wait, besides the old ones being
    // dropped.
    fire({"coupon"});
    ASSERT_TRUE(waitDelivered(2));
    clock.advance(1000);
    EXPECT_TRUE(reloadedAt.isEmpty());
    delete other;
}

// A record holder that watches reads again after the quiet time, once per burst, and keeps the
// newest answer.
TEST_F(DataChangeListenerTest, ARecordHolderThatWatchesReadsAgainAfterABurst) {
    // Opening creates and seeds the file. Doing it first keeps those writes from being taken for
    // the change under test.
    test::await(db().execute("SELECT 1"));
    struct Case {
        const char* name;
        DataChangeListener::Watched watched;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a sync key",
         {.keys = {"coupon"}},
         [this] {
             fire({"coupon"});
             fire({"coupon_redemption", "coupon"});
         }},
        {"any table",
         {.keys = {}, .tables = {}, .anyTable = true},
         [this] { test::await(db().execute("INSERT INTO \"SyncSuppress\" DEFAULT VALUES")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each read returns its own number, so the holder's value tells which read it kept. The
        // counter is declared before the holder, whose reader refers to it.
        int reads = 0;
        RecordHolder<int> holder([&reads]() -> QCoro::Task<int> { co_return ++reads; },
                                 QStringLiteral("Reading a count"));
        holder.watch(services->bus, services->database, c.watched, std::chrono::milliseconds(100));
        holder.load();
        ASSERT_TRUE(test::settleDetached(2000));
        ASSERT_EQ(holder.value(), 1);
        c.change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return holder.listener()->isPending(); }, 3000));
        clock.advance(99);
        EXPECT_EQ(reads, 1);
        clock.advance(1);
        ASSERT_TRUE(test::settleDetached(2000));
        EXPECT_EQ(reads, 2);
        EXPECT_EQ(holder.value(), 2);
        EXPECT_EQ(holder.loadState(), (LoadState{false, QString()}));
    }
}
