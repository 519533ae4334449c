/*
 * Checks the order list against the test database: orders are stored, an operation of
 * OrderListOperations runs, and the assertions read the rows, total and selection it leaves in the
 * provider's state. Each test sets the document type on the provider before its first fetch. A
 * change to an order reaches the list through a refresh that can finish after the call that caused
 * it, so two tests poll with a three second limit.
 */
#include "tests/apps/core/sales_editor/editor_fixture.h"

#include "apps/core/sales_editor/order_list_operations.h"

#include <QTest>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class OrderListTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        list = std::make_unique<OrderListOperations>(
            *provider, services->invoices, services->cancellation, services->deliveries,
            services->bus, services->database, nullptr, std::chrono::milliseconds(20));
    }
    void TearDown() override {
        // The list was built on the provider and services of the base fixture, so it has to go
        // before the base tears down.
        list.reset();
        EditorFixture::TearDown();
    }
    // The reference is overwritten by direct SQL so that a test can filter on a known text. Any
    // status other than draft leads to a confirmation, so asking for another status still yields a
    // confirmed order.
    qint64 order(const char* ref, OrderStatus status, const char* quantity = "1") {
        const qint64 id = storedOrder({line(seed.coffee, quantity, "250", {seed.tva19})});
        await(db().execute("UPDATE \"Order\" SET \"Order_ref\" = ? WHERE \"ID\" = ?",
                           QString::fromLatin1(ref), id));
        if (status != OrderStatus::draft) await(services->invoices.confirmOrder(id));
        return id;
    }
    QStringList refs() {
        QStringList shown;
        for (const OrderModel& o : provider->state().orderList())
            shown << o.orderRef().value_or(QString());
        return shown;
    }

    std::unique_ptr<OrderListOperations> list;
};

}  // namespace

TEST_F(OrderListTest, PagesFiltersAndSortAreKeptByTheRefreshAfterAnAction) {
    const qint64 a = order("CMD/1/2026", OrderStatus::draft);
    order("CMD/2/2026", OrderStatus::confirmed);
    order("CMD/3/2026", OrderStatus::draft);
    provider->updateType(OrderType::sell);

    await(list->fetchOrders());
    EXPECT_EQ(provider->state().orderListTotalCount(), 3);
    EXPECT_EQ(provider->state().orderListpageSize(), 10);

    // The state field is filtered twice and the first entry decides: both drafts are expected, and
    // CMD/2/2026, which is confirmed, is not.
    const OrderListQuery drafts{
        .pageIndex = 0,
        .pageSize = 10,
        .filtredFields = {{"state", "draft"}, {"state", "confirmed"}},
        .sortingField = SortingField{"orderRef", SortingDirection::Ascending}};
    await(list->fetchOrders(drafts));
    EXPECT_EQ(refs(), (QStringList{"CMD/1/2026", "CMD/3/2026"}));

    // Confirming CMD/1/2026 takes it out of the draft filter, so the total falls from 2 to 1. A
    // refresh that forgot the filter would count all 3 orders.
    await(list->confirmeOrder(*await(services->invoices.getOrder(a))));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return provider->state().orderListTotalCount() == 1; }, 3000));
    EXPECT_EQ(refs(), QStringList{"CMD/3/2026"});

    // Pages count from zero, so index 5 with 10 rows a page skips 50 rows and finds none. The
    // total still says 3, since this request carries no filter.
    await(list->fetchOrders({.pageIndex = 5, .pageSize = 10}));
    EXPECT_TRUE(provider->state().orderList().isEmpty());
    EXPECT_EQ(provider->state().orderListTotalCount(), 3);
}

TEST_F(OrderListTest, TheBulkActionDeletesDraftsCancelsTheRestAndStopsAtAFailure) {
    const qint64 draft = order("CMD/1/2026", OrderStatus::draft);
    const qint64 confirmed = order("CMD/2/2026", OrderStatus::confirmed);
    const qint64 marketplace =
        storedOrder({line(seed.coffee, "1", "250")}, OrderType::sell, QStringLiteral("tamsira"));
    provider->updateType(OrderType::sell);
    await(list->fetchOrders());
    // Reads the order afresh from the database and dereferences the result, so it fits only orders
    // that still exist. Deleted ones are checked with has_value instead.
    const auto model = [&](qint64 id) { return *await(services->invoices.getOrder(id)); };
    provider->setOrderSelectedList({model(draft), model(confirmed), model(marketplace)});

    const BulkPlan plan = await(list->planSelected());
    ASSERT_EQ(plan.deleted.size(), 1);
    EXPECT_EQ(plan.deleted[0].id(), draft);
    ASSERT_EQ(plan.cancelled.size(), 2);

    await(list->deleteAndCancelSelectedOrders());
    EXPECT_FALSE(await(services->invoices.getOrder(draft)).has_value());
    EXPECT_EQ(model(confirmed).orderState(), OrderStatus::canceled);
    EXPECT_EQ(model(marketplace).orderState(), OrderStatus::canceled);
    EXPECT_TRUE(provider->state().orderSelectedList().isEmpty());
    EXPECT_TRUE(provider->state().orderList().isEmpty());

    // A failure in the middle: the first is done, the rest untouched, the selection kept.
    const qint64 first = order("CMD/4/2026", OrderStatus::draft);
    const qint64 second = order("CMD/5/2026", OrderStatus::draft);
    const qint64 third = order("CMD/6/2026", OrderStatus::draft);
    provider->setOrderSelectedList({model(first), model(second), model(third)});
    // SQLite accepts no bound parameters in a trigger body, so the id is written into the text.
    // Only the delete of the second order aborts.
    await(db().execute(
        QStringLiteral(
            "CREATE TRIGGER refuse_second BEFORE DELETE ON \"Order\" WHEN OLD.\"ID\" = %1 "
            "BEGIN SELECT RAISE(ABORT, 'locked by the test'); END")
            .arg(second)));
    EXPECT_THROW(await(list->deleteAndCancelSelectedOrders()), std::exception);
    EXPECT_FALSE(await(services->invoices.getOrder(first)).has_value());
    EXPECT_TRUE(await(services->invoices.getOrder(second)).has_value());
    EXPECT_EQ(model(third).orderState(), OrderStatus::draft);
    EXPECT_EQ(provider->state().orderSelectedList().size(), 3);
}

TEST_F(OrderListTest, AChangeOfTheOrdersRefreshesTheListWithTheLastRequest) {
    order("CMD/1/2026", OrderStatus::draft);
    provider->updateType(OrderType::sell);
    await(list->fetchOrders({.filtredFields = {{"orderRef", "CMD/1"}}}));
    EXPECT_EQ(provider->state().orderListTotalCount(), 1);
    // The filter matches part of a reference: CMD/1 also fits CMD/10/2026. Nothing is called on
    // the list to fetch again after this insert, so the total can reach 2 only through a refresh
    // the list starts itself.
    order("CMD/10/2026", OrderStatus::draft);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return provider->state().orderListTotalCount() == 2; }, 3000));
    EXPECT_EQ(list->rememberedQuery()->filtredFields[0].value, "CMD/1");
}

TEST_F(OrderListTest, AFetchOvertakenByARunOfTheSameRequestStillShowsItsPage) {
    order("CMD/1/2026", OrderStatus::draft);
    order("CMD/2/2026", OrderStatus::confirmed);
    provider->updateType(OrderType::sell);
    await(list->fetchOrders());
    ASSERT_EQ(provider->state().orderListTotalCount(), 2);

    // A refresh after a data change re-runs the request while its answer is awaited: the
    // caller still finds the page it asked for, not the one shown before.
    const OrderListQuery drafts{.filtredFields = {{"state", "draft"}}};
    // A QCoro task starts running when it is called, so both requests are under way before either
    // is awaited.
    QCoro::Task<void> asked = list->fetchOrders(drafts);
    QCoro::Task<void> rerun = list->fetchOrders(drafts);
    await(std::move(asked));
    EXPECT_EQ(refs(), QStringList{"CMD/1/2026"});
    await(std::move(rerun));
    EXPECT_EQ(refs(), QStringList{"CMD/1/2026"});

    // A newer request for something else wins, whichever answer comes first.
    QCoro::Task<void> older = list->fetchOrders(drafts);
    QCoro::Task<void> newer = list->fetchOrders({.filtredFields = {{"state", "confirmed"}}});
    await(std::move(older));
    await(std::move(newer));
    EXPECT_EQ(refs(), QStringList{"CMD/2/2026"});
}
