/*
 * Follows invoices and credit notes through the sales service: adding, reading back, finding the
 * one that belongs to an order, changing state and deleting. Documents are mostly stored through
 * addInvoice and read through getInvoice; raw SQL is used where a stored default matters, and rows
 * are placed directly where a given state, kind and order are needed. The total read back is the
 * sum of the lines, and the partner and lines are attached on reading. Deletion depends on the
 * stored state and, when it succeeds, is announced line by line and then for the invoice.
 */
#include "tests/core/services/management/invoice/sales_fixture.h"

#include <gtest/gtest.h>

namespace kordavel::test {
namespace {

class InvoicesTest : public SalesFixture {
  protected:
    // One unit at a price equal to the total, so each line agrees with itself and the tests need
    // to name only the amount.
    static InvoiceLineModel billed(qint64 product, const char* description, const char* total) {
        return InvoiceLineModel({.productId = product,
                                 .description = QString::fromUtf8(description),
                                 .quantity = d("1"),
                                 .unitOfMesure = UnitOfMesure::unit,
                                 .unitPrice = d(total),
                                 .totalAmount = d(total)});
    }
};

TEST_F(InvoicesTest, AddWritesDefaultsAndACreditNoteKeepsItsOrigins) {
    const qint64 product = stocked("1");
    const qint64 invoice = await(sales.addInvoice(InvoiceModel(
        {.invoiceRef = "INV/1/2026", .invoiceLines = QList{billed(product, "A", "10")}})));
    // Read from the table itself, since the model could fill in a default that was never stored.
    const SqlRows rows = await(
        db().select("SELECT \"Discount\" AS discount, \"CurrencySymbol\" AS cur, \"Kind\" AS kind, "
                    "\"Invoice_state\" AS state FROM \"Invoice\" WHERE \"ID\" = ?",
                    invoice));
    EXPECT_EQ(rows.value(0).value("discount").toString(), "0");
    EXPECT_EQ(rows.value(0).value("cur").toString(), "");
    // Empty text and NULL both read as "", so this check is what proves that an empty symbol was
    // written.
    EXPECT_FALSE(rows.value(0).value("cur").isNull());
    EXPECT_EQ(rows.value(0).value("kind").toString(), "invoice");
    EXPECT_EQ(rows.value(0).value("state").toString(), "draft");

    const qint64 credit =
        await(sales.addInvoice(InvoiceModel({.invoiceRef = "AV/1/2026",
                                             .discount = d("2.5"),
                                             .invoiceStatus = InvoiceStatus::confirmed,
                                             .invoiceLines = QList<InvoiceLineModel>{},
                                             .kind = InvoiceKind::creditNote,
                                             .originInvoiceID = invoice})));
    const std::optional<InvoiceModel> read = await(sales.getInvoice(credit));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind(), InvoiceKind::creditNote);
    EXPECT_EQ(read->originInvoiceID(), invoice);
    EXPECT_FALSE(read->originTicketID());
    EXPECT_EQ(read->discount(), d("2.5"));
    EXPECT_FALSE(read->partnerData());
    // The list is present and empty, not absent, which is why it can be dereferenced.
    EXPECT_TRUE(read->invoiceLines()->isEmpty());
    // The total comes to 0 with no lines, and the 2.5 discount does not push it below zero.
    EXPECT_EQ(read->totalAmount(), d("0"));
    EXPECT_FALSE(await(sales.getInvoice(credit + 100)));
}

TEST_F(InvoicesTest, ReadingGivesTheLinesAndThePartner) {
    const qint64 product = stocked("1");
    // The third argument is a company name. The display name checked below is that name, not "Amel
    // Haddad".
    const qint64 partner = partnerRow("Amel", "Haddad", "Sarl Amel");
    const qint64 invoice = await(sales.addInvoice(InvoiceModel(
        {.invoiceRef = "INV/2/2026",
         .partnerID = partner,
         .invoiceDate = QDateTime::fromString("2026-03-01T10:00:00.000Z", Qt::ISODateWithMs),
         .invoiceLines = QList{billed(product, "A", "10.25"), billed(product, "B", "4.75")}})));
    const std::optional<InvoiceModel> read = await(sales.getInvoice(invoice));
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->partnerData());
    EXPECT_EQ(read->partnerData()->displayName(), "Sarl Amel");
    EXPECT_EQ(read->invoiceLines()->size(), 2);
    EXPECT_EQ(read->invoiceLines()->at(0).invoiceID(), invoice);
    // 10.25 + 4.75 = 15; no total was given when the invoice was added.
    EXPECT_EQ(read->totalAmount(), d("15"));
    // Both sides are compared in UTC, so the time zone of the machine plays no part.
    EXPECT_EQ(read->invoiceDate()->toUTC(),
              QDateTime::fromString("2026-03-01T10:00:00.000Z", Qt::ISODateWithMs));
}

TEST_F(InvoicesTest, TheInvoiceOfAnOrderIsItsFirstInvoiceThatIsNotCancelled) {
    const qint64 product = stocked("10");
    const qint64 order = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
    EXPECT_FALSE(await(sales.getInvoiceByOrderId(order)));
    const qint64 credit = invoiceRow(order, "confirmed", "creditNote", "AV/1/2026");
    // A credit note tied to the order does not count as its invoice, even when it is the only
    // document there.
    EXPECT_FALSE(await(sales.getInvoiceByOrderId(order)));
    const qint64 cancelled = invoiceRow(order, "canceled", "invoice", "INV/1/2026");
    // A cancelled invoice is still returned while the order has no other.
    EXPECT_EQ(await(sales.getInvoiceByOrderId(order))->id(), cancelled);
    // Stored after the cancelled invoice, yet it takes that one's place. The next draft, INV/3,
    // does not displace it: among invoices that are not cancelled the earliest stored wins.
    const qint64 live = invoiceRow(order, "draft", "invoice", "INV/2/2026");
    invoiceRow(order, "draft", "invoice", "INV/3/2026");
    const std::optional<InvoiceModel> found = await(sales.getInvoiceByOrderId(order));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), live);
    EXPECT_FALSE(found->partnerData());
    EXPECT_NE(found->id(), credit);
}

TEST_F(InvoicesTest, OrderLinesBecomeInvoiceLinesWithTheirDefaults) {
    // Unit and unit price are left out so that the conversion has to supply them: the unit becomes
    // `unit` and the price 0.
    const OrderLineModel bare({.id = 7,
                               .productId = 3,
                               .description = "Bare",
                               .quantity = d("4"),
                               .cancelledQuantity = d("1")});
    const InvoiceLineModel line = invoiceLineOf(bare);
    EXPECT_EQ(line.unitOfMesure(), UnitOfMesure::unit);
    EXPECT_EQ(line.unitPrice(), d("0"));
    // So 4 is carried over, not 4 - 1 = 3.
    EXPECT_EQ(line.quantity(), d("4"));  // cancelled quantities play no part
    EXPECT_EQ(line.orderLineID(), 7);
    EXPECT_EQ(line.productId(), 3);
}

TEST_F(InvoicesTest, StateWritesOnAMissingInvoiceFailWithTheirTexts) {
    // Nothing is stored yet, so id 9 is missing. An update that matches no row must be reported as
    // a failure, not pass as done.
    EXPECT_EQ(failureOf(sales.updateInvoiceStatus(9, InvoiceStatus::paid)),
              "Failed to update invoice status: Exception: invoice with ID 9 not found for status "
              "update.");
    EXPECT_EQ(failureOf(sales.confirmInvoice(InvoiceModel({.id = 9}))),
              "Failed to confirm invoice: Exception: invoice with ID 9 not found for "
              "confirmation.");
    const qint64 invoice = await(sales.addInvoice(InvoiceModel({.invoiceRef = "INV/1/2026"})));
    await(sales.updateInvoiceStatus(invoice, InvoiceStatus::partiallyPaid));
    EXPECT_EQ(await(sales.getInvoice(invoice))->invoiceStatus(), InvoiceStatus::partiallyPaid);
    // The invoice is partially paid at this point, so confirming it does not require a draft and
    // overwrites the state it finds.
    await(sales.confirmInvoice(*await(sales.getInvoice(invoice))));
    EXPECT_EQ(await(sales.getInvoice(invoice))->invoiceStatus(), InvoiceStatus::confirmed);
}

TEST_F(InvoicesTest, OnlyADraftIsDeletedLinesFirstAndTheOrderStays) {
    const qint64 product = stocked("10");
    const qint64 order = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
    const qint64 confirmed = await(
        sales.addInvoice(InvoiceModel({.invoiceRef = "INV/1/2026",
                                       .orderID = order,
                                       .invoiceStatus = InvoiceStatus::confirmed,
                                       .invoiceLines = QList{billed(product, "Kept", "5")}})));
    // This invoice stays stored for the rest of the test, and its one line serves as a control for
    // the line count further down.
    EXPECT_FALSE(await(sales.canDeleteInvoice(confirmed)));
    EXPECT_EQ(failureOf(sales.deleteInvoice(confirmed)),
              QStringLiteral("Can't delete invoice with ID: %1").arg(confirmed));
    // A missing invoice is refused with the same text as one that is not a draft, so the message
    // does not tell the two apart.
    EXPECT_EQ(failureOf(sales.deleteInvoice(confirmed + 100)),
              QStringLiteral("Can't delete invoice with ID: %1").arg(confirmed + 100));

    // No state is given, so the invoice is stored as a draft and may be deleted.
    const qint64 draft = await(sales.addInvoice(InvoiceModel(
        {.invoiceRef = "INV/2/2026",
         .orderID = order,
         .invoiceLines = QList{billed(product, "A", "5"), billed(product, "B", "6")}})));
    EXPECT_TRUE(await(sales.canDeleteInvoice(draft)));
    await(sales.deleteInvoice(draft));
    EXPECT_FALSE(await(sales.getInvoice(draft)));
    // Three lines were stored and the draft's two are gone. The one left belongs to the confirmed
    // invoice.
    EXPECT_EQ(count("\"Invoice_line\""), 1);
    // The invoice pointed at this order, and deleting it must not reach that far.
    EXPECT_TRUE(await(sales.getOrder(order)));
    // The order of the events is part of the check: both lines in storing order, then the invoice
    // with its id and reference.
    EXPECT_EQ(deliveredEvents(), QStringList({"invoice line A", "invoice line B",
                                              QStringLiteral("invoice %1 INV/2/2026").arg(draft)}));
}

TEST_F(InvoicesTest, AFailingLineInsertLeavesNoInvoice) {
    const qint64 product = stocked("10");
    // Only line inserts are refused, so the header is written first and has to be undone when its
    // line fails.
    breakWrites("Invoice_line", "INSERT");
    const QString failure = failureOf(sales.addInvoice(InvoiceModel(
        {.invoiceRef = "INV/1/2026", .invoiceLines = QList{billed(product, "A", "5")}})));
    EXPECT_TRUE(failure.startsWith("Failed to add invoice: ")) << failure.toStdString();
    EXPECT_EQ(count("\"Invoice\""), 0);  // the header went with its lines
}

}  // namespace
}  // namespace kordavel::test
