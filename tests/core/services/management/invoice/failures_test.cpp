#include "tests/core/services/management/invoice/sales_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kordavel::test {
namespace {

class SalesFailuresTest : public SalesFixture {};

QCoro::Task<void> discarded(QCoro::Task<qint64> task) {
    co_await std::move(task);
}

// A write the database refuses ends under the operation's prefix, and a delete refused at its
// last statement keeps the lines it had already removed.
TEST_F(SalesFailuresTest, AWriteThatFailsEndsUnderItsPrefixAndLeavesEverything) {
    const qint64 product = stocked("10");
    const qint64 order =
        await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}, {product, "2"}})));
    const qint64 invoice = await(sales.addInvoice(
        InvoiceModel({.invoiceRef = "INV/1/2026",
                      .invoiceLines = QList{InvoiceLineModel({.productId = product,
                                                              .description = "A",
                                                              .quantity = d("1"),
                                                              .unitPrice = d("1"),
                                                              .totalAmount = d("1")})}})));
    struct Case {
        const char* table;
        const char* when;
        std::function<QCoro::Task<void>()> call;
        const char* prefix;
    };
    const QList<Case> cases = {
        {"Order", "INSERT",
         [&] {
             return discarded(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
         },
         "Failed to add order: "},
        {"Order", "UPDATE", [&] { return sales.blockOrder(order); }, "Failed to block order: "},
        {"Order", "UPDATE", [&] { return sales.confirmOrder(order); }, "Failed to confirm order: "},
        {"Order", "DELETE", [&] { return sales.deleteOrder(order); }, "Failed to delete order: "},
        {"Invoice", "UPDATE",
         [&] { return sales.updateInvoiceStatus(invoice, InvoiceStatus::paid); },
         "Failed to update invoice status: "},
        {"Invoice", "DELETE", [&] { return sales.deleteInvoice(invoice); },
         "Failed to delete invoice: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        breakWrites(QString::fromLatin1(c.table), c.when);
        const QString failure = failureOf(c.call());
        EXPECT_TRUE(failure.startsWith(QString::fromLatin1(c.prefix))) << failure.toStdString();
        EXPECT_TRUE(failure.contains("disk full")) << failure.toStdString();
        await(db().execute(
            QStringLiteral("DROP TRIGGER break_%1").arg(QString::fromLatin1(c.table))));
        EXPECT_EQ(count("\"Order\""), 1);
        EXPECT_EQ(count("\"Order_line\""), 2);
        EXPECT_EQ(stateOf(order), "draft");
        EXPECT_EQ(count("\"Invoice_line\""), 1);
        EXPECT_EQ(await(sales.getInvoice(invoice))->invoiceStatus(), InvoiceStatus::draft);
    }
    EXPECT_EQ(figures(product), StoredFigures("10"));
    EXPECT_TRUE(deliveredEvents().isEmpty());
}

// An amount beyond what the application stores is refused before anything is written, naming
// its field: a line's price, a quantity, a total, an invoice line.
TEST_F(SalesFailuresTest, AmountsBeyondTheirBoundsAreRefusedBeforeAnyWrite) {
    const qint64 product = stocked("10");
    const qint64 order = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
    const auto withLine = [&](OrderLineModel::Changes change) {
        QList<OrderLineModel> lines = linesOf({{product, "1"}, {product, "2"}});
        lines[1] = lines[1].copyWith(change);
        return OrderModel({.orderRef = QStringLiteral("CMD/2/2026"),
                           .totalAmount = d("100"),
                           .orderType = OrderType::sell,
                           .orderLines = lines});
    };
    const auto invoiceWith = [&](const char* unitPrice) {
        return InvoiceModel({.invoiceRef = "INV/9/2026",
                             .invoiceLines = QList{InvoiceLineModel({.productId = product,
                                                                     .description = "A",
                                                                     .quantity = d("1"),
                                                                     .unitPrice = d(unitPrice),
                                                                     .totalAmount = d("1")})}});
    };
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> call;
        const char* refusal;
    };
    const QList<Case> cases = {
        {"price", [&] { return discarded(sales.addOrder(withLine({.unitPrice = d("1e15")}))); },
         "The unit price of line 2 is too large: an amount holds at most 15 digits"},
        {"quantity", [&] { return discarded(sales.addOrder(withLine({.quantity = d("-1e12")}))); },
         "The quantity of line 2 is too large: a quantity holds at most 12 digits"},
        {"total on update",
         [&] {
             return sales.updateOrder(OrderModel({.id = order,
                                                  .orderRef = QStringLiteral("CMD/1/2026"),
                                                  .totalAmount = d("1000000000000000.5"),
                                                  .orderType = OrderType::sell}));
         },
         "The total is too large"},
        {"invoice line",
         [&] { return discarded(sales.addInvoice(invoiceWith("999999999999999999"))); },
         "The unit price of line 1 is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(failureOf(c.call()).startsWith(QLatin1String(c.refusal)))
            << failureOf(c.call()).toStdString();
    }
    EXPECT_EQ(count("\"Order\""), 1);
    EXPECT_EQ(count("\"Order_line\""), 1);
    EXPECT_EQ(count("\"Invoice\""), 0);
    EXPECT_EQ(stored(order).totalAmount(), d("100"));
    // At the bound, the amounts are stored and read back exactly.
    const qint64 largest = await(sales.addOrder(
        withLine({.totalAmount = d("-999999999999999.99"), .unitPrice = d("999999999999999.99")})));
    EXPECT_EQ(stored(largest).orderLines()->at(1).unitPrice(), d("999999999999999.99"));
    EXPECT_EQ(stored(largest).orderLines()->at(1).totalAmount(), d("-999999999999999.99"));
}

// Confirming an order that is not stored is reported under the operation's prefix, not passed
// over as a success.
TEST_F(SalesFailuresTest, ConfirmingAMissingOrderFails) {
    EXPECT_EQ(failureOf(sales.confirmOrder(999)),
              QStringLiteral("Failed to confirm order: Exception: Order with ID 999 not found."));
    EXPECT_EQ(count("\"Order\""), 0);
}

}  // namespace
}  // namespace kordavel::test
