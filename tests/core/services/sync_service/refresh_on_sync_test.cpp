/*
 * Drives a debounced reload through a real event bus. The fixture owns the bus and a reload
 * counter; its tests build a RefreshOnSync on that bus, name the table keys to watch, set a reload
 * callback, fire data-changed events and then run the Qt event loop by hand, because timers fire
 * only while it runs. One last test needs no bus and compares the predefined key sets with the
 * tables they have to cover.
 */
#include "core/services/sync_service/refresh_on_sync/refresh_on_sync.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/data_changed_event.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using namespace std::chrono_literals;

// Long beside the 10 ms between the events of a burst, so that a loaded machine does not end a
// burst early.
constexpr auto kShortQuiet = 200ms;

// Runs the event loop until `done` or a second passes.
template <typename Done>
void runUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Spends the whole span in the event loop, whatever happens meanwhile, which gives an unwanted
// reload the time to show itself.
void runFor(std::chrono::milliseconds span) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class RefreshOnSyncTest : public ::testing::Test {
  protected:
    void changed(QSet<QString> tables) { bus.fireEvent(DataChangedEvent(std::move(tables))); }

    // As a fixture member the bus outlives the RefreshOnSync objects, which are locals of the test
    // bodies and hold on to it.
    BusServiceImpl bus;
    int reloads = 0;
};

TEST_F(RefreshOnSyncTest, ABurstOfMatchingEventsReloadsOnceAfterTheLast) {
    RefreshOnSync refresh(bus, kShortQuiet);
    refresh.refreshOnSync(RefreshOnSync::orderListKeys());
    refresh.setReload([this] { ++reloads; });
    QElapsedTimer sinceLast;
    for (int i = 0; i < 5; ++i) {
        changed({"payment"});
        // From the event itself: a loaded machine may run the loop below well past its 10 ms.
        sinceLast.start();
        runFor(10ms);
    }
    // The five rounds take about 50 ms, less than one quiet period of 200 ms, so no reload may
    // have run yet.
    EXPECT_EQ(reloads, 0);
    runUntil([this] { return reloads > 0; });
    EXPECT_EQ(reloads, 1);
    // Leaves 15 ms for a timer that fires a little early: with 200 ms of quiet, 185 ms since the
    // last event is enough.
    EXPECT_GE(sinceLast.elapsed(), kShortQuiet.count() - 15);
    runFor(2 * kShortQuiet);
    EXPECT_EQ(reloads, 1);
}

TEST_F(RefreshOnSyncTest, OnlyTheWatchedKeysAndOnlyAfterTheFirstLoad) {
    RefreshOnSync tickets(bus, kShortQuiet);
    tickets.refreshOnSync(RefreshOnSync::ticketListKeys());
    RefreshOnSync orders(bus, kShortQuiet);
    orders.refreshOnSync(RefreshOnSync::orderListKeys());
    int orderReloads = 0;
    changed({"delivery_line"});  // before the first load
    runFor(10ms);
    // Even a watched table leaves nothing pending as long as no reload callback is set.
    EXPECT_FALSE(orders.isPending());
    tickets.setReload([this] { ++reloads; });
    orders.setReload([&orderReloads] { ++orderReloads; });
    orders.refreshOnSync({"product"});  // a second call changes nothing
    // One event with two watched tables must count as one reload, and neither table may wake the
    // ticket list.
    changed({"order", "delivery_line"});
    runUntil([&orderReloads] { return orderReloads > 0; });
    // The ticket list has the same quiet period; one more of it lets a wrong reload fire before
    // the counts are read.
    runFor(kShortQuiet);
    EXPECT_EQ(orderReloads, 1);
    EXPECT_EQ(reloads, 0);
}

TEST_F(RefreshOnSyncTest, DisposingDropsThePendingReloadAndLaterEvents) {
    RefreshOnSync refresh(bus, kShortQuiet);
    refresh.refreshOnSync(RefreshOnSync::partnerListKeys());
    refresh.setReload([this] { ++reloads; });
    changed({"address"});
    // Disposing has to meet a reload that is really scheduled, so the test first waits for the
    // pending state.
    runUntil([&refresh] { return refresh.isPending(); });
    refresh.dispose();
    changed({"partner"});
    runFor(2 * kShortQuiet);
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(refresh.isPending());
}

TEST(RefreshOnSyncKeysTest, ListsFollowTheTablesTheyShow) {
    EXPECT_TRUE(RefreshOnSync::orderListKeys().contains("payment"));
    EXPECT_TRUE(RefreshOnSync::orderListKeys().contains("delivery_line"));
    EXPECT_FALSE(RefreshOnSync::ticketListKeys().contains("order"));
    EXPECT_EQ(RefreshOnSync::productListKeys(),
              (QSet<QString>{"product", "product_catalog", "file"}));
    EXPECT_TRUE(RefreshOnSync::accountingReportKeys().contains("account_move_line"));
    EXPECT_TRUE(RefreshOnSync::invoiceListKeys().contains("partner"));
    EXPECT_EQ(RefreshOnSync::deliveryListKeys(), (QSet<QString>{"delivery", "delivery_line"}));
}

}  // namespace
}  // namespace kordavel
