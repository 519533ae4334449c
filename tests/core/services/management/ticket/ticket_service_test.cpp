/*
 * Stores, reads back and lists tickets through the ticket service against a database that enforces
 * foreign keys. Tests put the order, product and order line rows they need in place with plain
 * SQL, call the service, then compare the models it returns. Where NULL and empty text must be
 * told apart, they read the raw columns of the Ticket table instead. The service calls are
 * asynchronous; await turns each into a plain result or an exception, so a failure surfaces at the
 * call that caused it. Parent rows come first, and the tests count on a Ticket table that starts
 * empty.
 */
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/ticket/ticket_service_impl.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

#include <functional>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

class TicketServiceTest : public kordavel::test::DatabaseFixture {
  protected:
    // Inserts a new row on each call, with the same reference every time, so only the returned ID
    // tells two orders apart. The first test uses this to get a second order that has no ticket.
    qint64 storedOrder() {
        return await(db().insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\", \"OrderType\") VALUES "
            "('CMD/1/2026', 'blocked', 'sell')"));
    }
    qint64 product() {
        return await(db().insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\") VALUES ('P', "
            "'1', '2')"));
    }
    // Takes the IDs returned by storedOrder and product, so those two run first. The amounts are
    // zero because the tests use nothing of this row but its ID.
    qint64 orderLine(qint64 orderId, qint64 productId) {
        return await(db().insert(
            "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
            "\"Quantity\", \"Discount\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES "
            "(?, ?, 'L', '1', '0', '0', '0', '0')",
            orderId, productId));
    }
    // Builds the model in memory; nothing is stored until it goes to addTicket. The lines are
    // taken by value and moved in, so a caller can hand over a temporary list. Without lines the
    // ticket is a header alone.
    static TicketModel ticket(qint64 orderId, const QString& ref, const QDateTime& date,
                              PaymentMode mode = PaymentMode::cash,
                              QList<TicketLineModel> lines = {}) {
        return TicketModel({.ticketRef = ref,
                            .orderId = orderId,
                            .ticketDate = date,
                            .currencySymbol = QStringLiteral("DA"),
                            .paymentMode = mode,
                            .ticketLines = std::move(lines)});
    }
    // Turns an exception into its text so that the message can be compared. A call that does not
    // throw gives an empty string, which no expected message equals, so a failure that did not
    // happen still fails the test. Exceptions not derived from std::exception pass through.
    static QString failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }
    // Reads one raw column, past the conversions of the model. The column name is put into the
    // text because SQL cannot bind an identifier; the ID is bound. NULL gives nullopt and an empty
    // text gives an empty QString. A missing row gives nullopt as well, so the ID must be one that
    // exists.
    std::optional<QString> stored(const char* column, qint64 id) {
        const SqlRows rows =
            await(db().select(QStringLiteral("SELECT \"%1\" AS v FROM \"Ticket\" WHERE \"ID\" = ?")
                                  .arg(QString::fromLatin1(column)),
                              id));
        if (rows.isEmpty() || rows.first().value("v").isNull()) return std::nullopt;
        return rows.first().value("v").toString();
    }

    // Must stay above tickets, which is built from it: members are initialised in the order of
    // their declaration.
    BusServiceImpl bus;
    TicketServiceImpl tickets{bus, service};
};

// The first line fills in its optional fields and the second leaves out discount, taxes and order
// line, so both forms make the round trip. The amounts agree with each other: 2 x 120.50 less 10 %
// is 216.9, and 0.5 x 40 is 20.
TEST_F(TicketServiceTest, StoresATicketWithItsLinesAndReadsItBackByIdAndByOrder) {
    const qint64 order = storedOrder();
    const qint64 p = product();
    const qint64 line = orderLine(order, p);
    // A fixed UTC time, so the comparison after reading does not depend on the time zone of the
    // machine.
    const QDateTime when(QDate(2026, 2, 3), QTime(14, 5), Qt::UTC);
    const qint64 id = await(
        tickets.addTicket(ticket(order, QStringLiteral("TCK/3/2026"), when, PaymentMode::creditCard,
                                 {TicketLineModel({.productId = p,
                                                   .description = QStringLiteral("Café"),
                                                   .quantity = d("2"),
                                                   .discount = d("10"),
                                                   .unitOfMesure = UnitOfMesure::unit,
                                                   .unitPrice = d("120.50"),
                                                   .taxIds = QList<qint64>{4, 5},
                                                   .totalAmount = d("216.9"),
                                                   .orderLineID = line}),
                                  TicketLineModel({.productId = p,
                                                   .description = QStringLiteral("Eau"),
                                                   .quantity = d("0.5"),
                                                   .unitOfMesure = UnitOfMesure::litre,
                                                   .unitPrice = d("40"),
                                                   .totalAmount = d("20")})})));

    // Both reads are done before the first pass of the loop, and both must give the same full
    // ticket.
    for (const std::optional<TicketModel>& read :
         {await(tickets.getTicket(id)), await(tickets.getTicketByOrderId(order))}) {
        // Ends the test when no ticket was found, since the lines below dereference the optional.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->id(), id);
        EXPECT_EQ(read->ticketRef(), QStringLiteral("TCK/3/2026"));
        EXPECT_EQ(read->orderId(), order);
        EXPECT_EQ(read->ticketDate(), when);
        EXPECT_EQ(read->currencySymbol(), QStringLiteral("DA"));
        EXPECT_FALSE(read->accountMoveIDs());
        EXPECT_EQ(read->paymentMode(), PaymentMode::creditCard);
        EXPECT_EQ(read->ticketStatus(), TicketStatus::confirmed);
        ASSERT_EQ(read->ticketLines().size(), 2);
        const TicketLineModel& first = read->ticketLines().at(0);
        EXPECT_EQ(first.productId(), p);
        EXPECT_EQ(first.description(), QStringLiteral("Café"));
        EXPECT_EQ(first.quantity(), d("2"));
        EXPECT_EQ(first.discount(), d("10"));
        EXPECT_EQ(first.unitOfMesure(), UnitOfMesure::unit);
        // Written as 120.50: the trailing zero must not count as a difference.
        EXPECT_EQ(first.unitPrice(), d("120.5"));
        EXPECT_EQ(first.taxIds(), QList<qint64>({4, 5}));
        EXPECT_EQ(first.totalAmount(), d("216.9"));
        EXPECT_EQ(first.orderLineID(), line);
        const TicketLineModel& second = read->ticketLines().at(1);
        // Values left out when writing come back as empty optionals, not as an empty list or a
        // zero ID.
        EXPECT_FALSE(second.taxIds());
        EXPECT_FALSE(second.orderLineID());
        EXPECT_EQ(second.unitOfMesure(), UnitOfMesure::litre);
        // The sum of the two line totals, 216.9 + 20.
        EXPECT_EQ(read->totalAmount(), d("236.9"));
    }
    EXPECT_EQ(stored("AccountMove_IDs", id), std::nullopt);
    // The table holds a single ticket, so the next ID is free. An unknown ID gives an empty result
    // instead of an exception, and so does an order that exists without a ticket.
    EXPECT_FALSE(await(tickets.getTicket(id + 1)));
    EXPECT_FALSE(await(tickets.getTicketByOrderId(storedOrder())));
}

// No reference, symbol, order or date: the empty texts and NULLs; no lines: a header only.
TEST_F(TicketServiceTest, ABareTicketIsAHeaderWithEmptyTextsAndNulls) {
    const qint64 id = await(tickets.addTicket(TicketModel({.paymentMode = PaymentMode::cash})));
    // A null QString equals an empty one, so this check passes for a stored empty text. A NULL
    // column would give nullopt and fail it.
    EXPECT_EQ(stored("Ticket_ref", id), QString());
    EXPECT_EQ(stored("CurrencySymbol", id), QString());
    EXPECT_EQ(stored("Order_ID", id), std::nullopt);
    EXPECT_EQ(stored("Ticket_date", id), std::nullopt);
    // No status was given to the model; confirmed is what gets written in that case.
    EXPECT_EQ(stored("Ticket_state", id), QStringLiteral("confirmed"));
    const std::optional<TicketModel> read = await(tickets.getTicket(id));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->ticketLines().isEmpty());
    // The NULL date comes back as an invalid QDateTime, so readers of a ticket have to check
    // isValid before they use it.
    EXPECT_FALSE(read->ticketDate().isValid());
    EXPECT_EQ(read->currencySymbol(), QString());
}

// A line that cannot be stored takes the header with it; two tickets of one order make the
// order's read fail instead of picking one.
TEST_F(TicketServiceTest, FailuresLeaveNothingHalfWrittenAndNameTheirOperation) {
    const qint64 order = storedOrder();
    const QDateTime when = QDateTime::currentDateTimeUtc();
    // The order exists and product 424242 does not, so the product is what the foreign key
    // refuses. The start of the message comes from the service and the end from SQLite; the text
    // between them is left open.
    EXPECT_THAT(failureOf([&] {
                    await(tickets.addTicket(
                        ticket(order, QStringLiteral("TCK/1/2026"), when, PaymentMode::cash,
                               {TicketLineModel({.productId = 424242,
                                                 .description = QStringLiteral("gone"),
                                                 .unitOfMesure = UnitOfMesure::unit})})));
                }).toStdString(),
                ::testing::AllOf(::testing::StartsWith("Failed to add ticket: "),
                                 ::testing::EndsWith("FOREIGN KEY constraint failed")));
    EXPECT_EQ(await(db().select("SELECT COUNT(*) AS n FROM \"Ticket\"")).first().value("n"), 0);

    await(tickets.addTicket(ticket(order, QStringLiteral("TCK/1/2026"), when)));
    await(tickets.addTicket(ticket(order, QStringLiteral("TCK/2/2026"), when)));
    // The order's ID is part of the message: for order 1 it reads "Failed to get Ticket with
    // orderID:1 Too many elements".
    EXPECT_EQ(failureOf([&] { await(tickets.getTicketByOrderId(order)); }),
              QStringLiteral("Failed to get Ticket with orderID:%1 Too many elements").arg(order));
}

TEST_F(TicketServiceTest, ListsSortBeforeTheyPageAndFilterByContainedText) {
    const qint64 order = storedOrder();
    // Ticket n is dated 36 - n hours after start, so 01 falls at 35 hours and 35 at one hour. Each
    // fifth ticket is paid by check, which makes seven: 05, 10 and so on up to 35.
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    // 35 tickets whose dates run against their references.
    for (int n = 1; n <= 35; ++n)
        await(tickets.addTicket(ticket(
            order, QStringLiteral("TCK/%1/2025").arg(n, 2, 10, QChar(u'0')),
            start.addSecs(3600 * (36 - n)), n % 5 == 0 ? PaymentMode::check : PaymentMode::cash)));
    // Nine days are 216 hours, so this is the newest of the 36. As text its reference sorts
    // between 11 and 12, and it contains 12.
    await(tickets.addTicket(ticket(order, QStringLiteral("TCK/112/2025"), start.addDays(9))));
    const auto refs = [](const Pagination<TicketModel>& page) {
        QStringList found;
        for (const TicketModel& t : page.items()) {
            found.append(t.ticketRef());
            EXPECT_TRUE(t.ticketLines().isEmpty());
        }
        return found;
    };
    const QList<SortingProperty> byDate = {
        SortingProperty(QStringLiteral("ticketDate"), SortingMode::Ascending)};
    // Pages count from zero, so page 2 with 10 rows skips 20. By ascending date ticket n stands at
    // position 35 - n, and positions 20 to 29 hold 15 down to 6. Paging in storage order before
    // sorting would have picked 21 to 30.
    const Pagination<TicketModel> third =
        await(tickets.fetchTicketsList(2, 10, std::nullopt, byDate, std::nullopt));
    EXPECT_EQ(third.total(), 36);
    EXPECT_EQ(third.page(), 2);
    EXPECT_EQ(third.pageSize(), 10);
    // Rows 21 to 30 by date: the references 15 down to 06.
    QStringList expected;
    for (int n = 15; n >= 6; --n)
        expected.append(QStringLiteral("TCK/%1/2025").arg(n, 2, 10, QChar(u'0')));
    EXPECT_EQ(refs(third), expected);

    // total counts all the matches and not the rows of the page, so it can be larger than
    // firstPage.
    struct Case {
        const char* name;
        std::optional<QString> mode;
        std::optional<QString> reference;
        QList<SortingProperty> sorts;
        QStringList firstPage;
        int total;
    };
    // References sort as text: descending starts with 35, where a numeric order would start with
    // 112. As an SQL wildcard "%" would match all 36 tickets; as plain text it matches none.
    const QList<Case> cases = {
        {"reference descending",
         {},
         {},
         {SortingProperty(QStringLiteral("ticketRef"), SortingMode::Descending)},
         {"TCK/35/2025", "TCK/34/2025", "TCK/33/2025"},
         36},
        {"the header's date, newest first",
         {},
         {},
         {SortingProperty(QStringLiteral("date"), SortingMode::Descending)},
         {"TCK/112/2025", "TCK/01/2025", "TCK/02/2025"},
         36},
        {"no sort: storage order", {}, {}, {}, {"TCK/01/2025", "TCK/02/2025", "TCK/03/2025"}, 36},
        {"reference 12 matches 12 and 112",
         {},
         QStringLiteral("12"),
         byDate,
         {"TCK/12/2025", "TCK/112/2025"},
         2},
        {"payment mode contains",
         QStringLiteral("chec"),
         {},
         byDate,
         {"TCK/35/2025", "TCK/30/2025", "TCK/25/2025"},
         7},
        {"a wildcard is taken literally", {}, QStringLiteral("%"), byDate, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pagination<TicketModel> page =
            await(tickets.fetchTicketsList(0, 3, c.mode, c.sorts, c.reference));
        EXPECT_EQ(refs(page), c.firstPage);
        EXPECT_EQ(page.total(), c.total);
    }
    // A field the list does not sort by fails the listing instead of sorting by the date.
    EXPECT_EQ(TicketService::ticketSortKeys(),
              (QStringList{"ticketDate", "date", "ticketRef", "paymentMode"}));
    EXPECT_THROW(
        await(tickets.fetchTicketsList(
            0, 3, {}, {SortingProperty(QStringLiteral("whatever"), SortingMode::Descending)}, {})),
        AppException);
}

}  // namespace
