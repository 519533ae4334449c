/*
 * Checks credit notes at two levels. The first tests call compute on hand-made origins, without a
 * database, and pin the amounts and refusals to the cent. The others run whole credits through the
 * fixture and read back the numbers, stored notes, journal entries, document states, stock and
 * deliveries. Both rest on the same rule: a credit takes a share of the lines and the discount,
 * removes the stamp duty that is no longer due, and refunds only what was paid beyond what stays
 * due.
 */
#include "core/errors/app_exception.h"
#include "tests/core/services/management/credit_note/credit_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

CreditableLine creditable(qint64 id, const char* sold, const char* total,
                          const char* credited = "0", const char* creditedAmount = "0") {
    return CreditableLine{.lineId = id,
                          .orderLineId = id,
                          .productId = id,
                          .description = QStringLiteral("Line %1").arg(id),
                          .sold = d(sold),
                          .credited = d(credited),
                          .totalAmount = d(total),
                          .creditedAmount = d(creditedAmount)};
}

// The total is the one after discount: lines of 50 and 150 with a discount of 10 make 190.
OrderModel figuresOrder(const char* total, const char* discount, bool noStamp = false) {
    return OrderModel({.id = 1,
                       .orderDate = QDateTime(QDate(2026, 3, 2), QTime(10, 0)),
                       .discount = d(discount),
                       .totalAmount = d(total),
                       .noStampDuty = noStamp});
}

class CreditFiguresTest : public ::testing::Test {
  protected:
    void SetUp() override { StampDuty::install(StampDutySettings::legacy()); }
};

// The amounts of a credit, to the cent: the line shares, the discount share, the stamp duty the
// credit removes and what goes back to the customer.
TEST_F(CreditFiguresTest, SharesStampDutyAndRefundFollowTheRules) {
    struct Case {
        const char* name;
        OrderModel order;
        QList<CreditableLine> lines;
        PaymentMode mode;
        // What the customer has paid so far, before earlier refunds are taken off.
        const char* paid;
        // No map at all means everything that is left; a map credits only the lines it names. An
        // empty map is therefore a request for nothing.
        std::optional<QHash<qint64, Decimal>> quantities;
        // The discount already given back by earlier credits. The last credit takes what remains:
        // 10 less 2.5 gives 7.5.
        const char* creditedDiscount;
        // Taken off the amount paid, so money is not returned twice: 1010 paid less 505 refunded
        // leaves 505 for the last credit.
        const char* refunded;
        // lines, discount, net, stamp, total, remaining due, refund
        QStringList figures;
        // True when no quantity is left on any line after this credit.
        bool complete;
    };
    const Case cases[] = {
        {"one of three units of 100",
         figuresOrder("100", "0"),
         {creditable(1, "3", "100")},
         PaymentMode::check,
         "0",
         QHash<qint64, Decimal>{{1, d("1")}},
         "0",
         "0",
         {"33.33", "0", "33.33", "0", "33.33", "66.67", "0"},
         false},
        {"the two units left after one of 33.33",
         figuresOrder("100", "0"),
         {creditable(1, "3", "100", "1", "33.33")},
         PaymentMode::check,
         "0",
         std::nullopt,
         "0",
         "0",
         {"66.67", "0", "66.67", "0", "66.67", "0", "0"},
         true},
        {"a partial credit carries its share of the discount",
         figuresOrder("190", "10"),
         {creditable(1, "1", "50"), creditable(2, "1", "150")},
         PaymentMode::check,
         "0",
         QHash<qint64, Decimal>{{1, d("1")}},
         "0",
         "0",
         {"50", "2.5", "47.5", "0", "47.5", "142.5", "0"},
         false},
        {"the last credit takes the rest of the discount",
         figuresOrder("190", "10"),
         {creditable(1, "1", "50", "1", "50"), creditable(2, "1", "150")},
         PaymentMode::check,
         "0",
         std::nullopt,
         "2.5",
         "0",
         {"150", "7.5", "142.5", "0", "142.5", "0", "0"},
         true},
        {"a cash sale drops the stamp duty of what it credits",
         figuresOrder("1000", "0"),
         {creditable(1, "2", "1000")},
         PaymentMode::cash,
         "0",
         QHash<qint64, Decimal>{{1, d("1")}},
         "0",
         "0",
         {"500", "0", "500", "5", "505", "505", "0"},
         false},
        {"a partly paid invoice refunds what was paid beyond what stays due",
         figuresOrder("1000", "0"),
         {creditable(1, "2", "1000")},
         PaymentMode::cash,
         "600",
         QHash<qint64, Decimal>{{1, d("1")}},
         "0",
         "0",
         {"500", "0", "500", "5", "505", "505", "95"},
         false},
        {"an invoice paid in full refunds the credit total",
         figuresOrder("1000", "0"),
         {creditable(1, "2", "1000")},
         PaymentMode::cash,
         "1010",
         QHash<qint64, Decimal>{{1, d("1")}},
         "0",
         "0",
         {"500", "0", "500", "5", "505", "505", "505"},
         false},
        {"an order without stamp duty",
         figuresOrder("1000", "0", true),
         {creditable(1, "2", "1000")},
         PaymentMode::cash,
         "1000",
         QHash<qint64, Decimal>{{1, d("1")}},
         "0",
         "0",
         {"500", "0", "500", "0", "500", "500", "500"},
         false},
        {"the last credit of a paid cash invoice, half refunded before",
         figuresOrder("1000", "0"),
         {creditable(1, "2", "1000", "1", "500")},
         PaymentMode::cash,
         "1010",
         std::nullopt,
         "0",
         "505",
         {"500", "0", "500", "5", "505", "0", "505"},
         true},
        {"negative and absent quantities are ignored",
         figuresOrder("30", "0"),
         {creditable(1, "1", "10"), creditable(2, "1", "10"), creditable(3, "1", "10")},
         PaymentMode::bank,
         "30",
         QHash<qint64, Decimal>{{1, d("-2")}, {2, d("1")}},
         "0",
         "0",
         {"10", "0", "10", "0", "10", "20", "10"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreditOrigin origin{.order = c.order,
                                  .lines = c.lines,
                                  .paymentMode = c.mode,
                                  .paid = d(c.paid),
                                  .creditedDiscountBefore = d(c.creditedDiscount),
                                  .refundedBefore = d(c.refunded)};
        const CreditFigures f =
            CreditNoteService::compute(origin, CreditRequest{.quantities = c.quantities});
        // Compared as text, which shows the exact decimal value and lets a failure print all seven
        // figures together.
        EXPECT_EQ((QStringList{f.lineTotal.toString(), f.discount.toString(), f.net.toString(),
                               f.stamp.toString(), f.total.toString(), f.remainingDue.toString(),
                               f.refund.toString()}),
                  c.figures);
        EXPECT_EQ(f.complete, c.complete);
    }
}

TEST_F(CreditFiguresTest, RefusesMoreThanIsLeftAndNothingToCredit) {
    struct Case {
        std::optional<QHash<qint64, Decimal>> quantities;
        QString failure;
    };
    const Case cases[] = {
        {QHash<qint64, Decimal>{{1, d("2.5")}}, "Line 1: 2 left to credit, not 2.5."},
        {QHash<qint64, Decimal>{{1, d("0")}, {2, d("0")}}, "Nothing to credit."},
        {QHash<qint64, Decimal>{{1, d("-1")}}, "Nothing to credit."},
        {QHash<qint64, Decimal>{}, "Nothing to credit."},
        // A line credited in full has nothing left for a second request.
        {QHash<qint64, Decimal>{{2, d("1")}}, "Line 2: 0 left to credit, not 1."},
    };
    const CreditOrigin origin{
        .order = figuresOrder("30", "0"),
        .lines = {creditable(1, "3", "30", "1", "10"), creditable(2, "1", "10", "1", "10")}};
    for (const Case& c : cases) {
        try {
            CreditNoteService::compute(origin, CreditRequest{.quantities = c.quantities});
            // Reached only when compute did not throw; the expected message tells which refusal is
            // absent.
            ADD_FAILURE() << c.failure.toStdString();
        } catch (const AppException& error) {
            EXPECT_EQ(error.message(), c.failure);
        }
    }
}

class CreditNoteTest : public CreditFixture {};

TEST_F(CreditNoteTest, NumbersFollowTheStoredCreditNotesOfTheYear) {
    const int y = year();
    // Inserts the bare row, so that references the service would not produce itself can be stored
    // too.
    const auto note = [this](const QString& ref, const char* kind = "creditNote") {
        await(db().insert(
            "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", \"Payment_term\", "
            "\"Payment_mode\", \"Invoice_state\", \"Kind\") VALUES (?, '0', 'immediat', 'cash', "
            "'confirmed', ?)",
            ref, QString::fromLatin1(kind)));
    };
    EXPECT_EQ(await(CreditNoteService::nextReference(y, db())), QStringLiteral("AV/1/%1").arg(y));
    // Only this note counts for the year, so the next number is 5. The others differ in one
    // respect each: last year, no number, an extra part, another prefix, and an ordinary invoice
    // instead of a credit note.
    note(QStringLiteral("AV/4/%1").arg(y));
    note(QStringLiteral("AV/9/%1").arg(y - 1));
    note(QStringLiteral("AV/x/%1").arg(y));
    note(QStringLiteral("AV/12/%1/2").arg(y));
    note(QStringLiteral("XX/20/%1").arg(y));
    note(QStringLiteral("AV/30/%1").arg(y), "invoice");
    EXPECT_EQ(await(CreditNoteService::nextReference(y, db())), QStringLiteral("AV/5/%1").arg(y));
    // Each year has its own sequence: 9 was stored for last year, so 10 follows there, while next
    // year still starts at 1.
    EXPECT_EQ(await(CreditNoteService::nextReference(y - 1, db())),
              QStringLiteral("AV/10/%1").arg(y - 1));
    EXPECT_EQ(await(CreditNoteService::nextReference(y + 1, db())),
              QStringLiteral("AV/1/%1").arg(y + 1));

    // A credit made in the new year takes number 1 of it.
    const OrderModel order = storeOrder({.mode = PaymentMode::check}, {{stocked("0"), "1", "10"}});
    // Half past midnight local time may still be the old year in UTC: at UTC+1 it is 23:30 on 31
    // December. The number must follow the local date.
    clock.set(QDateTime(QDate(y + 1, 1, 1), QTime(0, 30)).toUTC());
    const CreditNoteResult credit = await(credits.creditInvoice(storeInvoice(order)));
    EXPECT_EQ(credit.reference, QStringLiteral("AV/1/%1").arg(y + 1));
}

TEST_F(CreditNoteTest, CreditsAddUpToTheLineAndTheLastOneCancelsTheInvoiceAndTheOrder) {
    // The invoice needs a partner so that the test can see it carried over to the credit note.
    const qint64 partner =
        await(db().insert("INSERT INTO \"Partner\" (\"FirstName\") VALUES ('A')"));
    // Three units do not divide 100 evenly, and the discount of 10 is spread over 210. Both leave
    // rounding for the last credit to absorb, while the total to reach is 200.
    const OrderModel order = storeOrder({.discount = "10", .mode = PaymentMode::check},
                                        {{stocked("0"), "3", "100"}, {stocked("0"), "1", "110"}});
    const qint64 invoice = storeInvoice(order, InvoiceStatus::confirmed, partner);
    const qint64 first = invoiceLine(invoice, 0);

    const CreditNoteResult one = await(credits.creditInvoice(
        invoice, CreditRequest{.quantities = QHash<qint64, Decimal>{{first, d("1")}}}));
    EXPECT_EQ(one.reference, av(1));
    // The discount share is 10 x 33.33 / 210, rounded to 1.59.
    EXPECT_EQ(one.total.toString(), QStringLiteral("31.74"));  // 33.33 less 1.59 of discount
    EXPECT_EQ(invoiceState(invoice), QStringLiteral("confirmed"));

    // The amount credited is reported beside the quantity, since the last credit takes 100 - 33.33
    // and does not work its share out afresh.
    const QList<CreditableLine> left = await(credits.creditableLinesOfInvoice(invoice));
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].credited.toString(), QStringLiteral("1"));
    EXPECT_EQ(left[0].creditedAmount.toString(), QStringLiteral("33.33"));
    EXPECT_EQ(left[1].credited.toString(), QStringLiteral("0"));

    // Without quantities the credit takes all that is left: 66.67 + 110 less the remaining
    // discount of 8.41 gives 168.26.
    const CreditNoteResult rest =
        await(credits.creditInvoice(invoice, CreditRequest{.refundMode = PaymentMode::bank}));
    EXPECT_EQ(rest.reference, av(2));
    EXPECT_EQ(rest.total.toString(), QStringLiteral("168.26"));
    // The two credits together give back the order total without a cent lost or gained.
    EXPECT_EQ((one.total + rest.total).toString(), order.totalAmount().toString());
    // Nothing is left on any line, so both the invoice and its order are cancelled; after the
    // first credit the invoice was still confirmed.
    EXPECT_EQ(invoiceState(invoice), QStringLiteral("canceled"));
    EXPECT_EQ(orderState(*order.id()), QStringLiteral("canceled"));

    const QList<InvoiceModel> notes = await(credits.creditNotesOf(invoice, std::nullopt));
    ASSERT_EQ(notes.size(), 2);
    // Notes are listed oldest first, so index 1 is the last credit. It is read back through the
    // invoice service to check what was really stored.
    const InvoiceModel stored = *await(sales.getInvoice(*notes[1].id()));
    EXPECT_EQ(stored.kind(), InvoiceKind::creditNote);
    EXPECT_EQ(stored.originInvoiceID(), invoice);
    EXPECT_EQ(stored.originTicketID(), std::nullopt);
    EXPECT_EQ(stored.invoiceStatus(), InvoiceStatus::confirmed);
    EXPECT_EQ(stored.partnerID(), partner);
    EXPECT_EQ(stored.orderID(), order.id());
    EXPECT_EQ(stored.currencySymbol(), QStringLiteral("DA"));
    EXPECT_EQ(stored.discount()->toString(), QStringLiteral("8.41"));
    // The mode of the refund, not the check the order was paid by.
    EXPECT_EQ(stored.paymentMode(), PaymentMode::bank);
    QStringList lines;
    for (const InvoiceLineModel& line : *stored.invoiceLines())
        lines << line.quantity().toString() + " " + line.totalAmount().toString();
    EXPECT_EQ(lines, (QStringList{"2 66.67", "1 110"}));
    // With no origin given the answer is an empty list, not every credit note.
    EXPECT_TRUE(await(credits.creditNotesOf(std::nullopt, std::nullopt)).isEmpty());
}

// The reversed sale and the refund, under the real regime and the flat-rate one.
TEST_F(CreditNoteTest, PostsTheReversedSaleAndTheRefund) {
    struct Case {
        const char* name;
        TaxRegime regime;
        OrderType type;
        PaymentMode mode;
        // A taxed line has 100 before tax and 119 with it; an untaxed one has the same amount for
        // both.
        bool taxed;
        const char* total;
        const char* paid;
        PaymentMode refundMode;
        // The expected entries, journal first. "{ref}" stands for the number of the credit note,
        // known only once the credit is made. An empty refund list means that no refund entry may
        // exist.
        QStringList credit;
        QStringList refund;
    };
    // A sale is reversed by debiting 700 and crediting 411; a purchase by debiting 401 and
    // crediting 601. Under the real regime the tax has its own line, 100 + 19, while the flat-rate
    // one keeps 119 in a single amount. The unpaid cash sale shows the stamp duty on its own
    // account: 1000 + 10 = 1010. The refund mode picks the journal and account: cash gives ESP and
    // 53, a check BAQ and 511, the bank BAQ and 512. A purchase refund brings money in, so 512 is
    // debited.
    const Case cases[] = {
        {"a taxed sale",
         TaxRegime::real,
         OrderType::sell,
         PaymentMode::check,
         true,
         "119",
         "119",
         PaymentMode::cash,
         {"VTE {ref}", "D 700 100", "D 4457 19", "C 411 119"},
         {"ESP {ref}", "D 411 119", "C 53 119"}},
        {"a sale under the flat-rate regime",
         TaxRegime::ifu,
         OrderType::sell,
         PaymentMode::check,
         true,
         "119",
         "119",
         PaymentMode::check,
         {"VTE {ref}", "D 700 119", "C 411 119"},
         {"BAQ {ref}", "D 411 119", "C 511 119"}},
        {"a cash sale with its stamp duty, unpaid",
         TaxRegime::real,
         OrderType::sell,
         PaymentMode::cash,
         false,
         "1000",
         "0",
         PaymentMode::cash,
         {"VTE {ref}", "D 700 1000", "D 44575 10", "C 411 1010"},
         {}},
        {"a taxed purchase",
         TaxRegime::real,
         OrderType::buy,
         PaymentMode::bank,
         true,
         "119",
         "119",
         PaymentMode::bank,
         {"ACH {ref}", "D 401 119", "C 601 100", "C 4456 19"},
         {"BAQ {ref}", "D 512 119", "C 401 119"}},
        {"a purchase under the flat-rate regime",
         TaxRegime::ifu,
         OrderType::buy,
         PaymentMode::bank,
         true,
         "119",
         "119",
         PaymentMode::bank,
         {"ACH {ref}", "D 401 119", "C 601 119"},
         {"BAQ {ref}", "D 512 119", "C 401 119"}},
    };
    const qint64 vat = taxId("TVA_19");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the credit is made, since the regime decides how its entry is split.
        setRegime(c.regime);
        const OrderModel order = storeOrder({.type = c.type, .mode = c.mode},
                                            {{stocked("0"), "1", c.total, c.taxed ? "100" : c.total,
                                              c.taxed ? QList<qint64>{vat} : QList<qint64>{}}});
        const qint64 invoice = storeInvoice(order);
        // The unpaid case stores no payment, so nothing can go back and the refund entry must be
        // absent.
        if (QByteArray(c.paid) != "0") pay(invoice, c.paid);

        const CreditNoteResult credit =
            await(credits.creditInvoice(invoice, CreditRequest{.refundMode = c.refundMode}));

        // Takes the list by value, so the expected lines of the case stay as written. Only the
        // first line holds the reference, and an empty list has no first line to touch.
        const auto withRef = [&](QStringList lines) {
            if (!lines.isEmpty()) lines[0].replace("{ref}", credit.reference);
            return lines;
        };
        EXPECT_EQ(entry("CREDIT_NOTE", credit.creditNoteId), withRef(c.credit));
        EXPECT_EQ(entry("CREDIT_NOTE_REFUND", credit.creditNoteId), withRef(c.refund));
        EXPECT_EQ(invoiceState(invoice), QStringLiteral("canceled"));
    }
}

// What stays paid against what stays due gives the invoice its new state.
TEST_F(CreditNoteTest, APartialCreditMovesTheInvoiceByWhatStaysPaid) {
    struct Case {
        const char* paid;
        const char* refund;
        const char* state;
    };
    // Due at first is 1010; crediting one of two units takes 505 off and leaves 505. Nothing paid
    // makes the invoice confirmed again, and 300 is still less than 505, so it is partly paid.
    // From 600, 95 goes back and from 1010, 505 goes back; either way 505 stays paid, which covers
    // the rest.
    const Case cases[] = {
        {"0", "0", "confirmed"},
        {"300", "0", "partiallyPaid"},
        {"600", "95", "paid"},
        {"1010", "505", "paid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid);
        const OrderModel order = storeOrder({}, {{stocked("0"), "2", "1000"}});
        // All cases start from the same state, so "confirmed" and "paid" can come only from the
        // credit.
        const qint64 invoice = storeInvoice(order, InvoiceStatus::partiallyPaid);
        pay(invoice, c.paid);
        // A cancelled payment must not count. If it did, even the first case would seem to have
        // 999 paid and would refund 494.
        pay(invoice, "999", "canceled");
        const CreditNoteResult credit = await(credits.creditInvoice(
            invoice,
            CreditRequest{.quantities = QHash<qint64, Decimal>{{invoiceLine(invoice), d("1")}}}));
        EXPECT_EQ(credit.total.toString(), QStringLiteral("505"));
        EXPECT_EQ(credit.refund.toString(), QString::fromLatin1(c.refund));
        // A refund of zero posts no entry at all, not an entry with zero amounts.
        EXPECT_EQ(entry("CREDIT_NOTE_REFUND", credit.creditNoteId).isEmpty(),
                  QByteArray(c.refund) == "0");
        EXPECT_EQ(invoiceState(invoice), QString::fromLatin1(c.state));
        // One unit is still sold, so the order stays as it was.
        EXPECT_EQ(orderState(*order.id()), QStringLiteral("confirmed"));
    }
}

TEST_F(CreditNoteTest, ATicketCreditedInFullRefundsItsWholeAmountDue) {
    const qint64 goods = stocked("0");
    const OrderModel order = storeOrder({}, {{goods, "2", "1000"}});
    const qint64 ticket = storeTicket(order);

    const CreditNoteResult partial = await(credits.creditTicket(
        ticket, CreditRequest{.quantities = QHash<qint64, Decimal>{{ticketLine(ticket), d("1")}}}));
    // No payment is stored: a ticket counts as paid in full, here 1010 with stamp duty, so each
    // half gives back 505.
    EXPECT_EQ(partial.refund.toString(), QStringLiteral("505"));
    EXPECT_EQ(ticketState(ticket), QStringLiteral("confirmed"));

    const CreditNoteResult rest =
        await(credits.creditTicket(ticket, CreditRequest{.refundMode = PaymentMode::creditCard}));
    EXPECT_EQ(rest.refund.toString(), QStringLiteral("505"));
    EXPECT_EQ((partial.refund + rest.refund).toString(), QStringLiteral("1010"));
    // The credit card refund goes through BAQ and 512. The earlier credit named no mode and
    // followed the cash of the ticket, hence ESP and 53 below.
    EXPECT_EQ(entry("CREDIT_NOTE_REFUND", rest.creditNoteId),
              (QStringList{"BAQ " + rest.reference, "D 411 505", "C 512 505"}));
    EXPECT_EQ(entry("CREDIT_NOTE_REFUND", partial.creditNoteId),
              (QStringList{"ESP " + partial.reference, "D 411 505", "C 53 505"}));
    EXPECT_EQ(ticketState(ticket), QStringLiteral("canceled"));
    EXPECT_EQ(orderState(*order.id()), QStringLiteral("canceled"));
    // The two credits bring back one unit each, straight to available. The other two figures stay
    // null since no step wrote to them.
    EXPECT_EQ(figures(goods), StoredFigures("2", std::nullopt, std::nullopt));

    // The note points to the ticket and has no partner, as the ticket gives none.
    const InvoiceModel note = *await(sales.getInvoice(rest.creditNoteId));
    EXPECT_EQ(note.originTicketID(), ticket);
    EXPECT_EQ(note.partnerID(), std::nullopt);
    EXPECT_EQ(note.paymentTerm(), PaymentTerm::immediat);
    EXPECT_EQ(note.paymentMode(), PaymentMode::creditCard);
    EXPECT_EQ(await(credits.creditNotesOf(std::nullopt, ticket)).size(), 2);
}

// Without an order line, earlier credits are matched by product: such lines share them.
TEST_F(CreditNoteTest, LinesWithoutOrderLineShareTheirCreditsByProduct) {
    const qint64 goods = stocked("0");
    const qint64 other = stocked("0");
    const OrderModel order = storeOrder(
        {.mode = PaymentMode::check}, {{goods, "2", "20"}, {goods, "3", "30"}, {other, "1", "5"}});
    const qint64 ticket = storeTicket(order);
    // Removes the link through which credits are normally matched, which leaves the product as the
    // only way to find them.
    await(db().update("UPDATE \"Ticket_line\" SET \"Order_line_ID\" = NULL WHERE \"ticket_ID\" = ?",
                      ticket))
        .ignored();

    await(credits.creditTicket(
        ticket, CreditRequest{.quantities = QHash<qint64, Decimal>{{ticketLine(ticket), d("1")}}}));

    QStringList credited;
    for (const CreditableLine& line : await(credits.creditableLinesOfTicket(ticket)))
        credited << line.credited.toString() + " " + line.creditedAmount.toString();
    // One unit for 10 was credited on the first line, and both lines of the same product report it
    // in full; it is not split between them. The line of the other product reports nothing.
    EXPECT_EQ(credited, (QStringList{"1 10", "1 10", "0 0"}));
}

TEST_F(CreditNoteTest, RefusalsWriteNothing) {
    const OrderModel order = storeOrder({}, {{stocked("0"), "2", "20", nullptr, {}, "Chair"}});
    struct Case {
        const char* name;
        // Holds the call and not a running task, so that each credit starts inside the try block
        // of its own case.
        std::function<QCoro::Task<CreditNoteResult>()> credit;
        QString failure;
    };
    const qint64 draft = storeInvoice(order, InvoiceStatus::draft);
    const qint64 canceled = storeInvoice(order, InvoiceStatus::canceled);
    const qint64 confirmed = storeInvoice(order);
    // Stored as paid, so it passes the check on the state and is refused for its missing order.
    const qint64 orphan = await(db().insert(
        "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", \"Payment_term\", "
        "\"Payment_mode\", \"Invoice_state\", \"Kind\") VALUES ('INV/9/2026', '0', 'immediat', "
        "'cash', 'paid', 'invoice')"));
    // Confirmed and tied to the order, so that nothing but its kind can be the cause of the
    // refusal. It is also the one credit note counted after each case.
    const qint64 note = await(db().insert(
        "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Order_ID\", \"Discount\", \"Payment_term\", "
        "\"Payment_mode\", \"Invoice_state\", \"Kind\") VALUES ('AV/50/2000', ?, '0', "
        "'immediat', 'cash', 'confirmed', 'creditNote')",
        *order.id()));
    const qint64 cancelledTicket = storeTicket(order, TicketStatus::canceled);
    // Inserted directly because storeTicket always attaches an order.
    const qint64 orphanTicket = await(db().insert(
        "INSERT INTO \"Ticket\" (\"Ticket_ref\", \"Payment_mode\", \"Ticket_state\") VALUES "
        "('TCK/9/2026', 'cash', 'confirmed')"));
    // Each message belongs to one rule, and most documents are otherwise acceptable, so a check
    // that is dropped shows up as a wrong message or as a credit that goes through. The two
    // requests on the confirmed invoice go wrong in their quantities alone: 3 asked of 2 sold, and
    // 0.
    const Case cases[] = {
        {"a credit note", [&] { return credits.creditInvoice(note); },
         "A credit note cannot be credited."},
        {"a draft", [&] { return credits.creditInvoice(draft); },
         "Only a confirmed invoice can be credited."},
        {"a cancelled invoice", [&] { return credits.creditInvoice(canceled); },
         "Only a confirmed invoice can be credited."},
        {"an invoice without order", [&] { return credits.creditInvoice(orphan); },
         "The invoice has no order."},
        {"a missing invoice", [&] { return credits.creditInvoice(9999); },
         "Invoice with ID 9999 not found."},
        {"too much",
         [&] {
             return credits.creditInvoice(confirmed,
                                          CreditRequest{.quantities = QHash<qint64, Decimal>{
                                                            {invoiceLine(confirmed), d("3")}}});
         },
         "Chair: 2 left to credit, not 3."},
        {"zeros",
         [&] {
             return credits.creditInvoice(confirmed,
                                          CreditRequest{.quantities = QHash<qint64, Decimal>{
                                                            {invoiceLine(confirmed), d("0")}}});
         },
         "Nothing to credit."},
        {"a cancelled ticket", [&] { return credits.creditTicket(cancelledTicket); },
         "This ticket is already cancelled."},
        {"a ticket without order", [&] { return credits.creditTicket(orphanTicket); },
         "The ticket has no order."},
        {"a missing ticket", [&] { return credits.creditTicket(9999); },
         "Ticket with ID 9999 not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            await(c.credit());
            ADD_FAILURE() << "credited";
        } catch (const AppException& error) {
            EXPECT_EQ(error.message(), c.failure);
        }
        // Just the note inserted above; a refused credit must not leave a second one behind.
        EXPECT_EQ(creditNoteCount(), 1);
        // Storing invoices and tickets posts no entries, so any entry here would come from a
        // refused credit.
        EXPECT_EQ(count("\"AccountMove\""), 0);
    }
}

// A step that fails half-way leaves nothing of the credit, and its number is still free.
TEST_F(CreditNoteTest, AFailedStepRollsTheWholeCreditBack) {
    struct Case {
        const char* table;
        const char* when;
    };
    // The tables are hit at different steps of a complete credit, so each case has other writes to
    // undo.
    const Case cases[] = {
        {"Delivery", "INSERT"},         // the return delivery
        {"AccountMoveLine", "INSERT"},  // the entries
        {"Invoice", "UPDATE"},          // the origin's new state
        {"Order", "UPDATE"},            // the order cancelled by the complete credit
    };
    // The 4 held units are the part of the 10 not yet delivered; the other 6 are delivered below.
    const qint64 goods = variant(catalogue(), {"0", "4", "0"});
    const OrderModel order = storeOrder({}, {{goods, "10", "1000"}});
    const qint64 line = *order.orderLines()->first().id();
    delivery(*order.id(), line, "6", DeliveryStatus::done);
    const qint64 invoice = storeInvoice(order, InvoiceStatus::paid);
    // The full amount due, 1000 plus 10 of stamp duty, so that the credit also has a refund to
    // post.
    pay(invoice, "1010");
    // All cases reuse the same order and invoice, so each one relies on the previous failure
    // having left nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        breakWrites(QString::fromLatin1(c.table), c.when);
        EXPECT_THROW(await(credits.creditInvoice(invoice)), std::exception);
        // The trigger has to go before the next case; otherwise that case could fail on this table
        // and not on its own.
        await(db().execute(QStringLiteral("DROP TRIGGER break_%1").arg(c.table)));

        EXPECT_EQ(creditNoteCount(), 0);
        // The one line of the origin invoice; lines of the credit note would add to it.
        EXPECT_EQ(count("\"Invoice_line\""), 1);
        EXPECT_EQ(count("\"AccountMove\""), 0);
        EXPECT_EQ(count("\"AccountMoveLine\""), 0);
        EXPECT_EQ(figures(goods), StoredFigures("0", "4", "0"));
        // The cancelled quantity is null again, as before the attempt, which reads as an empty
        // string.
        EXPECT_EQ(cancelledOf(line), QString());
        EXPECT_EQ(deliveriesOf(*order.id()), QStringList{" outgoing done: 6 done"});
        EXPECT_EQ(invoiceState(invoice), QStringLiteral("paid"));
        EXPECT_EQ(orderState(*order.id()), QStringLiteral("confirmed"));
    }

    // With no trigger left the same credit succeeds, and it still gets number 1: the failed
    // attempts used none up.
    const CreditNoteResult credit = await(credits.creditInvoice(invoice));
    EXPECT_EQ(credit.reference, av(1));
    EXPECT_EQ(credit.refund.toString(), QStringLiteral("1010"));
    // The 4 held units become available, and the 6 delivered ones are expected through the pending
    // return delivery.
    EXPECT_EQ(figures(goods), StoredFigures("4", "0", "6"));
    EXPECT_EQ(
        deliveriesOf(*order.id()),
        (QStringList{" outgoing done: 6 done", "RET-" + av(1) + " incoming pending: 6 pending"}));
}

}  // namespace
