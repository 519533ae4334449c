/*
 * Makes the database refuse one kind of write at a time and checks that the sales service reports
 * the failure and leaves the stored data as it was. One order with two lines and one invoice with
 * one line are stored first. Each case then sets a trigger, runs one operation, drops the trigger
 * and compares the rows with that starting point. Because the cases share these rows, a write that
 * slipped through in one would also upset the cases after it.
 */
#include "tests/core/services/management/invoice/sales_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kordavel::test {
namespace {

class SalesFailuresTest : public SalesFixture {};

// Drops the id that addOrder returns, so that it fits the same `Task<void>` signature as the other
// operations in the table of cases.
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
    // The lambdas only build a task when called, so nothing is written until the loop has set the
    // trigger. They hold references to the ids above, which outlive them.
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
        // The trigger's own text must survive behind the prefix, so the cause is not lost.
        EXPECT_TRUE(failure.contains("disk full")) << failure.toStdString();
        // The trigger is named after its table alone, so the four Order cases reuse one name. Each
        // must drop it before the next can set its own.
        await(db().execute(
            QStringLiteral("DROP TRIGGER break_%1").arg(QString::fromLatin1(c.table))));
        EXPECT_EQ(count("\"Order\""), 1);
        // Still two after the refused delete, although the lines go before the order does: their
        // removal was rolled back.
        EXPECT_EQ(count("\"Order_line\""), 2);
        EXPECT_EQ(stateOf(order), "draft");
        EXPECT_EQ(count("\"Invoice_line\""), 1);
        EXPECT_EQ(await(sales.getInvoice(invoice))->invoiceStatus(), InvoiceStatus::draft);
    }
    // The refused confirmation left the product's figures as `stocked` set them.
    EXPECT_EQ(figures(product), StoredFigures("10"));
    // Deletes that were rolled back announce nothing.
    EXPECT_TRUE(deliveredEvents().isEmpty());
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
