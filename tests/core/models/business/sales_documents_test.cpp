/*
 * Checks the rules that orders, quotes, invoices, tickets, deliveries and payments derive from
 * their own fields. Totals come from the lines a document holds, and a copy keeps whatever the
 * call doesn't name, so a copied invoice still yields the same total. Quote expiry is compared
 * with the real clock, and the invoice shares are rounded one by one.
 */
#include "core/models/business/delivery_model.h"
#include "core/models/business/invoice_model.h"
#include "core/models/business/invoice_repartition_model.h"
#include "core/models/business/order_model.h"
#include "core/models/business/payment_model.h"
#include "core/models/business/quote_model.h"
#include "core/models/business/ticket_model.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(SalesDocumentsTest, MarketplaceOrdersAreLocked) {
    // The origin has to match exactly: the capitalised spelling doesn't lock the order, and
    // neither does a missing origin.
    const std::pair<std::optional<QString>, bool> cases[] = {{QStringLiteral("tamsira"), true},
                                                             {std::nullopt, false},
                                                             {QStringLiteral("Tamsira"), false},
                                                             {QStringLiteral("pos"), false}};
    for (const auto& [origin, locked] : cases) {
        EXPECT_EQ(OrderModel({.origin = origin}).isLocked(), locked)
            << origin.value_or("none").toStdString();
    }
}

TEST(SalesDocumentsTest, QuotesExpireOnlyWhileOpen) {
    // The clock is read once and the dates lie a full day to either side, so the time the test
    // takes to run can't change a result.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime yesterday = now.addDays(-1);
    // No state is given, and the quote still counts as open.
    EXPECT_TRUE(QuoteModel({.validUntil = yesterday}).isExpired());
    EXPECT_FALSE(QuoteModel({.validUntil = now.addDays(1)}).isExpired());
    // An accepted or declined quote never turns expired, however old its date is.
    EXPECT_FALSE(
        QuoteModel({.validUntil = yesterday, .quoteState = QuoteStatus::accepted}).isExpired());
    EXPECT_FALSE(
        QuoteModel({.validUntil = yesterday, .quoteState = QuoteStatus::declined}).isExpired());
    // Without an end date a quote doesn't expire.
    EXPECT_FALSE(QuoteModel({}).isExpired());
}

TEST(SalesDocumentsTest, TotalsOfInvoicesAndTickets) {
    EXPECT_EQ(InvoiceModel({}).totalAmount(), Decimal(0));
    EXPECT_EQ(TicketModel({}).totalAmount(), Decimal(0));
    // No total is passed in; it is the sum of the lines, 10.5 + 0.25 = 10.75. An invoice without
    // lines totals 0.
    const InvoiceModel invoice({.invoiceRef = QStringLiteral("INV/1/2025"),
                                .invoiceLines = QList<InvoiceLineModel>{
                                    InvoiceLineModel({.totalAmount = Decimal::parse(u"10.5")}),
                                    InvoiceLineModel({.totalAmount = Decimal::parse(u"0.25")})}});
    EXPECT_EQ(invoice.totalAmount().toString(), QStringLiteral("10.75"));
    const auto paid = invoice.copyWith({.invoiceStatus = InvoiceStatus::paid});
    EXPECT_EQ(paid.invoiceStatus(), InvoiceStatus::paid);
    EXPECT_EQ(paid.invoiceRef(), QStringLiteral("INV/1/2025"));
    EXPECT_EQ(paid.totalAmount(), invoice.totalAmount());

    const TicketModel ticket({.ticketRef = QStringLiteral("TCK/1/2025"), .orderId = 3});
    // The copy supplies the id and the lines that the first ticket lacks. Its total then follows
    // from the new lines, while the order id comes from the source.
    const auto withLines = ticket.copyWith(
        {.id = 8, .ticketLines = QList<TicketLineModel>{TicketLineModel({.totalAmount = 4})}});
    EXPECT_EQ(withLines.totalAmount(), Decimal(4));
    EXPECT_EQ(withLines.id(), 8);
    EXPECT_EQ(withLines.orderId(), 3);
}

TEST(SalesDocumentsTest, CopiesCarryTheirIdentity) {
    const DeliveryModel delivery({.deliveryId = 5,
                                  .deliveryRef = QStringLiteral("DEL/1/2025"),
                                  .remoteId = QStringLiteral("77"),
                                  .orderId = 2,
                                  .weight = Decimal(3),
                                  .trackingRef = QStringLiteral("T1")});
    // Names two fields; the ids, weight and tracking reference have to come over from the source.
    const auto sent = delivery.copyWith({.state = DeliveryStatus::sent, .transportCost = 400});
    EXPECT_EQ(sent.deliveryId(), 5);
    EXPECT_EQ(sent.remoteId(), QStringLiteral("77"));
    EXPECT_EQ(sent.orderId(), 2);
    EXPECT_EQ(sent.weight(), Decimal(3));
    EXPECT_EQ(sent.trackingRef(), QStringLiteral("T1"));
    EXPECT_EQ(sent.state(), DeliveryStatus::sent);
    EXPECT_EQ(sent.transportCost(), Decimal(400));

    const DeliveryLineModel line(
        {.id = 1, .deliveryId = 5, .orderLineID = 9, .quantityToDeliver = 2});
    // Recording the delivered quantity doesn't reduce the quantity to deliver, so both read 2
    // afterwards.
    const auto done = line.copyWith({.delivredQuantity = 2, .state = DeliveryStatus::done});
    EXPECT_EQ(done.orderLineID(), 9);
    EXPECT_EQ(done.delivredQuantity(), Decimal(2));
    EXPECT_EQ(done.quantityToDeliver(), Decimal(2));

    const PaymentModel payment({.partnerID = 1, .invoiceID = 2, .amount = 50});
    // Here copyWith takes the new id directly, and the amount comes from the source.
    EXPECT_EQ(payment.copyWith(12).id(), 12);
    EXPECT_EQ(payment.copyWith(12).amount(), Decimal(50));
}

TEST(SalesDocumentsTest, RepartitionPercentages) {
    // Three counts, followed by the whole percentages expected for them.
    struct Case {
        int paid, unpaid, canceled, paidPct, unpaidPct, canceledPct;
    };
    // Each share is rounded on its own with halves going up, so the three needn't add up to 100.
    // One of eight is 12.5, shown as 13, and seven of eight is 87.5, shown as 88, which makes 101;
    // three equal shares make 99. With no invoices at all the shares are 0 instead of a division
    // by zero.
    const Case cases[] = {
        {2, 1, 0, 67, 33, 0}, {1, 1, 1, 33, 33, 33}, {0, 0, 0, 0, 0, 0}, {1, 7, 0, 13, 88, 0}};
    for (const auto& c : cases) {
        const InvoiceRepartitionModel r(c.paid, c.unpaid, c.canceled);
        EXPECT_EQ(r.paidPct(), c.paidPct);
        EXPECT_EQ(r.unpaidPct(), c.unpaidPct);
        EXPECT_EQ(r.canceledPct(), c.canceledPct);
    }
    EXPECT_EQ(InvoiceRepartitionModel(1, 2, 3), InvoiceRepartitionModel(1, 2, 3));
}

}  // namespace
}  // namespace kordavel
