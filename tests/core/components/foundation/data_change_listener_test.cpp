#include "core/components/data_change/data_change_listener.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/support/screen_fixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace kordavel;

namespace {

class DataChangeListenerTest : public test::ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        clock.start();
        delivered = services->bus.on<DataChangedEvent>(
            [this](const DataChangedEvent&) { deliveredAt << clock.elapsed(); });
    }
    void TearDown() override {
        delivered.cancel();
        ScreenFixture::TearDown();
    }
    DataChangeListener* listen(QObject* page, DataChangeListener::Watched watched,
                               std::chrono::milliseconds quiet) {
        return new DataChangeListener(
            services->bus, services->database, std::move(watched),
            [this] { reloadedAt << clock.elapsed(); }, page, quiet);
    }
    void fire(QSet<QString> tables) {
        services->bus.fireEvent(DataChangedEvent(std::move(tables)));
    }
    bool waitDelivered(int count) {
        return QTest::qWaitFor([&] { return deliveredAt.size() >= count; }, 2000);
    }

    QElapsedTimer clock;
    BusSubscription delivered;
    QList<qint64> deliveredAt;
    QList<qint64> reloadedAt;
};

}  // namespace

TEST_F(DataChangeListenerTest, ABurstOfMatchingChangesReloadsOnceAQuietPeriodAfterTheLast) {
    QObject page;
    listen(&page, {.keys = {"order", "order_line"}}, std::chrono::milliseconds(150));
    for (int i = 0; i < 5; ++i) fire({i % 2 ? "order_line" : "order", "partner"});
    ASSERT_TRUE(waitDelivered(5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloadedAt.isEmpty(); }, 3000));
    // Nothing more comes.
    QTest::qWait(250);
    ASSERT_EQ(reloadedAt.size(), 1);
    EXPECT_GE(reloadedAt[0] - deliveredAt.last(), 149);
}

TEST_F(DataChangeListenerTest, AnotherMatchingChangeRestartsThePendingReloadAndOthersLeaveIt) {
    QObject page;
    DataChangeListener* listener = listen(&page, {.keys = {"payment"}}, std::chrono::seconds(1));
    fire({"partner"});
    ASSERT_TRUE(waitDelivered(1));
    EXPECT_FALSE(listener->isPending());

    fire({"payment"});
    ASSERT_TRUE(waitDelivered(2));
    ASSERT_TRUE(listener->isPending());
    QTest::qWait(60);
    const int before = listener->remainingMs();
    fire({"invoice", "partner"});
    ASSERT_TRUE(waitDelivered(3));
    EXPECT_LE(listener->remainingMs(), before);
    fire({"payment"});
    ASSERT_TRUE(waitDelivered(4));
    EXPECT_GT(listener->remainingMs(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloadedAt.isEmpty(); }, 3000));
    EXPECT_EQ(reloadedAt.size(), 1);
    EXPECT_GE(reloadedAt[0] - deliveredAt.last(), 999);
}

TEST_F(DataChangeListenerTest, ATableTheDatabaseReportsWrittenReloadsToo) {
    // The file is opened (created and seeded) before the watch starts.
    test::await(db().execute("SELECT 1"));
    QObject page;
    listen(&page, {.keys = {}, .tables = {"SyncSuppress"}}, std::chrono::milliseconds(50));
    test::await(db().execute("INSERT INTO \"SyncSuppress\" DEFAULT VALUES"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloadedAt.isEmpty(); }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(reloadedAt.size(), 1);
}

TEST_F(DataChangeListenerTest, NoReloadOnceThePageIsGoneOrTheListenerDisposed) {
    auto* page = new QObject;
    listen(page, {.keys = {"coupon"}}, std::chrono::milliseconds(80));
    auto* other = new QObject;
    DataChangeListener* disposed =
        listen(other, {.keys = {"coupon"}}, std::chrono::milliseconds(80));
    fire({"coupon"});
    ASSERT_TRUE(waitDelivered(1));
    delete page;
    disposed->dispose();
    EXPECT_FALSE(disposed->isPending());
    fire({"coupon"});
    ASSERT_TRUE(waitDelivered(2));
    QTest::qWait(200);
    EXPECT_TRUE(reloadedAt.isEmpty());
    delete other;
}
