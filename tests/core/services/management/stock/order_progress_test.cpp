/*
 * Checks how the progress of an order is worked out, first as a bare rule and then from stored
 * rows. The rule test hands state, ordered and delivered quantities and a flag for goods on their
 * way straight to a static function, so it needs no database. The fixture test stores orders and
 * deliveries, asks for a page of ids in one call and compares the returned hash as a whole.
 * Together they fix which condition takes precedence and which deliveries count.
 */
#include "core/services/management/stock_move/order_progress.h"
#include "tests/core/services/management/stock/stock_fixture.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

TEST(OrderProgressRule, FirstMatchingRuleWins) {
    using P = OrderProgress;
    using S = OrderStatus;
    const QHash<qint64, Decimal> five{{1, d("5")}};
    const QHash<qint64, Decimal> none;
    struct Case {
        const char* name;
        S state;
        QHash<qint64, Decimal> ordered;
        QHash<qint64, Decimal> delivered;
        bool onTheWay;
        P expected;
    };
    // Several rows meet more than one condition, and the expected value shows which one wins. A
    // draft stays a draft with 5 of 5 delivered, and 2 of 5 delivered is partial even with goods
    // on their way. An ordered quantity of 0 counts as nothing to deliver, like an empty hash.
    const Case cases[] = {
        {"a draft", S::draft, five, five, false, P::draft},
        {"a cancelled order", S::canceled, five, none, true, P::canceled},
        {"blocked, nothing to deliver", S::blocked, none, none, false, P::completed},
        {"confirmed, nothing to deliver", S::confirmed, {{1, d("0")}}, none, false, P::confirmed},
        {"everything delivered", S::confirmed, five, five, false, P::delivered},
        {"more than ordered", S::blocked, five, {{1, d("7")}}, false, P::delivered},
        {"one of two products",
         S::confirmed,
         {{1, d("5")}, {2, d("1")}},
         five,
         false,
         P::partiallyDelivered},
        {"part of one", S::confirmed, five, {{1, d("2")}}, true, P::partiallyDelivered},
        {"confirmed, nothing moving", S::confirmed, five, none, false, P::confirmed},
        {"confirmed, goods on their way", S::confirmed, five, none, true, P::toDeliver},
        {"blocked, nothing moving", S::blocked, five, {{1, d("0")}}, false, P::toDeliver},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrderProgressService::progress(c.state, c.ordered, c.delivered, c.onTheWay),
                  c.expected)
            << c.name;
}

class OrderProgressTest : public kordavel::test::StockFixture {
  protected:
    OrderProgressService progress{service, stock};
};

// The progress of a page of orders from their stored lines and deliveries.
TEST_F(OrderProgressTest, ThePageIsReadFromTheStoredDeliveries) {
    const qint64 mug = stocked("100");
    const qint64 repair = variant(catalogue(QStringLiteral("service")));

    const OrderModel serviceBlocked = order(OrderType::sell, {{repair, "1"}}, OrderStatus::blocked);
    const OrderModel serviceConfirmed = order(OrderType::sell, {{repair, "1"}});
    const OrderModel saleSent = order(OrderType::sell, {{mug, "3"}, {repair, "1"}});
    delivery(*saleSent.id(), *saleSent.orderLines()->first().id(), "3", DeliveryStatus::sent);
    // A sent delivery counts differently by direction: the sale above is still to deliver, while
    // this purchase already counts as delivered.
    const OrderModel purchaseSent = order(OrderType::buy, {{mug, "3"}});
    delivery(*purchaseSent.id(), *purchaseSent.orderLines()->first().id(), "3",
             DeliveryStatus::sent, DeliveryType::incoming);
    const OrderModel overDelivered = order(OrderType::sell, {{mug, "2"}});
    delivery(*overDelivered.id(), *overDelivered.orderLines()->first().id(), "3",
             DeliveryStatus::done);
    // One of the two units is cancelled, so a single delivered unit covers the order, and its
    // return does not undo that.
    const OrderModel returned = order(OrderType::sell, {{mug, "2", "1"}});
    delivery(*returned.id(), *returned.orderLines()->first().id(), "1", DeliveryStatus::returned);
    const OrderModel partial = order(OrderType::buy, {{mug, "4"}});
    delivery(*partial.id(), *partial.orderLines()->first().id(), "1",
             DeliveryStatus::partiallyReturned, DeliveryType::incoming);
    // Neither the incoming delivery nor the one without a direction counts for a sale, so the
    // order stays confirmed although both are done.
    const OrderModel wrongWay = order(OrderType::sell, {{mug, "4"}});
    delivery(*wrongWay.id(), *wrongWay.orderLines()->first().id(), "4", DeliveryStatus::done,
             DeliveryType::incoming);
    delivery(*wrongWay.id(), *wrongWay.orderLines()->first().id(), "4", DeliveryStatus::done,
             std::nullopt);
    const OrderModel draft = order(OrderType::sell, {{mug, "1"}}, OrderStatus::draft);

    // The draft is asked for twice and 98765 belongs to none of these orders: the hash must hold
    // one entry for the first and none for the second.
    const QHash<qint64, OrderProgress> result =
        await(progress.of({*serviceBlocked.id(), *serviceConfirmed.id(), *saleSent.id(),
                           *purchaseSent.id(), *overDelivered.id(), *returned.id(), *partial.id(),
                           *wrongWay.id(), *draft.id(), *draft.id(), 98765}));
    const QHash<qint64, OrderProgress> expected{
        {*serviceBlocked.id(), OrderProgress::completed},
        {*serviceConfirmed.id(), OrderProgress::confirmed},
        {*saleSent.id(), OrderProgress::toDeliver},
        {*purchaseSent.id(), OrderProgress::delivered},
        {*overDelivered.id(), OrderProgress::delivered},
        {*returned.id(), OrderProgress::delivered},
        {*partial.id(), OrderProgress::partiallyDelivered},
        {*wrongWay.id(), OrderProgress::confirmed},
        {*draft.id(), OrderProgress::draft},
    };
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(await(progress.of({})).isEmpty());
    EXPECT_TRUE(await(progress.of({424242, 434343})).isEmpty());
}

}  // namespace
