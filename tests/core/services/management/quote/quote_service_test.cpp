/*
 * Runs the quote service on a real database, together with the real order, delivery, stock and
 * context services, and checks numbering, saving, state moves, turning a quote into an order,
 * deleting, listing and searching. The fixture wires these services to one shared database service
 * and a clock set by hand, and fixes the document counters before each test, so references can be
 * predicted. Tests act through the service and check the outcome through its own reads or with
 * direct SQL, which shows what was really stored. Refusals are compared by message, and the last
 * test compares the search with a plain query over the same rows.
 */
#include "core/services/management/quote/quote_service.h"
#include "core/models/errors/model_errors.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/db_definition/tables/quote.g.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/database/queries/paged_query.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/delivery/delivery_service_impl.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "core/services/management/product/product_stock_impl.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"
#include "tests/support/test_clock.h"

#include <functional>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

class QuoteServiceTest : public kordavel::test::DatabaseFixture {
  protected:
    // The context is initialised before its counters are set, since context() is dereferenced for
    // that. A counter holds the number to hand out next: the first quote saved in a test becomes
    // DV/4/2026 and leaves DV/5/2026 behind.
    void SetUp() override {
        DatabaseFixture::SetUp();
        clock.set(QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC));
        await(contexts.init());
        contexts.context()->counter(DocumentCounter::quote) = QStringLiteral("DV/4/2026");
        contexts.context()->counter(DocumentCounter::order) = QStringLiteral("CMD/9/2026");
    }
    qint64 customer(const char* company, const char* first, const char* last) {
        return await(db().insert(
            "INSERT INTO \"Partner\" (\"CompanyName\", \"FirstName\", \"LastName\", "
            "\"PartnerType\") VALUES (?, ?, ?, 'customer')",
            QString::fromUtf8(company), QString::fromUtf8(first), QString::fromUtf8(last)));
    }
    qint64 product() {
        return await(db().insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\") VALUES ('P', "
            "'1', '2')"));
    }
    static QuoteLineModel line(qint64 productId, const char* quantity, const char* total) {
        return QuoteLineModel({.productId = productId,
                               .description = QStringLiteral("Line %1").arg(quantity),
                               .quantity = d(quantity),
                               .discount = d("5"),
                               .unitOfMesure = UnitOfMesure::kg,
                               .unitPrice = d("100"),
                               .taxIds = QList<qint64>{3},
                               .totalAmount = d(total),
                               .totalHT = d("100"),
                               .totalTax = d("19")});
    }
    // The totals stay at 119, 100 and 19 whatever lines are passed, so a header value can be told
    // from a sum over the lines. An empty reference, the default, leaves the numbering to save().
    static QuoteModel quote(std::optional<qint64> partner, QList<QuoteLineModel> lines = {},
                            QString ref = {}) {
        return QuoteModel({.quoteRef = std::move(ref),
                           .partnerID = partner,
                           .quoteDate = QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC),
                           .validUntil = QDateTime(QDate(2026, 7, 1), QTime(9, 0), Qt::UTC),
                           .invoiceAddressID = 11,
                           .deliveryAddressID = 12,
                           .currencySymbol = QStringLiteral("DA"),
                           .discount = d("2"),
                           .totalAmount = d("119"),
                           .totalHT = d("100"),
                           .totalTax = d("19"),
                           .paymentTerm = PaymentTerm::delayed,
                           .paymentMode = PaymentMode::check,
                           .note = QStringLiteral("Livraison incluse"),
                           .quoteLines = std::move(lines)});
    }
    // Returns the message of the exception thrown by the call, or an empty string if it came
    // through, so comparing with QString() means success. The await has to sit inside the call,
    // because that is where a task's exception comes out.
    static QString failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }
    // A table name cannot be bound as a parameter, so it is put into the text; callers pass
    // literals. COUNT(*) gives one row even for an empty table, which makes first() valid.
    qint64 count(const char* table) {
        return await(db().select(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"")
                                     .arg(QString::fromLatin1(table))))
            .first()
            .value("n")
            .toLongLong();
    }
    // Reads the column directly, so the check does not depend on how QuoteService maps states. The
    // quote must exist, because first() needs a row.
    QString state(qint64 quoteId) {
        return await(db().select("SELECT \"Quote_state\" AS s FROM \"Quote\" WHERE \"ID\" = ?",
                                 quoteId))
            .first()
            .value("s")
            .toString();
    }

    // Members are built in this order and destroyed in reverse, and the later ones take references
    // to the earlier ones. Moving a service above something it uses would hand it an object not
    // yet constructed.
    MemorySecureStorage storage;
    kordavel::test::ManualClock clock;
    CurrentContextServiceImpl contexts{storage, clock};
    BusServiceImpl bus;
    ResourcesServiceImpl resources{service};
    DeliveryServiceImpl deliveries{bus, service, resources};
    ProductStockImpl stock{service};
    // The delivery service is passed as a function, so the reference is fetched when the function
    // is called and not while this member is being built.
    InvoiceServiceImpl orders{bus, service, stock,
                              [this]() -> DeliveryService& { return deliveries; }};
    QuoteService quotes{service, contexts, orders, clock};
};

TEST_F(QuoteServiceTest, NewQuotesTakeTheNextNumberAndKeepTheirLinesInOrder) {
    const qint64 partner = customer("Cevital", "Amine", "Haddad");
    const qint64 p = product();
    // The blank line stands between two real ones, so the check at index 1 below also shows that
    // the stored list closes up: the 2.5 line, given third, comes back second.
    const qint64 first = await(quotes.save(
        quote(partner, {line(p, "1", "119"), line(0, "9", "0"), line(p, "2.5", "238")})));
    const std::optional<QuoteModel> read = await(quotes.get(first));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->quoteRef(), QStringLiteral("DV/4/2026"));
    EXPECT_EQ(read->partnerID(), partner);
    ASSERT_TRUE(read->partnerData());
    EXPECT_EQ(read->partnerData()->companyName, QStringLiteral("Cevital"));
    EXPECT_EQ(read->quoteDate(), QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(read->validUntil(), QDateTime(QDate(2026, 7, 1), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(read->invoiceAddressID(), 11);
    EXPECT_EQ(read->deliveryAddressID(), 12);
    EXPECT_EQ(read->currencySymbol(), QStringLiteral("DA"));
    EXPECT_EQ(read->discount(), d("2"));
    EXPECT_EQ(read->totalAmount(), d("119"));
    EXPECT_EQ(read->totalHT(), d("100"));
    EXPECT_EQ(read->totalTax(), d("19"));
    EXPECT_EQ(read->paymentTerm(), PaymentTerm::delayed);
    EXPECT_EQ(read->paymentMode(), PaymentMode::check);
    EXPECT_EQ(read->quoteState(), QuoteStatus::open);
    EXPECT_EQ(read->note(), QStringLiteral("Livraison incluse"));
    EXPECT_FALSE(read->orderID());
    EXPECT_FALSE(read->orderRef());
    // The editor's empty line (product 0) is not stored.
    ASSERT_EQ(read->quoteLines().size(), 2);
    const QuoteLineModel& l = read->quoteLines().at(1);
    EXPECT_EQ(l.productId(), p);
    EXPECT_EQ(l.description(), QStringLiteral("Line 2.5"));
    EXPECT_EQ(l.quantity(), d("2.5"));
    EXPECT_EQ(l.discount(), d("5"));
    EXPECT_EQ(l.unitOfMesure(), UnitOfMesure::kg);
    EXPECT_EQ(l.unitPrice(), d("100"));
    EXPECT_EQ(l.taxIds(), QList<qint64>({3}));
    EXPECT_EQ(l.totalAmount(), d("238"));
    EXPECT_EQ(l.totalHT(), d("100"));
    EXPECT_EQ(l.totalTax(), d("19"));
    // Rising ids show that the lines were stored in the order given.
    EXPECT_LT(*read->quoteLines().at(0).id(), *l.id());

    // The next one takes the next number; one with its own reference keeps it, and the counter
    // still moves on.
    const qint64 second = await(quotes.save(quote(std::nullopt)));
    EXPECT_EQ(await(quotes.get(second))->quoteRef(), QStringLiteral("DV/5/2026"));
    EXPECT_FALSE(await(quotes.get(second))->partnerData());
    const qint64 own = await(quotes.save(quote(std::nullopt, {}, QStringLiteral("DV-X"))));
    EXPECT_EQ(await(quotes.get(own))->quoteRef(), QStringLiteral("DV-X"));
    // Counted from DV/4: the first quote took 4, the second 5, and the one named DV-X used up 6
    // without showing it, which leaves 7.
    EXPECT_EQ(contexts.context()->counter(DocumentCounter::quote), QStringLiteral("DV/7/2026"));

    // Without a date, it is dated now.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The bound taken above lies a second in the past, so a date that lost its fraction of a
    // second in storage still passes.
    const qint64 undated = await(quotes.save(QuoteModel({.quoteState = QuoteStatus::open})));
    EXPECT_GE(await(quotes.get(undated))->quoteDate(), before);
    // No quote has this id yet: get() answers with an empty optional where save() and
    // createOrder() fail on an unknown id.
    EXPECT_FALSE(await(quotes.get(undated + 1)));
}

TEST_F(QuoteServiceTest, SavingRewritesAnOpenQuoteOnly) {
    const qint64 p = product();
    const qint64 id = await(quotes.save(quote(std::nullopt, {line(p, "1", "119")})));
    QuoteModel changed = *await(quotes.get(id));
    // The replacement leaves out several fields on purpose, to show how an omission is treated: a
    // missing currency symbol clears the stored one, while a missing reference does not.
    changed = QuoteModel({.id = id,
                          .quoteDate = changed.quoteDate(),
                          .totalAmount = d("300"),
                          .quoteState = QuoteStatus::open,
                          .note = QStringLiteral("Remise accordée"),
                          .quoteLines = {line(p, "3", "300")}});
    EXPECT_EQ(await(quotes.save(changed)), id);
    const std::optional<QuoteModel> read = await(quotes.get(id));
    EXPECT_EQ(read->totalAmount(), d("300"));
    // Without a reference in the model the stored one stays.
    EXPECT_EQ(read->quoteRef(), QStringLiteral("DV/4/2026"));
    EXPECT_EQ(read->note(), QStringLiteral("Remise accordée"));
    EXPECT_FALSE(read->currencySymbol());
    ASSERT_EQ(read->quoteLines().size(), 1);
    EXPECT_EQ(read->quoteLines().first().quantity(), d("3"));
    // Counts the whole table: the old line was replaced, not kept beside the new one.
    EXPECT_EQ(count("Quote_line"), 1);
    // Creating the quote took number 4; rewriting it took none.
    EXPECT_EQ(contexts.context()->counter(DocumentCounter::quote), QStringLiteral("DV/5/2026"));

    await(quotes.decline(id));
    // The model still says open while the stored quote is declined, so the refusal rests on the
    // stored state and not on what the caller claims.
    EXPECT_EQ(failureOf([&] { await(quotes.save(changed)); }), QStringLiteral("quote.not_open"));
    // An id that matches no row is an error; save() does not fall back to inserting a new quote.
    EXPECT_EQ(failureOf([&] { await(quotes.save(QuoteModel({.id = 99}))); }),
              QStringLiteral("Quote not found: 99"));
    // The refused save did not touch the stored lines.
    EXPECT_EQ(await(quotes.get(id))->quoteLines().size(), 1);
}

TEST_F(QuoteServiceTest, StateMovesAcceptOnlyTheirStartingState) {
    const qint64 p = product();
    const qint64 id = await(quotes.save(quote(std::nullopt, {line(p, "1", "119")})));
    // One row of the walk. The move is kept as a function and not as a task, so nothing happens to
    // the quote until the loop reaches that row.
    struct Step {
        const char* name;
        std::function<QCoro::Task<void>()> move;
        const char* refusal;  // none: done
        const char* after;
    };
    // All steps act on the same quote, so each one starts from the state the previous one left:
    // open, declined, open, accepted. Inserting or reordering rows changes what the later ones
    // should expect.
    const QList<Step> steps = {
        {"reopen an open quote", [&] { return quotes.reopen(id); }, "quote.not_declined", "open"},
        {"decline", [&] { return quotes.decline(id); }, nullptr, "declined"},
        {"decline again", [&] { return quotes.decline(id); }, "quote.not_open", "declined"},
        {"reopen", [&] { return quotes.reopen(id); }, nullptr, "open"},
        {"accept by an order", [&]() -> QCoro::Task<void> { co_await quotes.createOrder(id); },
         nullptr, "accepted"},
        {"reopen an accepted quote", [&] { return quotes.reopen(id); }, "quote.not_declined",
         "accepted"},
        {"decline an accepted quote", [&] { return quotes.decline(id); }, "quote.not_open",
         "accepted"},
        {"delete an accepted quote", [&] { return quotes.deleteQuote(id); }, "quote.accepted_kept",
         "accepted"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QString failure = failureOf([&] { await(step.move()); });
        EXPECT_EQ(failure, step.refusal ? QString::fromLatin1(step.refusal) : QString());
        // Checked after refusals as well, so a refused move is also shown to leave the state as it
        // was.
        EXPECT_EQ(state(id), QString::fromLatin1(step.after));
    }
    // For decline() an unknown id is just a quote that is not open; it does not get the "Quote not
    // found" message of save() and createOrder().
    EXPECT_EQ(failureOf([&] { await(quotes.decline(404)); }), QStringLiteral("quote.not_open"));
}

TEST_F(QuoteServiceTest, AnOrderIsMadeOnlyFromAnOpenQuoteWithLines) {
    const qint64 partner = customer("", "Lina", "Bensaid");
    const qint64 p = product();
    // The same quote without lines is tried twice. While open it is refused for its missing lines,
    // and once declined for its state, so the state is what counts when both are wrong.
    const qint64 empty = await(quotes.save(quote(partner)));
    EXPECT_EQ(failureOf([&] { await(quotes.createOrder(empty)); }),
              QStringLiteral("quote.no_lines"));
    await(quotes.decline(empty));
    EXPECT_EQ(failureOf([&] { await(quotes.createOrder(empty)); }),
              QStringLiteral("quote.not_open"));
    EXPECT_EQ(failureOf([&] { await(quotes.createOrder(404)); }),
              QStringLiteral("Quote not found: 404"));
    // None of the three refusals left an order behind.
    EXPECT_EQ(count("Order"), 0);

    const qint64 id =
        await(quotes.save(quote(partner, {line(p, "1", "119"), line(p, "2", "238")})));
    // The order is dated by the clock, not by the machine's time.
    clock.set(QDateTime(QDate(2026, 6, 3), QTime(8, 15), Qt::UTC));
    // The clock now stands on June 3, apart from both the quote's date of June 1 and the fixture's
    // June 15, so the match below needs a clock read during createOrder().
    const qint64 order = await(quotes.createOrder(id));
    EXPECT_EQ(await(orders.getOrder(order))->orderDate()->toUTC(), clock.now());
    const SqlRows header = await(db().select(
        "SELECT \"Order_ref\" AS ref, \"Order_state\" AS state, \"OrderType\" AS type, "
        "\"Partner_ID\" AS partner, \"Payment_mode\" AS mode, \"Total_amount\" AS total, "
        "\"No_stamp_duty\" AS noStamp FROM \"Order\" WHERE \"ID\" = ?",
        order));
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header.first().value("ref").toString(), QStringLiteral("CMD/9/2026"));
    EXPECT_EQ(header.first().value("state").toString(), QStringLiteral("draft"));
    EXPECT_EQ(header.first().value("type").toString(), QStringLiteral("sell"));
    EXPECT_EQ(header.first().value("partner").toLongLong(), partner);
    EXPECT_EQ(header.first().value("mode").toString(), QStringLiteral("check"));
    // The quote's own total is carried over: its two lines, 119 and 238, would add up to 357.
    EXPECT_EQ(header.first().value("total").toString(), QStringLiteral("119"));
    EXPECT_EQ(header.first().value("noStamp").toLongLong(), 0);
    const SqlRows lines = await(db().select(
        "SELECT \"Product_ID\" AS product, \"Quantity\" AS q, \"Total_amount\" AS total, "
        "\"Tax_ids\" AS taxes FROM \"Order_line\" WHERE \"Order_ID\" = ? ORDER BY \"ID\"",
        order));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1).value("product").toLongLong(), p);
    EXPECT_EQ(lines.at(1).value("q").toString(), QStringLiteral("2"));
    EXPECT_EQ(lines.at(1).value("total").toString(), QStringLiteral("238"));
    EXPECT_EQ(lines.at(1).value("taxes").toString(), QStringLiteral("3"));
    // One step from 9 to 10: the refused attempts above used up no order number.
    EXPECT_EQ(contexts.context()->counter(DocumentCounter::order), QStringLiteral("CMD/10/2026"));

    const std::optional<QuoteModel> accepted = await(quotes.get(id));
    EXPECT_EQ(accepted->quoteState(), QuoteStatus::accepted);
    EXPECT_EQ(accepted->orderID(), order);
    EXPECT_EQ(accepted->orderRef(), QStringLiteral("CMD/9/2026"));
    // The link also works backwards, from order to quote, and an order id without a quote gives an
    // empty optional.
    const std::optional<QuoteData> ofOrder = await(quotes.quoteOfOrder(order));
    ASSERT_TRUE(ofOrder);
    EXPECT_EQ(ofOrder->id, id);
    EXPECT_FALSE(await(quotes.quoteOfOrder(order + 1)));
    // An accepted quote is no longer open, so a second call cannot make a second order from it.
    EXPECT_EQ(failureOf([&] { await(quotes.createOrder(id)); }), QStringLiteral("quote.not_open"));
    EXPECT_EQ(count("Order"), 1);
}

// An order that cannot be stored leaves no order and the quote open, free to try again.
TEST_F(QuoteServiceTest, AFailedOrderLeavesTheQuoteOpen) {
    const qint64 id = await(quotes.save(quote(std::nullopt, {line(product(), "1", "119")})));
    // The trigger refuses order lines but not the order header, so the count of 0 below shows that
    // no header stays behind without its lines. Being temporary, it fires just for the connection
    // that created it, which must therefore be the one the services write through.
    await(
        db().execute("CREATE TEMP TRIGGER break_order_line BEFORE INSERT ON \"Order_line\" "
                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // Any message will do here, since the wording of a database error is not part of what is
    // tested.
    EXPECT_NE(failureOf([&] { await(quotes.createOrder(id)); }), QString());
    EXPECT_EQ(count("Order"), 0);
    EXPECT_EQ(state(id), QStringLiteral("open"));
    EXPECT_FALSE(await(quotes.get(id))->orderID());
    await(db().execute("DROP TRIGGER temp.break_order_line"));
    // With the trigger gone the same quote goes through, so the failed attempt left nothing that
    // blocks a retry.
    EXPECT_GT(await(quotes.createOrder(id)), 0);
    EXPECT_EQ(state(id), QStringLiteral("accepted"));
}

TEST_F(QuoteServiceTest, DeletingTakesTheLinesAndAnUnknownIdFails) {
    const qint64 p = product();
    // This second quote is there to be spared: three lines are stored in all, and after the other
    // quote is deleted exactly its one line must remain.
    const qint64 kept = await(quotes.save(quote(std::nullopt, {line(p, "1", "119")})));
    const qint64 id =
        await(quotes.save(quote(std::nullopt, {line(p, "1", "119"), line(p, "2", "238")})));
    // Shows that a declined quote can be deleted; the last deletion in this test covers an open
    // one.
    await(quotes.decline(id));
    await(quotes.deleteQuote(id));
    EXPECT_FALSE(await(quotes.get(id)));
    EXPECT_EQ(count("Quote_line"), 1);
    // Deleting it again finds nothing to delete: a failure, not a silent success.
    try {
        // Written out instead of using failureOf() because the type matters too: an exception
        // other than AppException escapes the catch and fails the test.
        await(quotes.deleteQuote(id));
        ADD_FAILURE() << "a missing quote was deleted";
    } catch (const AppException& missing) {
        EXPECT_EQ(missing.message(), QStringLiteral("Quote not found: %1").arg(id));
    }
    EXPECT_EQ(count("Quote_line"), 1);
    await(quotes.deleteQuote(kept));
    EXPECT_EQ(count("Quote"), 0);
    EXPECT_EQ(count("Quote_line"), 0);
}

// 45 quotes on 23 dates: pages of 20 by date then id, newest first; the search finds the
// reference, the customer's names and the order's reference, and the total counts them all.
TEST_F(QuoteServiceTest, ListsPagesOfTwentyNewestFirstAndSearches) {
    const qint64 amine = customer("", "Amine", "Haddad");
    const qint64 sarl = customer("SARL Tassili", "", "");
    QList<qint64> ids;
    for (int i = 0; i < 45; ++i) {
        // Every third quote goes to the first customer, which makes 15 against 30. Halving i puts
        // two quotes on a date: 0 and 1 on January 1, with 44 left alone on January 23.
        const QuoteModel q = QuoteModel(
            {.partnerID = i % 3 == 0 ? std::optional(amine) : std::optional(sarl),
             .quoteDate = QDateTime(QDate(2026, 1, 1).addDays(i / 2), QTime(9, 0), Qt::UTC),
             .quoteState = QuoteStatus::open});
        ids.append(await(quotes.save(q)));
    }
    // Newest date first, the newer id first on one date.
    QList<qint64> expected = ids;
    // Date and id both grow with i, so turning the list round gives the expected order, including
    // the pairs that share a date.
    std::reverse(expected.begin(), expected.end());

    // Pages count from 0, so page 1 holds positions 20 to 39, and page 2 the 5 that remain.
    const Pagination<QuoteModel> second = await(quotes.list(1, QString()));
    EXPECT_EQ(second.total(), 45);
    EXPECT_EQ(second.page(), 1);
    EXPECT_EQ(second.pageSize(), 20);
    QList<qint64> found;
    for (const QuoteModel& q : second.items()) {
        found.append(*q.id());
        EXPECT_TRUE(q.quoteLines().isEmpty());
    }
    EXPECT_EQ(found, expected.mid(20, 20));
    EXPECT_EQ(await(quotes.list(2, QString())).items().size(), 5);

    await(
        db().execute("INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\") VALUES "
                     "('CMD/77/2026', 'draft')"));
    // The order inserted just above has the highest id, so MAX finds it without reading its id
    // back.
    await(db().update("UPDATE \"Quote\" SET \"Order_ID\" = (SELECT MAX(\"ID\") FROM \"Order\") "
                      "WHERE \"ID\" = ?",
                      ids.at(1)))
        .ignored();
    struct Case {
        const char* search;
        int total;
    };
    // Blanks around the text are ignored, and blanks alone find everything. The references run
    // from DV/4 to DV/48, so "DV/1" matches 10 to 19, ten quotes. The percent sign is looked for
    // as a character; as a wildcard it would match all 45.
    const Case cases[] = {{"   ", 45},  {" amine ", 15}, {"Haddad", 15}, {"tassili", 30},
                          {"DV/1", 10}, {"CMD/77", 1},   {"%", 0},       {"nobody", 0}};
    for (const Case& c : cases) {
        const Pagination<QuoteModel> page = await(quotes.list(0, QString::fromLatin1(c.search)));
        EXPECT_EQ(page.total(), c.total) << c.search;
        // The total counts all matches while the page stops at 20: "tassili" has 30 matches and
        // shows 20.
        EXPECT_EQ(page.items().size(), std::min(c.total, 20)) << c.search;
    }
    const Pagination<QuoteModel> ordered = await(quotes.list(0, QStringLiteral("CMD/77")));
    EXPECT_EQ(ordered.items().first().orderRef(), QStringLiteral("CMD/77/2026"));
}

// 1,200 quotes written by SQL over 100 days, their references "DV/<n>/<year>", every fourth
// made into the order "CMD/<n>/2025", each of one of two customers: the search gathers its
// candidates through the text indexes, and finds, page by page and with its bounded total,
// what a search row by row finds, among few matches and among more than the count's bound.
TEST_F(QuoteServiceTest, TheIndexedSearchFindsWhatTheRowByRowSearchFinds) {
    const qint64 sarl = customer("SARL Tassili", "", "");
    const qint64 amine = customer("", "Amine", "Haddad");
    // The 300 orders get the ids 4, 8 and so on up to 1200, the same as their quotes, so the next
    // statement can use i for both. They come first because the quotes refer to them.
    await(db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) INSERT "
        "INTO \"Order\" (\"ID\", \"Order_ref\", \"Order_state\", \"OrderType\") SELECT i, 'CMD/' "
        "|| i || '/2025', 'confirmed', 'sell' FROM n WHERE i % 4 = 0"));
    // Quote 6, for example, is DV/6/2020 for the first bound customer, dated 22 days after January
    // 1 (6 * 37 = 222, modulo 100), without an order. The factor 37 spreads any hundred
    // consecutive ids over all 100 days, so date order differs from id order, and the 12 quotes on
    // each day need the id to settle theirs.
    await(db().update(
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
              "INSERT INTO \"Quote\" (\"ID\", \"Quote_ref\", \"Partner_ID\", \"Quote_date\", "
              "\"Quote_state\", \"Order_ID\") SELECT i, 'DV/' || i || '/' || (2020 + i % 6), "
              "CASE i % 2 WHEN 0 THEN ? ELSE ? END, strftime('%Y-%m-%dT%H:%M:%fZ', '2025-01-01', "
              "'+' || ((i * 37) % 100) || ' days'), 'open', CASE WHEN i % 4 = 0 THEN i END FROM n",
              sarl, amine))
        .ignored();
    // The reference answer: one pattern, bound once as ?1, is tried on all five columns of every
    // quote. The left joins keep quotes without an order, and the sort must stay the same as the
    // list's, or the page comparison below fails.
    const auto rowByRow = [this](const QString& text) {
        QList<qint64> ids;
        for (const SqlRow& row : await(db().select(
                 "SELECT q.\"ID\" FROM \"Quote\" q LEFT JOIN \"Partner\" p ON p.\"ID\" = "
                 "q.\"Partner_ID\" LEFT JOIN \"Order\" o ON o.\"ID\" = q.\"Order_ID\" WHERE "
                 "q.\"Quote_ref\" LIKE ?1 ESCAPE '\\' OR p.\"CompanyName\" LIKE ?1 ESCAPE '\\' OR "
                 "p.\"FirstName\" LIKE ?1 ESCAPE '\\' OR p.\"LastName\" LIKE ?1 ESCAPE '\\' OR "
                 "o.\"Order_ref\" LIKE ?1 ESCAPE '\\' ORDER BY julianday(q.\"Quote_date\") DESC, "
                 "q.\"ID\" DESC",
                 PagedQuery::containsPattern(text))))
            ids.append(row.at(0).toLongLong());
        return ids;
    };
    // In these cases the flag is true exactly where the text has three characters in a row that
    // are neither % nor _. "100%" still has "100", whereas "1%2" and "0_1" are broken up and "zz"
    // is too short. The searches without the index must find the same rows.
    const struct {
        const char* text;
        bool indexed;  // whether the search asks the references' text index
    } cases[] = {
        {"DV/", true},   {"dv/11", true}, {"/2021", true}, {"CMD/12", true},  {"tassili", true},
        {"Amine", true}, {"DV/7/", true}, {"ssi", true},   {"1%2", false},    {"0_1", false},
        {"100%", true},  {"zz", false},   {"\"DV", true},  {"nothing", true},
    };
    StatementLog::setEnabled(true);
    QStringList statements;
    // The sink writes into the local list above, so the previous one is kept to be put back before
    // that list goes away.
    const StatementLog::Sink previous =
        StatementLog::setSink([&](const QString& line) { statements.append(line); });
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const QList<qint64> expected = rowByRow(text);
        // Page 49 starts at position 980. "DV/" matches all 1,200 quotes and still fills it, while
        // "dv/11" matches 111 (11, 110 to 119, 1100 to 1199) and must give an empty page, as mid()
        // does past the end.
        for (const int page : {0, 1, 49}) {
            // Clears what rowByRow() and the previous page logged, so the index check below sees
            // the statements of this list() call alone.
            statements.clear();
            const Pagination<QuoteModel> found = await(quotes.list(page, text));
            QList<qint64> ids;
            for (const QuoteModel& q : found.items()) ids.append(*q.id());
            EXPECT_EQ(ids, expected.mid(page * 20, 20)) << "page " << page;
            // The expected total is exact up to the bound for this page; beyond it, counting stops
            // at one more than the bound, whatever the real number of matches.
            EXPECT_EQ(found.total(),
                      std::min<qint64>(expected.size(), countBound(page * 20, 20) + 1))
                << "page " << page;
            // Equal results cannot show which way they were found, so the logged SQL is searched
            // for the index's name.
            EXPECT_EQ(!statements.filter(QStringLiteral("quote_reference_search")).isEmpty(),
                      c.indexed)
                << "page " << page;
        }
    }
    StatementLog::setSink(previous);
}

}  // namespace
