/*
 * Checks the event bus through its visible effects: handlers append to local lists or counters,
 * and the assertions compare those with the expected order or count. Most cases follow one path:
 * subscribe, fire, pump the Qt event loop, then assert, because firing only queues the work. Each
 * subscription handle stays in a local variable, since its destruction cancels the subscription.
 * One case skips the bus and tests how a data change is matched against a set of watched keys.
 */
#include "core/errors/app_exception.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/bus_event.h"
#include "core/services/bus_service/events/company_reset_event.h"
#include "core/services/bus_service/events/company_wiped_event.h"
#include "core/services/bus_service/events/connectivity_restored_event.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/bus_service/events/delivery_cancelled_event.h"
#include "core/services/bus_service/events/invoice_cancelled_event.h"
#include "core/services/bus_service/events/invoice_deleted_event.h"
#include "core/services/bus_service/events/invoice_line_deleted_event.h"
#include "core/services/bus_service/events/local_data_changed_event.h"
#include "core/services/bus_service/events/order_cancelled_event.h"
#include "core/services/bus_service/events/order_deleted_event.h"
#include "core/services/bus_service/events/order_line_deleted_event.h"
#include "core/services/bus_service/events/partner_deleted_event.h"
#include "core/services/bus_service/events/product_catalog_added_event.h"
#include "core/services/bus_service/events/product_catalog_deleted_event.h"
#include "core/services/bus_service/events/product_deleted_event.h"
#include "core/services/bus_service/events/sync_changed_event.h"
#include "core/services/bus_service/events/sync_pulled_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/bus_service/events/ticket_cancelled_event.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

// A family of events: a handler of the base sees the derived one too.
class ParentEvent : public BusEvent {
  public:
    explicit ParentEvent(QString name) : name(std::move(name)) {}
    QString name;
};
// Inherits the constructor and adds nothing, so only its dynamic type separates it from the parent
// in the delivery tests.
class ChildEvent : public ParentEvent {
  public:
    using ParentEvent::ParentEvent;
};

// Runs the Qt events pending for this thread, which is when queued handlers get called. Assertions
// about delivered events belong after it.
void drain() {
    QCoreApplication::processEvents();
}

// Tries each known type in turn, as a pointer dynamic_cast gives null on a mismatch. A ChildEvent
// is caught by the ParentEvent test, and an unlisted type gives "?".
QString nameOf(const BusEvent& event) {
    if (auto* e = dynamic_cast<const ParentEvent*>(&event)) return e->name;
    if (auto* e = dynamic_cast<const SyncChangedEvent*>(&event)) return e->table();
    if (auto* e = dynamic_cast<const LocalDataChangedEvent*>(&event)) return e->syncKey();
    return QStringLiteral("?");
}

}  // namespace

TEST(BusService, DeliversLaterInFiringOrderByTypeIncludingSubclasses) {
    BusServiceImpl bus;
    QStringList all, parents, children, syncs;
    // With no type argument the handler receives every event, so this list shows the overall
    // firing order across types.
    auto s1 = bus.on([&](const BusEvent& e) { all << nameOf(e); });
    auto s2 = bus.on<ParentEvent>([&](const ParentEvent& e) { parents << e.name; });
    auto s3 = bus.on<ChildEvent>([&](const ChildEvent& e) { children << e.name; });
    auto s4 = bus.on<SyncChangedEvent>([&](const SyncChangedEvent& e) { syncs << e.table(); });

    bus.fireEvent(ParentEvent(QStringLiteral("p1")));
    bus.fireEvent(ChildEvent(QStringLiteral("c1")));
    bus.fireEvent(LocalDataChangedEvent(QStringLiteral("order")));
    bus.fireEvent(SyncChangedEvent(QStringLiteral("product")));
    // Nothing runs inside fireEvent.
    EXPECT_TRUE(all.isEmpty());
    drain();
    EXPECT_EQ(all, QStringList({"p1", "c1", "order", "product"}));
    // "c1" lands here as well as in children, since a ChildEvent is also a ParentEvent; "p1" does
    // not reach the child handler.
    EXPECT_EQ(parents, QStringList({"p1", "c1"}));
    EXPECT_EQ(children, QStringList({"c1"}));
    EXPECT_EQ(syncs, QStringList({"product"}));
}

TEST(BusService, AFailingHandlerDoesNotStopTheOthers) {
    BusServiceImpl bus;
    QStringList logged;
    // The sink holds a reference to the local list, so it must be removed before this test
    // returns.
    ConsoleLogger::setSink([&](const QString& text) { logged << text; });
    int reached = 0;
    auto s1 = bus.on<SyncRequestedEvent>(
        [](const SyncRequestedEvent&) { throw AppException(QStringLiteral("handler broke")); });
    auto s2 = bus.on<SyncRequestedEvent>([&](const SyncRequestedEvent&) { ++reached; });
    bus.fireEvent(SyncRequestedEvent());
    bus.fireEvent(SyncRequestedEvent());
    drain();
    // Reset before the ASSERT below, which leaves the function on failure and would otherwise keep
    // a sink pointing at a dead list.
    ConsoleLogger::setSink(nullptr);
    EXPECT_EQ(reached, 2);
    // Two events with one throwing handler give two log entries. ASSERT rather than EXPECT guards
    // the indexing that follows.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("handler broke")));
}

TEST(BusService, NoReplayNoListenerAndCancelledSubscriptions) {
    BusServiceImpl bus;
    // Fired with nobody listening: dropped.
    bus.fireEvent(SyncRequestedEvent());
    int late = 0, cancelled = 0, kept = 0;
    auto keep = bus.on<SyncRequestedEvent>([&](const SyncRequestedEvent&) { ++kept; });
    bus.fireEvent(SyncRequestedEvent());
    // Subscribed after the event was fired: not replayed.
    auto lateSub = bus.on<SyncRequestedEvent>([&](const SyncRequestedEvent&) { ++late; });
    {
        auto gone = bus.on<SyncRequestedEvent>([&](const SyncRequestedEvent&) { ++cancelled; });
        bus.fireEvent(SyncRequestedEvent());
    }  // cancelled before delivery
    // All three events were fired before this point, yet kept ends at 2, not 3: who receives an
    // event is settled when it is fired. Cancellation still counts afterwards, so the third event
    // reaches keep and lateSub but not gone.
    drain();
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(late, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST(BusService, EventsFiredByAHandlerComeAfterTheOnesAlreadyWaiting) {
    BusServiceImpl bus;
    QStringList seen;
    auto s = bus.on<ParentEvent>([&](const ParentEvent& e) {
        seen << e.name;
        // Only "first" fires another event, so the chain ends. "second" is already queued by then
        // and must come before "third".
        if (e.name == QLatin1String("first")) bus.fireEvent(ParentEvent(QStringLiteral("third")));
    });
    bus.fireEvent(ParentEvent(QStringLiteral("first")));
    bus.fireEvent(ParentEvent(QStringLiteral("second")));
    drain();
    // A second pass gives "third" a chance to run if the first pass left it queued.
    drain();
    EXPECT_EQ(seen, QStringList({"first", "second", "third"}));
}

TEST(DataChangedEvent, TouchesWhenAWatchedKeyChanged) {
    struct Case {
        // Keys that changed, set against the keys a listener watches; one shared key is enough,
        // and an empty set on either side never matches.
        QSet<QString> tables;
        QSet<QString> watched;
        bool touches;
    };
    const Case cases[] = {
        {{"company"}, {"company", "partner"}, true},
        {{"company"}, {"partner"}, false},
        {{}, {"partner"}, false},
        {{"partner"}, {}, false},
        {{"order", "order_line"}, {"order_line"}, true},
    };
    // For example, {"order", "order_line"} against {"order_line"} shares one key and gives true.
    // EXPECT lets the remaining rows run after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(DataChangedEvent(c.tables).touches(c.watched), c.touches);
}

// The events of a deleted order: every line first, then the order; invoice handlers see none.
TEST(BusService, ModelEventsReachOnlyTheirOwnHandlersInFiringOrder) {
    BusServiceImpl bus;
    QStringList seen;
    auto lines = bus.on<OrderLineDeletedEvent>([&](const OrderLineDeletedEvent& e) {
        seen << QStringLiteral("line %1").arg(e.orderLine().productId());
    });
    auto orders = bus.on<OrderDeletedEvent>([&](const OrderDeletedEvent&) { seen << "order"; });
    // Should never run here: a call would add "invoice" to seen and break the final comparison.
    auto invoices =
        bus.on<InvoiceDeletedEvent>([&](const InvoiceDeletedEvent&) { seen << "invoice"; });
    for (qint64 product : {7, 8}) {
        OrderLineModel::Fields fields;
        fields.productId = product;
        bus.fireEvent(OrderLineDeletedEvent(OrderLineModel(fields)));
    }
    // Default fields suffice because the order handler ignores the event's content.
    bus.fireEvent(OrderDeletedEvent(OrderModel(OrderModel::Fields{})));
    drain();
    EXPECT_EQ(seen, QStringList({"line 7", "line 8", "order"}));
}
