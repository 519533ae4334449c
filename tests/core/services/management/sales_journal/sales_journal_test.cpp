/*
 * Checks how the sales journal folds orders, tickets, invoices and credit notes into one list of
 * sales. Each test writes its rows straight into the tables through the shared row helper, loads
 * the journal from the same database, and compares the entries by reference or by their order in
 * the list. The first test fixes which document stands for a sale and how its status, amount and
 * references come about. The others cover date bounds and search, delivery progress, and the lines
 * of a single ticket. References have to stay unique within a test, as entries are looked up by
 * them.
 */
#include "core/services/management/sales_journal/sales_journal.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/product/product_stock_impl.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"
#include "tests/support/sales_rows.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;
using Rows = kordavel::test::SalesRows;

namespace {

// The year is fixed to 2026 to match the dates written in the rows; the hour defaults to noon, so
// bounds at midnight must pass 0.
QDateTime utc(int month, int day, int hour = 12, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

class SalesJournalTest : public kordavel::test::DatabaseFixture {
  protected:
    // Called without arguments it sets no bounds and leaves the options at their defaults, under
    // which cancelled sales are left out.
    QList<SaleEntry> load(std::optional<QDateTime> from = {}, std::optional<QDateTime> to = {},
                          SalesJournal::Options options = {}) {
        return await(SalesJournal::load(db(), std::move(from), std::move(to), options));
    }
    // The pointer leads into the list passed in and is valid only as long as that list lives. The
    // first match wins, and an unknown reference gives nullptr, so check it before use.
    static const SaleEntry* byReference(const QList<SaleEntry>& entries, const QString& ref) {
        for (const SaleEntry& entry : entries)
            if (entry.reference == ref) return &entry;
        return nullptr;
    }
    // Keeps the order of the entries, so comparing the result with a fixed list also tests the
    // sorting.
    static QStringList referencesOf(const QList<SaleEntry>& entries) {
        QStringList refs;
        for (const SaleEntry& entry : entries) refs.append(entry.reference);
        return refs;
    }

    // Writes through the fixture's own database, the one load() reads. The base class is
    // constructed before this member, so db() can be called here.
    Rows rows{db()};
};

TEST_F(SalesJournalTest, EachSaleIsListedOnceWithItsStatusAmountAndDocuments) {
    const qint64 product = rows.product();
    const qint64 cevital = rows.partner(QString("Cevital"), QString("x"), QString("y"));
    // The first value is empty and the second starts with blanks, yet the entry must show plain
    // "Amine". Cevital, whose first value is filled, shows that one and not "x" or "y".
    const qint64 person = rows.partner(QString(""), QString("  Amine"), std::nullopt);

    // A counter ticket: its order has neither customer nor invoice.
    const qint64 counter = rows.order({.ref = QString("CMD/1"),
                                       .state = "blocked",
                                       .date = "2026-03-01T09:00:00.000Z",
                                       .total = QString("999")});
    const qint64 counterTicket = rows.ticket({.order = counter,
                                              .ref = QString("TCK/1"),
                                              .date = QString("2026-03-01T09:05:00.000Z"),
                                              .mode = "creditCard"});
    // The lines add up to 30 + 20.5 = 50.5. The order's total of 999 differs on purpose, to prove
    // that the lines decide the amount when there are some.
    rows.ticketLine(counterTicket, product, "30");
    rows.ticketLine(counterTicket, product, "20.5");
    // A counter ticket without lines takes its order's total, and its order's date.
    const qint64 bare = rows.order({.ref = QString("CMD/2"),
                                    .state = "blocked",
                                    .date = "2026-03-02T09:00:00.000Z",
                                    .total = QString("80")});
    // With neither date nor lines of its own, this ticket must show 80 and 2 March 09:00, both
    // taken from the order.
    rows.ticket({.order = bare, .ref = QString("TCK/2")});
    // A ticket without order, lines or reference.
    const qint64 orphan = rows.ticket({.date = QString("2026-03-03T09:00:00.000Z")});
    // A till sale to a known customer: the order is listed with its ticket (the last one).
    const qint64 known = rows.order({.ref = QString("CMD/3"),
                                     .state = "blocked",
                                     .partner = cevital,
                                     .date = "2026-03-04T09:00:00.000Z",
                                     .total = QString("120")});
    // Neither ticket of this order may appear as an entry of its own; the sale is listed once, as
    // CMD/3.
    rows.ticket({.order = known, .ref = QString("TCK/3a")});
    const qint64 lastTicket = rows.ticket({.order = known, .ref = QString("TCK/3b")});
    // Invoiced orders.
    const qint64 halfPaid = rows.order(
        {.ref = QString("CMD/4"), .date = "2026-03-05T09:00:00.000Z", .total = QString("100")});
    rows.invoice({.order = halfPaid, .ref = QString("INV/1"), .state = "paid"});
    // A cancelled invoice counts for nothing: INV/X is missing from the expected references and
    // does not affect the status.
    rows.invoice({.order = halfPaid, .ref = QString("INV/X"), .state = "canceled"});
    // One invoice paid and one merely confirmed make the order partially paid as a whole.
    rows.invoice({.order = halfPaid, .ref = QString("INV/2"), .state = "confirmed"});
    const qint64 paid = rows.order(
        {.ref = QString("CMD/5"), .date = "2026-03-06T09:00:00.000Z", .total = QString("100")});
    // Both invoices are paid, and only then is the whole order reported as paid.
    rows.invoice({.order = paid, .ref = QString("INV/3"), .state = "paid"});
    rows.invoice({.order = paid, .ref = QString("INV/4"), .state = "paid"});
    const qint64 invoiced = rows.order(
        {.ref = QString("CMD/6"), .date = "2026-03-07T09:00:00.000Z", .total = QString("10")});
    // The empty reference is treated like a missing one: the entry lists this invoice as "#"
    // followed by its id.
    const qint64 unnamedInvoice = rows.invoice({.order = invoiced, .ref = QString("")});
    const qint64 partly = rows.order(
        {.ref = QString("CMD/7"), .date = "2026-03-08T09:00:00.000Z", .total = QString("10")});
    // A single partly paid invoice leads to the same status as the mix of paid and unpaid ones on
    // CMD/4.
    rows.invoice({.order = partly, .ref = QString("INV/6"), .state = "partiallyPaid"});
    // Paid, then credited for 30 (lines 35 less a discount of 5).
    const qint64 credited = rows.order(
        {.ref = QString("CMD/8"), .date = "2026-03-09T09:00:00.000Z", .total = QString("100")});
    rows.invoice({.order = credited, .ref = QString("INV/7"), .state = "paid"});
    const qint64 note = rows.invoice({.order = credited,
                                      .ref = QString("AV/1"),
                                      .state = "confirmed",
                                      .kind = "creditNote",
                                      .discount = "5"});
    // The credit is 20 + 15 - 5 = 30, so the entry shows 100 - 30 = 70, and AV/1 is listed after
    // the invoice.
    rows.invoiceLine(note, product, "20");
    rows.invoiceLine(note, product, "15");
    // A draft order of a person.
    rows.order({.ref = std::nullopt,
                .state = "draft",
                .partner = person,
                .date = "2026-03-10T09:00:00.000Z",
                .total = std::nullopt});
    // A counter ticket credited through its order.
    const qint64 creditedCounter = rows.order({.ref = QString("CMD/10"),
                                               .state = "blocked",
                                               .date = "2026-03-11T09:00:00.000Z",
                                               .total = QString("60")});
    // The credit note below hangs on the order, not on this ticket, yet the ticket's entry must
    // carry it: 60 - 25 = 35, with AV/2 among its references. A credit note alone does not turn
    // the sale into an order entry.
    const qint64 creditedTicket = rows.ticket({.order = creditedCounter, .ref = QString("TCK/10")});
    rows.ticketLine(creditedTicket, product, "60");
    const qint64 ticketNote =
        rows.invoice({.order = creditedCounter, .ref = QString("AV/2"), .kind = "creditNote"});
    rows.invoiceLine(ticketNote, product, "25");
    // A purchase is no sale; a ticket on it counts as a ticket without order.
    const qint64 purchase = rows.order({.ref = QString("BUY/1"),
                                        .type = "buy",
                                        .date = "2026-03-12T09:00:00.000Z",
                                        .total = QString("70")});
    // The purchase lends the ticket nothing: the amount is 0 rather than 70, and the entry has no
    // order id.
    rows.ticket({.order = purchase, .ref = QString("TCK/12"), .date = "2026-03-12T10:00:00.000Z"});
    // An order whose only invoice is cancelled still sells at the counter.
    const qint64 voided = rows.order({.ref = QString("CMD/13"),
                                      .state = "blocked",
                                      .date = "2026-03-13T09:00:00.000Z",
                                      .total = QString("5")});
    // As the cancelled invoice is passed over, the sale is listed under TCK/13, with the order's
    // total of 5 and without INV/V.
    rows.invoice({.order = voided, .ref = QString("INV/V"), .state = "canceled"});
    rows.ticket({.order = voided, .ref = QString("TCK/13")});
    // Cancelled sales.
    const qint64 cancelledOrder = rows.order({.ref = QString("CMD/14"),
                                              .state = "canceled",
                                              .partner = cevital,
                                              .date = "2026-03-14T09:00:00.000Z",
                                              .total = QString("40")});
    // Cancellation outranks the credit in the status. The note has no lines, so the amount stays
    // at 40, but it is still listed as a reference.
    rows.invoice({.order = cancelledOrder, .ref = QString("AV/3"), .kind = "creditNote"});
    const qint64 cancelledTicket = rows.ticket({.ref = QString("TCK/15"),
                                                .date = QString("2026-03-15T09:00:00.000Z"),
                                                .state = "canceled"});
    // A cancelled ticket keeps the amount of its lines, so 33 is expected and not 0.
    rows.ticketLine(cancelledTicket, product, "33");

    // One expected entry. The references are compared in order, and an optional left empty means
    // that the entry must have no value there.
    struct Expected {
        QString ref;
        SaleKind kind;
        SaleStatus status;
        const char* amount;
        QStringList refs;
        std::optional<QString> ticketRef;
        std::optional<QString> partnerName;
    };
    // The draft is the next order written after the credited one, so its id is taken to be one
    // higher. Adding another order between the two would break this.
    const QString draftRef = QStringLiteral("#%1").arg(credited + 1);
    const QList<Expected> expected = {
        {"TCK/1", SaleKind::ticket, SaleStatus::cashed, "50.5", {}, {}, {}},
        {"TCK/2", SaleKind::ticket, SaleStatus::cashed, "80", {}, {}, {}},
        {QStringLiteral("#%1").arg(orphan), SaleKind::ticket, SaleStatus::cashed, "0", {}, {}, {}},
        {"CMD/3",
         SaleKind::order,
         SaleStatus::order,
         "120",
         {},
         QString("TCK/3b"),
         QString("Cevital")},
        {"CMD/4",
         SaleKind::order,
         SaleStatus::invoicedPartiallyPaid,
         "100",
         {"INV/1", "INV/2"},
         {},
         {}},
        {"CMD/5", SaleKind::order, SaleStatus::invoicedPaid, "100", {"INV/3", "INV/4"}, {}, {}},
        {"CMD/6",
         SaleKind::order,
         SaleStatus::invoiced,
         "10",
         {QStringLiteral("#%1").arg(unnamedInvoice)},
         {},
         {}},
        {"CMD/7", SaleKind::order, SaleStatus::invoicedPartiallyPaid, "10", {"INV/6"}, {}, {}},
        {"CMD/8", SaleKind::order, SaleStatus::partiallyCredited, "70", {"INV/7", "AV/1"}, {}, {}},
        {draftRef, SaleKind::order, SaleStatus::order, "0", {}, {}, QString("Amine")},
        {"TCK/10", SaleKind::ticket, SaleStatus::partiallyCredited, "35", {"AV/2"}, {}, {}},
        {"TCK/12", SaleKind::ticket, SaleStatus::cashed, "0", {}, {}, {}},
        {"TCK/13", SaleKind::ticket, SaleStatus::cashed, "5", {}, {}, {}},
        {"CMD/14", SaleKind::order, SaleStatus::cancelled, "40", {"AV/3"}, {}, QString("Cevital")},
        {"TCK/15", SaleKind::ticket, SaleStatus::cancelled, "33", {}, {}, {}},
    };
    // Cancelled sales have to be asked for; without this option the last two expected entries
    // would be missing.
    const QList<SaleEntry> all = load({}, {}, {.includeCancelled = true});
    // With equal sizes and every expected reference found below, no ticket or order can be listed
    // twice or in excess. The message prints the references to show which one is off.
    ASSERT_EQ(all.size(), expected.size()) << referencesOf(all).join(", ").toStdString();
    for (const Expected& e : expected) {
        const SaleEntry* entry = byReference(all, e.ref);
        // Ends the test on a missing entry, since the lines below, and the lookups after the loop,
        // use the pointer without checking it again.
        ASSERT_NE(entry, nullptr) << e.ref.toStdString();
        EXPECT_EQ(entry->kind, e.kind) << e.ref.toStdString();
        EXPECT_EQ(entry->status, e.status) << e.ref.toStdString();
        EXPECT_EQ(entry->amount, d(e.amount)) << e.ref.toStdString();
        EXPECT_EQ(entry->refs, e.refs) << e.ref.toStdString();
        EXPECT_EQ(entry->ticketRef, e.ticketRef) << e.ref.toStdString();
        EXPECT_EQ(entry->partnerName, e.partnerName) << e.ref.toStdString();
    }

    const SaleEntry* counterEntry = byReference(all, "TCK/1");
    EXPECT_EQ(counterEntry->orderId, counter);
    EXPECT_EQ(counterEntry->ticketId, counterTicket);
    EXPECT_EQ(counterEntry->paymentMode, PaymentMode::creditCard);
    // A ticket entry keeps the id of its order but not the order's state, although that order is
    // blocked.
    EXPECT_EQ(counterEntry->orderState, std::nullopt);
    EXPECT_EQ(byReference(all, "TCK/2")->date, utc(3, 2, 9));
    EXPECT_EQ(byReference(all, "TCK/12")->orderId, std::nullopt);
    const SaleEntry* knownEntry = byReference(all, "CMD/3");
    // Of the two tickets on the order the one written last is kept, in line with the reference
    // TCK/3b.
    EXPECT_EQ(knownEntry->ticketId, lastTicket);
    EXPECT_EQ(knownEntry->partnerId, cevital);
    EXPECT_EQ(knownEntry->orderState, OrderStatus::blocked);
    EXPECT_TRUE(byReference(all, "CMD/14")->cancelled);

    // Newest first by instant.
    EXPECT_EQ(all.first().reference, QStringLiteral("TCK/15"));
    // The oldest sale is the ticket of 1 March, 09:05, which was also the first one written.
    EXPECT_EQ(all.last().reference, QStringLiteral("TCK/1"));

    // The same rows with default options: the cancelled order and the cancelled ticket drop out,
    // leaving 15 - 2 = 13 entries.
    const QStringList visible = referencesOf(load());
    EXPECT_FALSE(visible.contains("CMD/14"));
    EXPECT_FALSE(visible.contains("TCK/15"));
    EXPECT_EQ(visible.size(), expected.size() - 2);
}

TEST_F(SalesJournalTest, BoundsKindAndSearchFilterTogether) {
    const qint64 customer = rows.partner(QString("Sonatrach"));
    // 23:30 UTC on 28 February, written in the +01:00 form: 00:30 on 1 March there.
    const qint64 lateOrder = rows.order({.ref = QString("CMD/20"),
                                         .partner = customer,
                                         .date = "2026-03-01T00:30:00.000 +01:00",
                                         .total = QString("10")});
    // Gives the search a reference that belongs to the invoice, while the entry it must find is
    // listed as CMD/20.
    rows.invoice({.order = lateOrder, .ref = QString("FAC/2026/77")});
    // Falls exactly on the lower bound, which is part of the range.
    rows.order({.ref = QString("CMD/21"),
                .partner = customer,
                .date = "2026-03-01T00:00:00.000Z",
                .total = QString("10")});
    // The last millisecond before the upper bound, so still inside.
    rows.order({.ref = QString("CMD/22"),
                .partner = customer,
                .date = "2026-03-31T23:59:59.999Z",
                .total = QString("10")});
    // Falls exactly on the upper bound, which is already outside the range.
    rows.order({.ref = QString("CMD/23"),
                .partner = customer,
                .date = "2026-04-01T00:00:00.000Z",
                .total = QString("10")});
    rows.order({.ref = QString("CMD/24"), .partner = customer, .total = QString("10")});  // undated
    const qint64 counter = rows.order(
        {.ref = QString("CMD/25"), .state = "blocked", .date = "2026-03-10T10:00:00.000Z"});
    // The ticket has no date and its order no customer: it is placed by the order's date of 10
    // March, and a search for the customer's name must not find it.
    rows.ticket({.order = counter, .ref = QString("TCK/25")});

    // Together the bounds span March in UTC, from its first instant up to but not including the
    // first instant of April.
    const QDateTime from = utc(3, 1, 0);
    const QDateTime to = utc(4, 1, 0);
    struct Case {
        const char* name;
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
        SalesJournal::Options options;
        QStringList expected;
    };
    // CMD/20 is written as 1 March but its instant is 28 February 23:30 UTC, so it falls before
    // "from"; comparing the date texts would put it in March. CMD/24 has no date and shows up only
    // when neither bound is set. Search and bounds apply together: "SONATRACH" fits all the
    // customer's orders, but only the two in March are expected.
    const QList<Case> cases = {
        {"no bound: undated last",
         {},
         {},
         {},
         {"CMD/23", "CMD/22", "TCK/25", "CMD/21", "CMD/20", "CMD/24"}},
        {"from inclusive, to exclusive", from, to, {}, {"CMD/22", "TCK/25", "CMD/21"}},
        {"only from", from, {}, {}, {"CMD/23", "CMD/22", "TCK/25", "CMD/21"}},
        {"only to", {}, from, {}, {"CMD/20"}},
        {"tickets", from, to, {.kind = SaleKind::ticket}, {"TCK/25"}},
        {"orders", from, to, {.kind = SaleKind::order}, {"CMD/22", "CMD/21"}},
        {"invoice reference in other case with blanks",
         {},
         {},
         {.search = QString("  fac/2026/77 ")},
         {"CMD/20"}},
        {"customer name", from, to, {.search = QString("SONATRACH")}, {"CMD/22", "CMD/21"}},
        {"blank search is no search",
         from,
         to,
         {.search = QString("   ")},
         {"CMD/22", "TCK/25", "CMD/21"}},
        {"nothing matches", {}, {}, {.search = QString("zzz")}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(referencesOf(load(c.from, c.to, c.options)), c.expected) << c.name;
}

TEST_F(SalesJournalTest, OrderEntriesCarryTheirDeliveryProgressWhenAsked) {
    const qint64 customer = rows.partner(QString("C"));
    // Has a customer and no ticket, so it is listed as an order and can carry a progress.
    rows.order({.ref = QString("CMD/30"),
                .state = "draft",
                .partner = customer,
                .date = "2026-03-01T10:00:00.000Z"});
    const qint64 counter = rows.order(
        {.ref = QString("CMD/31"), .state = "blocked", .date = "2026-03-02T10:00:00.000Z"});
    rows.ticket({.order = counter, .ref = QString("TCK/31")});

    // The stock service is built first because the progress service takes it. The journal gets
    // only a pointer to the latter, so it has to live until load() has returned.
    ProductStockImpl stock(service);
    OrderProgressService progress(service, stock);
    const QList<SaleEntry> entries = load({}, {}, {.progress = &progress});
    // Stops here unless both entries came back, before the lookups below follow their pointers.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(byReference(entries, "CMD/30")->progress, OrderProgress::draft);
    // A sale listed as a ticket has no progress, even when the progress service is given.
    EXPECT_EQ(byReference(entries, "TCK/31")->progress, std::nullopt);
    // Without the progress service the field stays empty. The list is a temporary that lasts to
    // the end of the full expression, long enough for the pointer into it.
    EXPECT_EQ(byReference(load(), "CMD/30")->progress, std::nullopt);
}

TEST_F(SalesJournalTest, TicketLinesComeInTableOrder) {
    const qint64 product = rows.product();
    const qint64 ticket = rows.ticket({.ref = QString("TCK/40")});
    const qint64 other = rows.ticket({.ref = QString("TCK/41")});
    const qint64 first = rows.ticketLine(ticket, product, "3");
    // A line of another ticket is written between the two, so the result is right only if lines
    // are picked by ticket and not just by their position in the table.
    rows.ticketLine(other, product, "4");
    const qint64 second = rows.ticketLine(ticket, product, "5");
    const QList<TicketLineData> lines = await(SalesJournal::ticketLines(db(), ticket));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).id, first);
    EXPECT_EQ(lines.at(1).id, second);
    // A ticket id without lines gives an empty list, not an error.
    EXPECT_TRUE(await(SalesJournal::ticketLines(db(), 999)).isEmpty());
}

}  // namespace
