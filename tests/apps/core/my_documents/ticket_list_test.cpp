#include "core/components/design_system/design_system.h"
#include "core/errors/app_exception.h"
#include "core/services/management/ticket/ticket_service.h"
#include "tests/apps/core/my_documents/documents_fixture.h"
#include "tests/support/sort_headers.h"

#include <QComboBox>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class TicketListScreen : public DocumentsFixture {
  protected:
    void open() {
        start();
        go(QStringLiteral("/mydocuments/tickets"));
        ASSERT_TRUE(settled(tickets()));
    }
    TicketListProvider& tickets() { return holder<TicketListProvider>(); }
    int rowOf(const QString& ref) { return int(column(0).indexOf(ref)); }
    // A till ticket of a whole confirmed order, as the checkout stores it.
    qint64 sold(const QString& ref, PaymentMode mode = PaymentMode::cash, int dayOffset = 0) {
        const qint64 orderId = order(QStringLiteral("CMD/%1").arg(ref), OrderStatus::confirmed,
                                     OrderType::sell, std::nullopt, "1", mode);
        const OrderModel o = *await(services->invoices.getOrder(orderId));
        QList<TicketLineModel> lines;
        for (const OrderLineModel& l : *o.orderLines())
            lines.append(TicketLineModel({.productId = l.productId(),
                                          .description = l.description(),
                                          .quantity = l.quantity(),
                                          .unitOfMesure = UnitOfMesure::unit,
                                          .unitPrice = l.unitPrice().value_or(Decimal()),
                                          .taxIds = l.taxIds(),
                                          .totalAmount = l.totalAmount(),
                                          .orderLineID = l.id()}));
        return await(services->tickets.addTicket(
            TicketModel({.ticketRef = ref,
                         .orderId = orderId,
                         .ticketDate = seams.clock.now().addDays(dayOffset),
                         .currencySymbol = QStringLiteral("DA"),
                         .paymentMode = mode,
                         .ticketStatus = TicketStatus::confirmed,
                         .ticketLines = lines})));
    }
    // The ticket's sale movement in a drawer, as the till records it.
    void throughTheDrawer(qint64 ticketId) {
        await(db().insert(
            "INSERT INTO cash_movements (reference, register_id, session_id, user_id, kind, "
            "direction, amount, payment_mode, status, source_type, source_local_id, created_at) "
            "VALUES ('M-FRONT-000001', 'r', 's', 'u', 'cashSale', 'inflow', 29750, 'cash', "
            "'valid', "
            "'ticket', ?, ?)",
            ticketId, seams.clock.now().toUTC().toString(Qt::ISODateWithMs)));
    }
    QString state(qint64 id) {
        return await(
                   db().select("SELECT \"Ticket_state\" AS s FROM \"Ticket\" WHERE \"ID\" = ?", id))
            .value(0)
            .value("s")
            .toString();
    }
};

// Status tones, payment labels and the actions a row offers: a cancelled ticket cannot be
// cancelled or credited again, one without an order cannot be opened, and one sold through a
// drawer is refunded at the till, which says why here.
TEST_F(TicketListScreen, RowsShowTheirStatusAndOfferWhatTheirTicketAllows) {
    const qint64 card = sold(QStringLiteral("TCK/1/2026"), PaymentMode::creditCard);
    const qint64 till = sold(QStringLiteral("TCK/2/2026"));
    throughTheDrawer(till);
    const qint64 gone = rows->ticket({.ref = QStringLiteral("TCK/3/2026"),
                                      .date = seams.clock.now().toUTC().toString(Qt::ISODateWithMs),
                                      .state = QStringLiteral("canceled")});
    Q_UNUSED(card);
    Q_UNUSED(gone);
    open();
    const int c = rowOf("TCK/1/2026");
    const int t = rowOf("TCK/2/2026");
    const int x = rowOf("TCK/3/2026");
    EXPECT_EQ(column(3)[c], "Bank card");
    EXPECT_EQ(column(2)[c], "Confirmed");
    EXPECT_EQ(column(2)[x], "Cancelled");
    EXPECT_EQ(table()->model()->index(x, 2).data(Qt::ForegroundRole).value<QColor>(),
              statusToneText(StatusTone::danger));
    EXPECT_EQ(table()->model()->index(c, 2).data(Qt::ForegroundRole).value<QColor>(),
              statusToneText(StatusTone::success));
    EXPECT_TRUE(action("cancel", c)->isEnabled());
    EXPECT_TRUE(action("credit", c)->isEnabled());
    EXPECT_FALSE(action("cancel", x)->isEnabled());
    EXPECT_FALSE(action("credit", x)->isEnabled());
    EXPECT_TRUE(action("print", x)->isEnabled());
    EXPECT_FALSE(action("open", x)->isEnabled());
    EXPECT_TRUE(action("open", c)->isEnabled());
    EXPECT_FALSE(action("cancel", t)->isEnabled());
    EXPECT_FALSE(action("credit", t)->isEnabled());
    EXPECT_TRUE(action("credit", t)->toolTip().contains(translate("ticket.refund_at_till")));
    // Nor can the holder be made to credit it.
    EXPECT_THROW(
        {
            try {
                await(tickets().cancelTicket(till));
            } catch (const AppException& e) {
                EXPECT_EQ(e.key(), "ticket.refund_at_till");
                throw;
            }
        },
        AppException);
    EXPECT_EQ(state(till), "confirmed");
}

// The reference filter contains its text, the payment filter the stored mode ("card" keeps the
// bank card tickets, the label does not); a sort on the payment orders by date; another page
// size reloads from the first page.
TEST_F(TicketListScreen, FiltersSortAndPageSizes) {
    for (int i = 1; i <= 12; ++i)
        sold(QStringLiteral("TCK/%1/2026").arg(i),
             i == 3 ? PaymentMode::creditCard : PaymentMode::cash, -i);
    open();
    EXPECT_EQ(column(0).size(), 10);
    search(QStringLiteral("TCK/1"), QStringLiteral("ticketRef"));
    ASSERT_TRUE(settled(tickets()));
    EXPECT_EQ(column(0).size(), 4);
    tickets().list().removeField(QStringLiteral("ticketRef"));
    ASSERT_TRUE(settled(tickets()));
    for (const auto& [text, expected] :
         QList<QPair<QString, int>>{{"card", 1}, {"Bank card", 0}, {"_", 0}}) {
        search(text, QStringLiteral("paymentMode"));
        ASSERT_TRUE(settled(tickets()));
        EXPECT_EQ(column(0).size(), expected) << text.toStdString();
        tickets().list().removeField(QStringLiteral("paymentMode"));
        ASSERT_TRUE(settled(tickets()));
    }
    // Oldest first by the date.
    sortBy(1);
    ASSERT_TRUE(settled(tickets()));
    EXPECT_EQ(column(0).first(), "TCK/12/2026");
    tickets().list().changePageListView(2);
    ASSERT_TRUE(settled(tickets()));
    auto* sizes = find<QComboBox>(QStringLiteral("list_page_size"));
    ASSERT_NE(sizes, nullptr);
    // Chosen from the list.
    const int at = sizes->findText(QStringLiteral("25"));
    sizes->setCurrentIndex(at);
    emit sizes->activated(at);
    ASSERT_TRUE(settled(tickets()));
    EXPECT_EQ(tickets().list().state().pageIndex, 0);
    EXPECT_EQ(column(0).size(), 12);
}

// Every header that shows a sort arrow sorts by its own column, both ways, through the
// service's keys: the reference, the date and the payment mode by its stored name.
TEST_F(TicketListScreen, EverySortableHeaderSortsByItsColumn) {
    sold(QStringLiteral("TCK/1/2026"), PaymentMode::creditCard, -1);
    sold(QStringLiteral("TCK/2/2026"), PaymentMode::cash, 0);
    sold(QStringLiteral("TCK/3/2026"), PaymentMode::check, -2);
    open();
    expectEverySortableHeaderSorts(
        table(), tickets().list(), TicketService::ticketSortKeys(),
        {{"ticketRef", {"TCK/1/2026", "TCK/2/2026", "TCK/3/2026"}},
         {"date", {"TCK/3/2026", "TCK/1/2026", "TCK/2/2026"}},
         {"paymentMode", {"TCK/2/2026", "TCK/3/2026", "TCK/1/2026"}}},
        [&] { return column(0); }, [&] { return settled(tickets()); });
}

// Cancel asks, credits the whole ticket and shows it cancelled; print names the receipt by its
// reference through the sanitiser, or by its id.
TEST_F(TicketListScreen, CancelCreditsTheTicketAndPrintNamesTheReceipt) {
    const qint64 ticket = sold(QStringLiteral("TCK/3/2025"));
    const qint64 unnamed = rows->ticket(
        {.ref = QString(), .date = seams.clock.now().toUTC().toString(Qt::ISODateWithMs)});
    await(db().execute("UPDATE \"Ticket\" SET \"Ticket_ref\" = NULL WHERE \"ID\" = ?", unnamed));
    open();
    clickAction("print", rowOf("TCK/3/2025"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.print.asked.size() == 1; }, 5000));
    clickAction("print", rowOf(""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.print.asked.size() == 2; }, 5000));
    EXPECT_EQ(seams.print.asked,
              (QStringList{"ticket_TCK-3-2025.pdf", QStringLiteral("ticket_%1.pdf").arg(unnamed)}));

    clickAction("cancel", rowOf("TCK/3/2025"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    EXPECT_EQ(dialogText("ticket_confirm_text"), translate("ticket.cancel_confirm"));
    confirmDialog();
    ASSERT_TRUE(dialogGone());
    EXPECT_EQ(state(ticket), "canceled");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return column(2).value(rowOf("TCK/3/2025")) == "Cancelled";
    }));
}

// A ticket written elsewhere (the till, a pull) joins the list 400 ms after the change.
TEST_F(TicketListScreen, AChangeElsewhereReloadsTheLastQuery) {
    sold(QStringLiteral("TCK/1/2026"));
    open();
    rows->ticket({.ref = QStringLiteral("TCK/2/2026"),
                  .date = seams.clock.now().toUTC().toString(Qt::ISODateWithMs)});
    EXPECT_EQ(column(0).size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return column(0).size() == 2;
    }));
}

}  // namespace
