/*
 * Stores orders, invoices, tickets and payments in a few words and reads the outcome back as short
 * texts that tests can compare. A test usually calls storeOrder first, passes the order read back
 * to storeInvoice or storeTicket, and then runs the credit note or cancellation service. Both
 * services are built from the same collaborators, so they work on one database, one stock and one
 * clock. Events reach the list through the Qt event loop, which is why tests read them with
 * deliveredEvents.
 */
#pragma once

// The credit notes, returns and cancellations over a real database file, with the real order,
// invoice, ticket, delivery, stock and journal services, and a bus whose events are collected.
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/invoice_cancelled_event.h"
#include "core/services/bus_service/events/order_cancelled_event.h"
#include "core/services/bus_service/events/ticket_cancelled_event.h"
#include "core/services/database/database.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cancellation/cancellation_service_impl.h"
#include "core/services/management/credit_note/credit_note_service.h"
#include "core/services/management/delivery/delivery_service_impl.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/tax_service/tax_service_impl.h"
#include "core/services/management/ticket/ticket_service_impl.h"
#include "tests/core/services/management/accounting/accounting_fixture.h"
#include "tests/core/services/management/stock/stock_fixture.h"

#include <QCoreApplication>

namespace kordavel::test {

// An order line to store: product, quantity, total with tax and before tax, tax ids.
struct SoldLine {
    qint64 product;
    // Amounts are written as text and parsed into Decimal, so no binary rounding gets into the
    // expected cents.
    const char* quantity;
    const char* total;
    const char* ht = nullptr;  // the total when none
    QList<qint64> taxes{};
    // Shows up in refusals such as "Chair: 2 left to credit, not 3.".
    const char* description = "Line";
};

// The header of an order to store.
struct SoldOrder {
    OrderType type = OrderType::sell;
    // An amount taken off the total, not a percentage.
    const char* discount = "0";
    // Cash brings stamp duty: an order of 1000 is due at 1010. Tests that want the bare total
    // choose another mode.
    PaymentMode mode = PaymentMode::cash;
    bool noStampDuty = false;
    OrderStatus state = OrderStatus::confirmed;
    std::optional<QString> ref = QStringLiteral("CMD/7/2026");
};

class CreditFixture : public StockFixture {
  protected:
    void SetUp() override {
        // The base goes first, since it prepares what the services of this fixture work on.
        StockFixture::SetUp();
        // Installed through a static call, so setting it before each test keeps the amounts
        // independent of what ran earlier.
        StampDuty::install(StampDutySettings::legacy());
        // One subscription to the base event type receives the three kinds and tells them apart by
        // cast; other events are ignored. The text keeps the state held by the event itself, which
        // can differ from the state stored by then.
        _events = bus.on<BusEvent>([this](const BusEvent& event) {
            if (auto* e = dynamic_cast<const OrderCancelledEvent*>(&event))
                events.append(QStringLiteral("order %1 %2")
                                  .arg(*e->order().id())
                                  .arg(enumName(e->order().orderState())));
            else if (auto* e = dynamic_cast<const InvoiceCancelledEvent*>(&event))
                events.append(QStringLiteral("invoice %1 %2")
                                  .arg(*e->invoice().id())
                                  .arg(enumName(e->invoice().invoiceStatus())));
            else if (dynamic_cast<const TicketCancelledEvent*>(&event))
                events.append(QStringLiteral("ticket"));
        });
    }
    QStringList deliveredEvents() {
        // Lets queued events arrive before the list is read. Without these rounds an empty list
        // would not prove that nothing was sent. The list is not cleared, so it holds all events
        // since the last clear.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        return events;
    }

    void setRegime(TaxRegime regime) {
        // The row is replaced under the same id, so the regime can change from case to case within
        // a test.
        await(db().execute("DELETE FROM \"Company\""));
        await(db().execute("INSERT INTO \"Company\" (\"ID\", \"Tax_regime\") VALUES (1, ?)",
                           enumName(regime)));
    }
    qint64 taxId(const char* name) {
        return await(db().select("SELECT \"ID\" FROM \"Tax\" WHERE \"Name\" = ?",
                                 QString::fromUtf8(name)))
            .value(0)
            .value("ID")
            .toLongLong();
    }

    // The order stored by the order service, read back with its line ids; its total is the
    // lines' totals less the discount.
    OrderModel storeOrder(const SoldOrder& header, const QList<SoldLine>& lines) {
        QList<OrderLineModel> models;
        Decimal total;
        for (const SoldLine& line : lines) {
            total += d(line.total);
            // The unit price is 10 whatever the total says: "3" units for "100" keep both figures
            // as given. The expected amounts follow from the line totals, not from price times
            // quantity.
            models.append(OrderLineModel({.productId = line.product,
                                          .description = QString::fromUtf8(line.description),
                                          .quantity = d(line.quantity),
                                          .unitOfMesure = UnitOfMesure::unit,
                                          .unitPrice = d("10"),
                                          .taxIds = line.taxes,
                                          .totalAmount = d(line.total),
                                          .totalHT = d(line.ht ? line.ht : line.total)}));
        }
        // The total is stored net of the discount: lines of 100 and 110 with a discount of 10 give
        // 200.
        const qint64 id = await(
            sales.addOrder(OrderModel({.orderRef = header.ref,
                                       .orderDate = QDateTime(QDate(2026, 3, 2), QTime(10, 0)),
                                       .discount = d(header.discount),
                                       .totalAmount = total - d(header.discount),
                                       .paymentMode = header.mode,
                                       .orderState = header.state,
                                       .orderType = header.type,
                                       .orderLines = models,
                                       .noStampDuty = header.noStampDuty})));
        // Read back because the line ids exist only once stored, and invoices, tickets and
        // deliveries refer to them.
        return *await(sales.getOrder(id));
    }
    // An invoice of the whole order in that state.
    qint64 storeInvoice(const OrderModel& order, InvoiceStatus state = InvoiceStatus::confirmed,
                        std::optional<qint64> partner = std::nullopt) {
        QList<InvoiceLineModel> lines;
        for (const OrderLineModel& line : *order.orderLines()) lines.append(invoiceLineOf(line));
        // The state is stored as asked and no payment comes with it: an invoice stored as paid
        // still needs a call to pay before a refund can be expected. The reference is the same for
        // each invoice, so tests tell invoices apart by id.
        return await(sales.addInvoice(InvoiceModel({.invoiceRef = QStringLiteral("INV/1/2026"),
                                                    .partnerID = partner,
                                                    .orderID = order.id(),
                                                    .invoiceDate = QDateTime::currentDateTime(),
                                                    .currencySymbol = QStringLiteral("DA"),
                                                    .discount = order.discount(),
                                                    .paymentMode = order.paymentMode(),
                                                    .invoiceStatus = state,
                                                    .invoiceLines = lines})));
    }
    // The confirmed till ticket of the whole order.
    qint64 storeTicket(const OrderModel& order, TicketStatus state = TicketStatus::confirmed) {
        QList<TicketLineModel> lines;
        // Each ticket line keeps the id of its order line, by which earlier credits are matched. A
        // test that wants the match by product has to clear that link afterwards.
        for (const OrderLineModel& line : *order.orderLines())
            lines.append(TicketLineModel({.productId = line.productId(),
                                          .description = line.description(),
                                          .quantity = line.quantity(),
                                          .unitOfMesure = UnitOfMesure::unit,
                                          .unitPrice = line.unitPrice().value_or(Decimal()),
                                          .taxIds = line.taxIds(),
                                          .totalAmount = line.totalAmount(),
                                          .orderLineID = line.id()}));
        return await(tickets.addTicket(TicketModel({.ticketRef = QStringLiteral("TCK/1/2026"),
                                                    .orderId = *order.id(),
                                                    .ticketDate = QDateTime::currentDateTime(),
                                                    .currencySymbol = QStringLiteral("DA"),
                                                    .paymentMode = order.paymentMode(),
                                                    .ticketStatus = state,
                                                    .ticketLines = lines})));
    }
    void pay(qint64 invoiceId, const char* amount, const char* state = "confirmed") {
        // Written straight to the table, so the invoice state does not follow and no entry is
        // posted. A payment stored as "canceled" serves to show that it is not counted.
        await(
            db().insert("INSERT INTO \"Payment\" (\"amount_payment\", \"State\", \"Invoice_ID\", "
                        "\"Payment_date\", \"Payment_mode\") VALUES (?, ?, ?, ?, 'cash')",
                        QString::fromLatin1(amount), QString::fromLatin1(state), invoiceId,
                        QDateTime::currentDateTime()));
    }
    // The first line id of the origin invoice or ticket.
    qint64 lineOf(const char* table, const char* parent, qint64 id, int index = 0) {
        // Table and column names cannot be bound as SQL values, so they are put into the text; the
        // id and the offset are bound. An index of 0 gives the first line in order of id, 1 the
        // second.
        return await(db().select(QStringLiteral("SELECT \"ID\" FROM \"%1\" WHERE \"%2\" = ? ORDER "
                                                "BY \"ID\" LIMIT 1 OFFSET ?")
                                     .arg(QLatin1String(table), QLatin1String(parent)),
                                 id, index))
            .value(0)
            .value("ID")
            .toLongLong();
    }
    qint64 invoiceLine(qint64 invoiceId, int index = 0) {
        return lineOf("Invoice_line", "invoice_ID", invoiceId, index);
    }
    qint64 ticketLine(qint64 ticketId, int index = 0) {
        return lineOf("Ticket_line", "ticket_ID", ticketId, index);
    }
    // The query must name its result v and take the id as its single placeholder.
    QString column(const QString& sql, qint64 id) {
        return await(db().select(sql, id)).value(0).value("v").toString();
    }
    QString invoiceState(qint64 id) {
        return column("SELECT \"Invoice_state\" AS v FROM \"Invoice\" WHERE \"ID\" = ?", id);
    }
    QString orderState(qint64 id) {
        return column("SELECT \"Order_state\" AS v FROM \"Order\" WHERE \"ID\" = ?", id);
    }
    QString ticketState(qint64 id) {
        return column("SELECT \"Ticket_state\" AS v FROM \"Ticket\" WHERE \"ID\" = ?", id);
    }
    QString cancelledOf(qint64 orderLineId) {
        // Null until something is cancelled, which reads as an empty string and not as "0".
        return column("SELECT \"Cancelled_quantity\" AS v FROM \"Order_line\" WHERE \"ID\" = ?",
                      orderLineId);
    }
    // "<ref> <type> <state>: <line quantity> <line state>, ..." for each delivery of the order.
    QStringList deliveriesOf(qint64 orderId) {
        QStringList text;
        // The left join keeps a delivery that has no lines, and grouping by delivery folds its
        // lines into one text. Ordering by id lists a return after the deliveries that were there
        // before it.
        const SqlRows rows = await(db().select(
            "SELECT d.\"Delivery_ref\" AS ref, d.\"DeliveryType\" AS type, d.\"state\" AS state, "
            "group_concat(dl.\"Quantity_To_Deliver\" || ' ' || dl.\"state\", ', ') AS lines FROM "
            "\"Delivery\" d LEFT JOIN \"Delivery_line\" dl ON dl.\"delivery_id\" = d.\"ID\" WHERE "
            "d.\"Order_ID\" = ? GROUP BY d.\"ID\" ORDER BY d.\"ID\"",
            orderId));
        for (const SqlRow& row : rows)
            text << QStringLiteral("%1 %2 %3: %4")
                        .arg(row.value("ref").toString(), row.value("type").toString(),
                             row.value("state").toString(), row.value("lines").toString());
        return text;
    }
    // The entry of the source, as "D 700 100" lines, with its journal first; empty when none.
    QStringList entry(const char* sourceType, qint64 sourceId) {
        // Stops at the first entry that matches both type and id. A second one for the same source
        // would go unseen, so tests that must rule it out also count the entries.
        for (const AccountMoveModel& move : await(journal.listAllMoves()))
            if (move.sourceType() == QLatin1String(sourceType) && move.sourceId() == sourceId)
                return QStringList{QString(enumName(move.journal())) + " " + move.reference()} +
                       describeLines(move.lines());
        return {};
    }
    qint64 creditNoteCount() {
        // Credit notes live in the invoice table, so the kind has to be part of the condition.
        return await(db().select("SELECT count(*) AS n FROM \"Invoice\" WHERE \"Kind\" = "
                                 "'creditNote'"))
            .value(0)
            .value("n")
            .toLongLong();
    }
    // The year in local time, read from the manual clock, so expected numbers follow a test that
    // moves the clock.
    int year() const { return clock.now().toLocalTime().date().year(); }
    QString av(int n) const { return QStringLiteral("AV/%1/%2").arg(n).arg(year()); }

    // Members are built in the order they are declared and destroyed in reverse. Each service must
    // therefore stay below the ones it is given.
    BusServiceImpl bus;
    ResourcesServiceImpl resources{service};
    DeliveryServiceImpl deliveryService{bus, service, resources};
    // The delivery service is handed over as a function that returns it when called.
    InvoiceServiceImpl sales{bus, service, stock,
                             [this]() -> DeliveryService& { return deliveryService; }};
    TicketServiceImpl tickets{bus, service};
    ManualClock clock;
    FixedCompany company;
    AccountingServiceImpl journal{service, clock, company};
    TaxServiceImpl taxes{service};
    // Shared by the two services below, so a clock moved by a test or a trigger set on a table
    // affects both alike.
    CreditNoteService::Collaborators collaborators{.database = service,
                                                   .invoices = sales,
                                                   .deliveries = deliveryService,
                                                   .stock = stock,
                                                   .accounting = journal,
                                                   .taxes = taxes,
                                                   .clock = clock};
    CreditNoteService credits{collaborators};
    CancellationServiceImpl cancellations{bus, tickets, collaborators};
    QStringList events;

  private:
    // Declared last, so it is destroyed first, while the bus and the list its handler writes to
    // still exist.
    BusSubscription _events;
};

}  // namespace kordavel::test
