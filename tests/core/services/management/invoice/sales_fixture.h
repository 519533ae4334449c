/*
 * Prepares the sales service for tests and gives them short ways to build orders, write invoice
 * and partner rows directly, and read back states and error messages. Orders go through the
 * service, while invoice and partner rows are inserted by SQL so that a test can start from a
 * state of its choice. Deletion events are turned into text by a handler registered in SetUp() and
 * gathered in one list, which deliveredEvents() returns after letting the event loop run.
 */
#pragma once

// The order and invoice service over a real database file, with the stock primitives and the
// delivery rows of the stock fixture, and a bus whose events the tests collect.
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/invoice_deleted_event.h"
#include "core/services/bus_service/events/invoice_line_deleted_event.h"
#include "core/services/bus_service/events/order_deleted_event.h"
#include "core/services/bus_service/events/order_line_deleted_event.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "tests/core/services/management/stock/stock_fixture.h"

#include "core/services/database/db_definition/tables/partner.g.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace kordavel::test {

class SalesFixture : public StockFixture {
  protected:
    // The base class is set up first, then the handler is registered for the common event type. It
    // tells the kinds apart by cast and ignores other events, so a new kind needs its own branch
    // before tests can see it.
    void SetUp() override {
        StockFixture::SetUp();
        _events = bus.on<BusEvent>([this](const BusEvent& event) {
            if (auto* e = dynamic_cast<const OrderLineDeletedEvent*>(&event))
                events.append(QStringLiteral("order line %1").arg(*e->orderLine().id()));
            else if (auto* e = dynamic_cast<const OrderDeletedEvent*>(&event))
                events.append(QStringLiteral("order %1 %2")
                                  .arg(*e->order().id())
                                  .arg(e->order().orderRef().value_or(QString())));
            else if (auto* e = dynamic_cast<const InvoiceLineDeletedEvent*>(&event))
                events.append(
                    QStringLiteral("invoice line %1").arg(e->invoiceLine().description()));
            else if (auto* e = dynamic_cast<const InvoiceDeletedEvent*>(&event))
                events.append(QStringLiteral("invoice %1 %2")
                                  .arg(*e->invoice().id())
                                  .arg(e->invoice().invoiceRef()));
        });
    }
    // The events delivered so far.
    QStringList deliveredEvents() {
        // Several passes are made because handling one event may post another. The list is not
        // cleared, so a later call also returns what an earlier one did.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
        return events;
    }

    // Filled by position in the tests, as in {product, "2", "A", "20"}, so the order of the fields
    // matters. Amounts are text and are parsed by d().
    struct NewLine {
        qint64 product;
        const char* quantity;
        const char* description = "Line";
        const char* total = "0";
    };
    // The unit price is fixed at 10 and the total is taken as given, not calculated; with no taxes
    // it serves as both totals.
    static QList<OrderLineModel> linesOf(const QList<NewLine>& lines) {
        QList<OrderLineModel> models;
        for (const NewLine& line : lines)
            models.append(OrderLineModel({.productId = line.product,
                                          .description = QString::fromUtf8(line.description),
                                          .quantity = d(line.quantity),
                                          .unitPrice = d("10"),
                                          .taxIds = QList<qint64>{},
                                          .totalAmount = d(line.total),
                                          .totalHT = d(line.total)}));
        return models;
    }
    // No state is set, so the order is stored as a draft. The total of 100 is likewise independent
    // of the lines.
    static OrderModel newOrder(OrderType type, const QList<NewLine>& lines,
                               const char* ref = "CMD/1/2026") {
        return OrderModel({.orderRef = QString::fromLatin1(ref),
                           .totalAmount = d("100"),
                           .orderType = type,
                           .orderLines = linesOf(lines)});
    }
    // The order as stored now; fails the test when it is missing.
    OrderModel stored(qint64 orderId) {
        const std::optional<OrderModel> order = await(sales.getOrder(orderId));
        if (!order) throw std::runtime_error("order missing");
        return *order;
    }
    QString stateOf(qint64 orderId) { return QString(enumName(stored(orderId).orderState())); }
    // Writes only the header, past the service and its rules, which is how a test gets a paid
    // invoice or a credit note in one step. Returns the new row's ID.
    qint64 invoiceRow(qint64 orderId, const char* state, const char* kind = "invoice",
                      const char* ref = "INV/1/2026") {
        return await(db().insert(
            "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Order_ID\", \"Discount\", "
            "\"Payment_term\", \"Payment_mode\", \"Invoice_state\", \"Kind\") VALUES (?, ?, '0', "
            "'immediat', 'cash', ?, ?)",
            QString::fromLatin1(ref), orderId, QString::fromLatin1(state),
            QString::fromLatin1(kind)));
    }
    qint64 partnerRow(const char* first, const char* last = "", const char* company = "") {
        return await(db().insert(
            "INSERT INTO \"Partner\" (\"FirstName\", \"LastName\", "
            "\"CompanyName\") VALUES (?, ?, ?)",
            QString::fromUtf8(first), QString::fromUtf8(last), QString::fromUtf8(company)));
    }
    // The message of the task's failure (empty when it succeeds).
    template <typename T>
    static QString failureOf(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }

    BusServiceImpl bus;
    // The bus is declared above because the service receives it on construction. Deliveries are
    // passed as a function, so they are looked up only when the service asks for them.
    InvoiceServiceImpl sales{bus, service, stock,
                             [this]() -> DeliveryService& { return deliveries; }};
    QStringList events;

  private:
    // Declared last and so destroyed first, while the bus and the list its handler writes to still
    // exist.
    BusSubscription _events;
};

}  // namespace kordavel::test
