#include "apps/core/sales_editor/order_provider.h"
#include "core/components/design_system/design_system.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "tests/apps/core/my_documents/documents_fixture.h"
#include "tests/support/sort_headers.h"

#include <QLabel>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class OrderListScreen : public DocumentsFixture {
  protected:
    void open(const char* path = "/mydocuments/ventes") {
        start();
        go(QString::fromLatin1(path));
        ASSERT_TRUE(settled(orders()));
    }
    OrderListHolder& orders() { return holder<OrderListHolder>(); }
    // The row of an order reference on the page.
    int rowOf(const QString& ref) { return int(column(0).indexOf(ref)); }
    QString orderState(qint64 id) {
        return await(db().select("SELECT \"Order_state\" AS s FROM \"Order\" WHERE \"ID\" = ?", id))
            .value(0)
            .value("s")
            .toString();
    }
    bool orderGone(qint64 id) {
        return await(db().select("SELECT 1 FROM \"Order\" WHERE \"ID\" = ?", id)).isEmpty();
    }
};

// The columns as the user reads them: reference, customer ("anonymous" without one), the total
// with 2 decimals and " DA", the date, and the status by delivery progress with its tone; the
// actions by state: confirm for a draft, start delivery for a confirmed order, neither once
// blocked; cancelled orders are never listed.
TEST_F(OrderListScreen, RowsShowTheirProgressToneAndTheActionsOfTheirState) {
    order(QStringLiteral("CMD/1/2026"), OrderStatus::draft, OrderType::sell, seed.customer);
    order(QStringLiteral("CMD/2/2026"), OrderStatus::confirmed);
    order(QStringLiteral("CMD/3/2026"), OrderStatus::blocked);
    order(QStringLiteral("CMD/4/2026"), OrderStatus::canceled);
    open();
    ASSERT_EQ(column(0).size(), 3);
    const int draft = rowOf("CMD/1/2026");
    const int confirmed = rowOf("CMD/2/2026");
    const int blocked = rowOf("CMD/3/2026");
    EXPECT_EQ(rowOf("CMD/4/2026"), -1);
    EXPECT_EQ(column(1)[confirmed], "anonymous");
    EXPECT_NE(column(1)[draft], "anonymous");
    EXPECT_EQ(column(2)[draft], "250.00\u00A0DA");
    EXPECT_EQ(column(3)[draft], "15/06/2026");
    EXPECT_EQ(column(4)[draft], "Draft");
    EXPECT_EQ(column(4)[confirmed], "Confirmed");
    const QModelIndex state = table()->model()->index(confirmed, 4);
    EXPECT_EQ(state.data(Qt::ForegroundRole).value<QColor>(), statusToneText(StatusTone::info));
    EXPECT_EQ(table()->model()->index(draft, 4).data(Qt::ForegroundRole).value<QColor>(),
              statusToneText(StatusTone::neutral));

    EXPECT_TRUE(action("confirm", draft));
    EXPECT_FALSE(action("deliver", draft));
    EXPECT_FALSE(action("confirm", confirmed));
    EXPECT_TRUE(action("deliver", confirmed));
    EXPECT_FALSE(action("confirm", blocked));
    EXPECT_FALSE(action("deliver", blocked));
}

// Filters reach the service as bound values: the status column matches the stored name
// ("draft", not the label), the customer column the partner's names, and "%" and "_" only
// themselves. Sorting on the total orders by the total, not by the date.
TEST_F(OrderListScreen, FiltersMatchStoredTextAndTheTotalSortsByTotal) {
    const qint64 later =
        order(QStringLiteral("CMD/1/2026"), OrderStatus::draft, OrderType::sell, seed.customer);
    order(QStringLiteral("CMD/2/2026"), OrderStatus::confirmed, OrderType::sell, std::nullopt, "3");
    await(db().execute("UPDATE \"Order\" SET \"Order_date\" = ? WHERE \"ID\" = ?",
                       seams.clock.now().addDays(2).toUTC().toString(Qt::ISODateWithMs), later));
    open();
    search(QStringLiteral("draft"), QStringLiteral("state"));
    ASSERT_TRUE(settled(orders()));
    EXPECT_EQ(column(0), QStringList{"CMD/1/2026"});
    orders().list().removeField(QStringLiteral("state"));
    ASSERT_TRUE(settled(orders()));
    search(QStringLiteral("Brouillon"), QStringLiteral("state"));
    ASSERT_TRUE(settled(orders()));
    EXPECT_TRUE(column(0).isEmpty());
    orders().list().removeField(QStringLiteral("state"));
    ASSERT_TRUE(settled(orders()));

    await(db().execute("UPDATE \"Partner\" SET \"FirstName\" = 'Karima' WHERE \"ID\" = ?",
                       seed.customer));
    search(QStringLiteral("Kari"), QStringLiteral("orderName"));
    ASSERT_TRUE(settled(orders()));
    EXPECT_EQ(column(0), QStringList{"CMD/1/2026"});
    orders().list().removeField(QStringLiteral("orderName"));
    ASSERT_TRUE(settled(orders()));
    search(QStringLiteral("%"), QStringLiteral("orderRef"));
    ASSERT_TRUE(settled(orders()));
    EXPECT_TRUE(column(0).isEmpty());
    orders().list().removeField(QStringLiteral("orderRef"));
    ASSERT_TRUE(settled(orders()));

    // 250.00 DA (the later one) before 750.00 DA, then the other way round.
    sortBy(2);
    ASSERT_TRUE(settled(orders()));
    EXPECT_EQ(column(0), (QStringList{"CMD/1/2026", "CMD/2/2026"}));
    sortBy(2);
    ASSERT_TRUE(settled(orders()));
    EXPECT_EQ(column(0), (QStringList{"CMD/2/2026", "CMD/1/2026"}));
}

// Every header that shows a sort arrow sorts by its own column, both ways, through the
// service's keys: five columns whose orders all differ.
TEST_F(OrderListScreen, EverySortableHeaderSortsByItsColumn) {
    const qint64 a = order(QStringLiteral("CMD/1/2026"), OrderStatus::confirmed, OrderType::sell,
                           seed.supplier, "3");
    const qint64 b = order(QStringLiteral("CMD/2/2026"), OrderStatus::draft);
    const qint64 c = order(QStringLiteral("CMD/3/2026"), OrderStatus::blocked, OrderType::sell,
                           seed.customer, "2");
    const QList<std::pair<qint64, int>> days{{c, 0}, {b, 1}, {a, 2}};
    for (const auto& [id, day] : days)
        await(db().execute("UPDATE \"Order\" SET \"Order_date\" = ? WHERE \"ID\" = ?",
                           seams.clock.now().addDays(day).toUTC().toString(Qt::ISODateWithMs), id));
    open();
    expectEverySortableHeaderSorts(
        table(), orders().list(), InvoiceService::orderSortKeys(),
        {{"orderRef", {"CMD/1/2026", "CMD/2/2026", "CMD/3/2026"}},
         // No customer first, then "Import Djurdjura", then "Sarl Tassili".
         {"orderName", {"CMD/2/2026", "CMD/1/2026", "CMD/3/2026"}},
         {"total", {"CMD/2/2026", "CMD/3/2026", "CMD/1/2026"}},
         {"date", {"CMD/3/2026", "CMD/2/2026", "CMD/1/2026"}},
         // blocked, confirmed, draft.
         {"state", {"CMD/3/2026", "CMD/1/2026", "CMD/2/2026"}}},
        [&] { return column(0); }, [&] { return settled(orders()); });
}

// Delete-or-cancel asks the service: a draft made here is deleted after its confirmation, a
// draft from the marketplace only cancelled.
TEST_F(OrderListScreen, TheRowsDeleteButtonDeletesDraftsAndCancelsMarketplaceOrders) {
    const qint64 draft = order(QStringLiteral("CMD/1/2026"), OrderStatus::draft);
    const qint64 marketplace = order(QStringLiteral("CMD/2/2026"), OrderStatus::draft);
    await(
        db().execute("UPDATE \"Order\" SET \"Origin\" = 'tamsira' WHERE \"ID\" = ?", marketplace));
    open();
    clickAction("delete", rowOf("CMD/1/2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    EXPECT_EQ(dialogText("order_confirm_text"), "Delete this order?");
    confirmDialog();
    ASSERT_TRUE(dialogGone());
    EXPECT_TRUE(orderGone(draft));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return column(0) == QStringList{"CMD/2/2026"};
    }));

    clickAction("delete", 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    EXPECT_TRUE(dialogText("order_confirm_text").startsWith("Cancelling this order"));
    confirmDialog();
    ASSERT_TRUE(dialogGone());
    EXPECT_EQ(orderState(marketplace), "canceled");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return column(0).isEmpty();
    }));
}

// The bulk action works on every ticked order, whatever its page, and select-all on the rows on
// show; it says what it deletes and what it cancels and credits, then empties the selection.
TEST_F(OrderListScreen, TheBulkActionSaysWhatItDoesAndActsOnTheTickedOrdersOfEveryPage) {
    QList<qint64> ids;
    for (int i = 1; i <= 12; ++i)
        ids << order(QStringLiteral("CMD/%1/2026").arg(i, 2, 10, QLatin1Char('0')),
                     i == 12 ? OrderStatus::confirmed : OrderStatus::draft);
    open();
    sortBy(0);
    ASSERT_TRUE(settled(orders()));
    // Nothing ticked: no dialog.
    orders().list();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("list-action-doclist.orders_bulk")),
                      Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(dialog(), nullptr);

    tick(rowOf("CMD/01/2026"));
    orders().list().changePageListView(2);
    ASSERT_TRUE(settled(orders()));
    ASSERT_EQ(column(0), (QStringList{"CMD/11/2026", "CMD/12/2026"}));
    // Select-all ticks what is on show.
    orders().list().setSelectAll(true);
    settleWidgets();
    QStringList selected;
    for (const OrderModel& o : orders().selectedOrders()) selected << *o.orderRef();
    EXPECT_EQ(selected, (QStringList{"CMD/01/2026", "CMD/11/2026", "CMD/12/2026"}));

    QTest::mouseClick(find<QPushButton>(QStringLiteral("list-action-doclist.orders_bulk")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    EXPECT_EQ(dialogText("order_bulk_text"),
              "2 draft(s) will be deleted. 1 order(s) will be cancelled: their invoice or ticket "
              "is credited by a credit note and what was paid is refunded.");
    confirmDialog();
    ASSERT_TRUE(dialogGone());
    EXPECT_TRUE(orderGone(ids[0]));
    EXPECT_TRUE(orderGone(ids[10]));
    EXPECT_EQ(orderState(ids[11]), "canceled");
    EXPECT_TRUE(orders().selectedOrders().isEmpty());
    EXPECT_TRUE(orders().model().selectedKeys().isEmpty());
}

// A bulk run that fails stops there, keeps the dialog open and closable with the error, and names
// the orders already done.
TEST_F(OrderListScreen, AFailedBulkStepStopsAndNamesWhatWasDone) {
    const qint64 first = order(QStringLiteral("CMD/1/2026"), OrderStatus::draft);
    const qint64 second = order(QStringLiteral("CMD/2/2026"), OrderStatus::confirmed);
    const qint64 third = order(QStringLiteral("CMD/3/2026"), OrderStatus::draft);
    await(db().execute(QStringLiteral("CREATE TRIGGER test_refuse BEFORE UPDATE OF \"Order_state\" "
                                      "ON \"Order\" WHEN NEW.\"ID\" "
                                      "= %1 AND NEW.\"Order_state\" = 'canceled' BEGIN SELECT "
                                      "RAISE(ABORT, 'disk I/O error'); "
                                      "END")
                           .arg(second)));
    open();
    sortBy(0);
    ASSERT_TRUE(settled(orders()));
    for (int row = 0; row < 3; ++row) tick(row);
    QTest::mouseClick(find<QPushButton>(QStringLiteral("list-action-doclist.orders_bulk")),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    confirmDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return !dialogError().isEmpty();
    }));
    EXPECT_TRUE(dialogError().contains("Already done: CMD/1/2026.")) << dialogError().toStdString();
    EXPECT_TRUE(orderGone(first));
    EXPECT_EQ(orderState(second), "confirmed");
    EXPECT_FALSE(orderGone(third));
    EXPECT_EQ(orders().selectedOrders().size(), 3);
    // Still closable.
    QDialog* d = dialog();
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("action_dialog_cancel")),
                      Qt::LeftButton);
    EXPECT_TRUE(dialogGone());
}

TEST_F(OrderListScreen, PrintedNamesReplaceTheSlashesAndFallBackOnTheId) {
    order(QStringLiteral("CMD/7/2025"), OrderStatus::draft);
    const qint64 unnamed = order(QString(), OrderStatus::draft);
    await(db().execute("UPDATE \"Order\" SET \"Order_ref\" = NULL WHERE \"ID\" = ?", unnamed));
    order(QStringLiteral("ACH/7/2025"), OrderStatus::draft, OrderType::buy, seed.supplier);
    open();
    clickAction("print", rowOf("CMD/7/2025"));
    clickAction("print", rowOf(""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.print.asked.size() == 2; }, 5000));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("order_type_buy")), Qt::LeftButton);
    ASSERT_TRUE(settled(orders()));
    EXPECT_EQ(action("print", 0)->accessibleName(), "Print the purchase order");
    clickAction("print", 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.print.asked.size() == 3; }, 5000));
    EXPECT_EQ(seams.print.asked, (QStringList{"bon_commande_CMD-7-2025.pdf",
                                              QStringLiteral("bon_commande_%1.pdf").arg(unnamed),
                                              "bon_commande_fournisseur_ACH-7-2025.pdf"}));
}

// Confirm and start delivery move the order and reload; a refused confirmation (not enough
// stock) says why in the snack bar.
TEST_F(OrderListScreen, ConfirmAndStartDeliveryMoveTheOrderOrSayWhyNot) {
    const qint64 big = order(QStringLiteral("CMD/1/2026"), OrderStatus::draft, OrderType::sell,
                             std::nullopt, "500");
    const qint64 small = order(QStringLiteral("CMD/2/2026"), OrderStatus::draft);
    open();
    clickAction("confirm", rowOf("CMD/1/2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !UIHelper::currentSnackBar().isEmpty(); }, 5000));
    EXPECT_TRUE(UIHelper::currentSnackBar().contains("Not enough stock"))
        << UIHelper::currentSnackBar().toStdString();
    EXPECT_EQ(orderState(big), "draft");
    clickAction("confirm", rowOf("CMD/2/2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return orderState(small) == "confirmed" &&
               action("deliver", rowOf("CMD/2/2026")).has_value();
    }));
    clickAction("deliver", rowOf("CMD/2/2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return orderState(small) == "blocked" && !action("deliver", rowOf("CMD/2/2026"));
    }));
}

// A change made elsewhere reloads the last query 400 ms after the last change; an answer that a
// newer query overtook is dropped: a quick return to "Sales" shows the sales.
TEST_F(OrderListScreen, ChangesElsewhereReloadAndAStaleAnswerIsDropped) {
    order(QStringLiteral("CMD/1/2026"), OrderStatus::draft);
    order(QStringLiteral("ACH/1/2026"), OrderStatus::draft, OrderType::buy, seed.supplier);
    open();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("order_type_buy")), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>(QStringLiteral("order_type_sell")), Qt::LeftButton);
    ASSERT_TRUE(settled(orders()));
    ASSERT_TRUE(settleDetached());  // the overtaken answer for "Purchases" has come too
    settleWidgets();
    EXPECT_EQ(column(0), QStringList{"CMD/1/2026"});

    rows->order({.ref = QStringLiteral("CMD/9/2026"),
                 .state = QStringLiteral("draft"),
                 .total = QStringLiteral("100")});
    services->bus.fireEvent(DataChangedEvent(QSet<QString>{QStringLiteral("order")}));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return column(0).size() == 2;
    }));
}

}  // namespace
