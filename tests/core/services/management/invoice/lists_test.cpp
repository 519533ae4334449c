/*
 * Checks the paged lists of orders and invoices: sorting, filtering, totals, and the lines and
 * partners attached to a page. Each fixture stores a small fixed set of documents in a
 * deliberately mixed order, and the tests join the references from successive pages and compare
 * them with the expected sequence, so a row repeated or skipped between pages shows up. Pages
 * count from 0 here, cancelled documents are left out, and equal sort values follow the order of
 * storage in both directions. The last test adds 1200 orders in bulk to go past the bound on
 * counting.
 */
#include "tests/core/services/management/invoice/sales_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kordavel::test {
namespace {

// The time is fixed in UTC, so the order of the days does not depend on the machine's time zone.
QDateTime listDay(int day) {
    return QDateTime(QDate(2026, 1, day), QTime(9, 0), Qt::UTC);
}

// One order to store, and also the source from which the sorting test works out what it expects.
struct ListedOrder {
    const char* ref;
    int day;
    OrderStatus state;
    int partner;  // 0: none, 1: Amel Haddad, 2: Karim Bensaid
    // Given outright and not derived from the lines, so totals can be chosen for the sort and
    // filter cases.
    const char* total;
    OrderType type;
    int lines;
};

// Stored in an order that is neither the order of the dates nor of the references.
const QList<ListedOrder> kListedOrders = {
    {"CMD/05", 5, OrderStatus::draft, 1, "1500", OrderType::sell, 1},
    {"CMD/02", 2, OrderStatus::confirmed, 0, "2150", OrderType::sell, 5},
    {"CMD/09", 9, OrderStatus::confirmed, 2, "300", OrderType::sell, 1},
    {"CMD/01", 1, OrderStatus::canceled, 1, "150", OrderType::sell, 1},
    {"CMD/07", 7, OrderStatus::blocked, 2, "99", OrderType::buy, 1},
    {"CMD/03", 3, OrderStatus::draft, 1, "150.5", OrderType::buy, 0},
    {"CMD/08", 8, OrderStatus::confirmed, 0, "10", OrderType::sell, 1},
    {"CMD/04", 4, OrderStatus::draft, 2, "42", OrderType::sell, 1},
};

class OrderListTest : public SalesFixture {
  protected:
    // The base set-up runs first because the helpers used below work on what it prepares. Orders
    // are added in table order, so a smaller id means stored earlier, which the tests on equal
    // values rely on.
    void SetUp() override {
        SalesFixture::SetUp();
        const qint64 product = stocked("100");
        // Place 0 only keeps the indexes in step with ListedOrder::partner. An order with partner
        // 0 is stored without one.
        const qint64 partners[] = {0, partnerRow("Amel", "Haddad"), partnerRow("Karim", "Bensaid")};
        for (const ListedOrder& o : kListedOrders) {
            QList<NewLine> lines;
            for (int i = 0; i < o.lines; ++i) lines.append({product, "1"});
            const qint64 id = await(sales.addOrder(OrderModel(
                {.orderRef = QString::fromLatin1(o.ref),
                 .partnerID = o.partner ? std::optional(partners[o.partner]) : std::nullopt,
                 .orderDate = listDay(o.day),
                 .totalAmount = d(o.total),
                 .orderState = o.state,
                 .orderType = o.type,
                 .orderLines = linesOf(lines)})));
            // Kept so that tests can break ties by storage and match lines to their order.
            ids.insert(QString::fromLatin1(o.ref), id);
        }
    }
    // An order without a reference shows as "?", so it appears as a mismatch in the comparison
    // instead of vanishing from it.
    QStringList refsOf(const Pagination<OrderModel>& page) {
        QStringList refs;
        for (const OrderModel& order : page.items()) refs.append(order.orderRef().value_or("?"));
        return refs;
    }
    QHash<QString, qint64> ids;
};

TEST_F(OrderListTest, EverySortKeyPagesThroughTheWholeSortedList) {
    struct Case {
        const char* field;
        SortingMode mode;
    };
    // "date" and "orderDate" are two names for the same sort.
    const QList<Case> cases = {
        {"orderDate", SortingMode::Ascending},  {"orderDate", SortingMode::Descending},
        {"date", SortingMode::Ascending},       {"orderRef", SortingMode::Ascending},
        {"orderRef", SortingMode::Descending},  {"state", SortingMode::Ascending},
        {"state", SortingMode::Descending},     {"orderName", SortingMode::Ascending},
        {"orderName", SortingMode::Descending}, {"total", SortingMode::Ascending},
        {"total", SortingMode::Descending}};
    // The keys offered are the keys sorted by, and nothing else.
    EXPECT_EQ(InvoiceService::orderSortKeys(),
              (QStringList{"date", "orderDate", "orderRef", "orderName", "total", "state"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.mode == SortingMode::Ascending ? " asc" : " desc"));
        // The expected list is worked out anew from the table for each case. Leaving out the
        // cancelled CMD/01 gives 7 of the 8 orders, the total checked on every page.
        QList<ListedOrder> expected;
        for (const ListedOrder& o : kListedOrders)
            if (o.state != OrderStatus::canceled) expected.append(o);
        // Every key becomes text so that one comparison serves all fields. Numbers therefore need
        // a fixed width: 150.5 becomes "0000150.50" and 1500 becomes "0001500.00", which compare
        // as their values do.
        const auto key = [&c](const ListedOrder& o) {
            const QString field = QString::fromLatin1(c.field);
            if (field == "orderRef") return QString::fromLatin1(o.ref);
            // States sort by their names as text, not by their place in the enum. Ascending, the
            // drafts come last as CMD/05, CMD/03, CMD/04, which is their storing order.
            if (field == "state") return QString(enumName(o.state));
            // An order without a partner has an empty name, so CMD/02 and CMD/08 lead when
            // ascending and close the list when descending.
            if (field == "orderName")
                return QString(o.partner == 0   ? ""
                               : o.partner == 1 ? "Amel Haddad"
                                                : "Karim Bensaid");
            // Amounts by their value: "99" before "150.5".
            if (field == "total")
                return QString::number(QString::fromLatin1(o.total).toDouble(), 'f', 2)
                    .rightJustified(10, '0');
            // Serves both date keys. Padding to two digits keeps text order equal to day order.
            return QString::number(o.day).rightJustified(2, '0');
        };
        std::sort(
            expected.begin(), expected.end(), [&](const ListedOrder& a, const ListedOrder& b) {
                // Descending swaps the comparison instead of reversing the finished list. A
                // reversal would also turn round the orders with equal keys.
                if (key(a) != key(b))
                    return c.mode == SortingMode::Ascending ? key(a) < key(b) : key(b) < key(a);
                // Equal keys follow the order of storage.
                return ids.value(a.ref) < ids.value(b.ref);
            });
        QStringList wanted;
        for (const ListedOrder& o : expected) wanted.append(QString::fromLatin1(o.ref));

        QStringList listed;
        // Seven orders in pages of three come as 3, 3 and 1.
        for (int page = 0; page < 3; ++page) {
            const Pagination<OrderModel> p = await(sales.fetchOrders(
                "", "", page, 3, "", {SortingProperty(c.field, c.mode)}, "", std::nullopt));
            EXPECT_EQ(p.total(), 7);
            EXPECT_EQ(p.page(), page);
            EXPECT_EQ(p.items().size(), page < 2 ? 3 : 1);
            listed += refsOf(p);
        }
        // Compared only after all pages are joined, so an order that moved between two pages would
        // be caught here.
        EXPECT_EQ(listed, wanted);
    }
}

// Sorted by the customer's name, the filters still hold, on both the documents with a partner
// and those without, page after page.
TEST_F(OrderListTest, SortedByTheCustomersNameTheFiltersHold) {
    // Each expected list is made of up to three groups: no partner (CMD/02, CMD/08), Amel Haddad
    // (CMD/05, CMD/03) and Karim Bensaid (CMD/09, CMD/07, CMD/04). Descending turns the groups
    // round but not the orders inside them. The total filter looks for the digits anywhere: "5"
    // finds 2150, 1500 and 150.5, while the cancelled 150 stays out.
    const struct {
        const char* name;
        QString ref, state, partner, total;
        std::optional<OrderType> type;
        SortingMode mode;
        QStringList refs;
    } cases[] = {
        {"everything",
         "",
         "",
         "",
         "",
         std::nullopt,
         SortingMode::Ascending,
         {"CMD/02", "CMD/08", "CMD/05", "CMD/03", "CMD/09", "CMD/07", "CMD/04"}},
        {"descending",
         "",
         "",
         "",
         "",
         std::nullopt,
         SortingMode::Descending,
         {"CMD/09", "CMD/07", "CMD/04", "CMD/05", "CMD/03", "CMD/02", "CMD/08"}},
        {"sales",
         "",
         "",
         "",
         "",
         OrderType::sell,
         SortingMode::Ascending,
         {"CMD/02", "CMD/08", "CMD/05", "CMD/09", "CMD/04"}},
        {"confirmed",
         "",
         "confirmed",
         "",
         "",
         std::nullopt,
         SortingMode::Ascending,
         {"CMD/02", "CMD/08", "CMD/09"}},
        {"a partner",
         "",
         "",
         "karim",
         "",
         std::nullopt,
         SortingMode::Descending,
         {"CMD/09", "CMD/07", "CMD/04"}},
        {"a short reference",
         "0",
         "draft",
         "",
         "",
         std::nullopt,
         SortingMode::Ascending,
         {"CMD/05", "CMD/03", "CMD/04"}},
        {"a reference through its index",
         "CMD/0",
         "draft",
         "",
         "",
         std::nullopt,
         SortingMode::Ascending,
         {"CMD/05", "CMD/03", "CMD/04"}},
        {"a total",
         "",
         "",
         "",
         "5",
         std::nullopt,
         SortingMode::Ascending,
         {"CMD/02", "CMD/05", "CMD/03"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList listed;
        // Starts at a value no count can have, so a total of 0 has to come from the service.
        qint64 total = -1;
        // Four pages of two have room for all seven orders. With fewer matches the later pages are
        // empty, and because the total kept is the last page's, it must be right past the end too.
        for (int page = 0; page < 4; ++page) {
            const Pagination<OrderModel> p =
                await(sales.fetchOrders(c.ref, c.state, page, 2, c.partner,
                                        {SortingProperty("orderName", c.mode)}, c.total, c.type));
            listed += refsOf(p);
            total = p.total();
        }
        EXPECT_EQ(listed, c.refs);
        EXPECT_EQ(total, c.refs.size());
    }
}

// A field the list does not sort by fails the listing: it is never written into the SQL, nor
// read as the date.
TEST_F(OrderListTest, AnUnknownSortKeyIsRefused) {
    // The second name carries SQL of its own. The third is a key the invoice list does sort by, so
    // the two lists must not share their keys.
    for (const char* field : {"anything", "Order_date; DROP TABLE \"Order\"", "partnerName"}) {
        SCOPED_TRACE(field);
        try {
            await(sales.fetchOrders("", "", 0, 3, "",
                                    {SortingProperty(field, SortingMode::Ascending)}, "",
                                    std::nullopt));
            // Reached only when the listing came back normally.
            ADD_FAILURE() << "listed";
        } catch (const AppException& error) {
            EXPECT_TRUE(error.message().contains("Unknown sort key for orders")) << error.what();
        }
    }
    // All eight orders are there, the cancelled one included, so the table outlived the attempt to
    // drop it.
    EXPECT_EQ(await(db().select("SELECT COUNT(*) AS n FROM \"Order\"")).value(0).value("n"), 8);
}

TEST_F(OrderListTest, FiltersChooseTheOrdersAndTheirCount) {
    struct Case {
        const char* ref;
        const char* state;
        const char* partner;
        const char* total;
        std::optional<OrderType> type;
        QStringList refs;  // by date
    };
    // Filters match part of the text: "conf" finds confirmed, "/0" matches inside a reference, and
    // "150" finds 2150, 150.5 and 1500. Names match whatever their case. Asking for "canceled"
    // outright still lists nothing. Filters given together must all hold: Bensaid with sales gives
    // CMD/04 and CMD/09, and leaves out the purchase CMD/07. Taken as wildcards, "%" would match
    // all seven orders and "_" every order with a named partner.
    const QList<Case> cases = {
        {"",
         "",
         "",
         "",
         std::nullopt,
         {"CMD/02", "CMD/03", "CMD/04", "CMD/05", "CMD/07", "CMD/08", "CMD/09"}},
        {"", "canceled", "", "", std::nullopt, {}},
        {"", "conf", "", "", std::nullopt, {"CMD/02", "CMD/08", "CMD/09"}},
        {"", "", "", "150", std::nullopt, {"CMD/02", "CMD/03", "CMD/05"}},
        {"", "", "aMeL", "", std::nullopt, {"CMD/03", "CMD/05"}},
        {"", "", "Bensaid", "", OrderType::sell, {"CMD/04", "CMD/09"}},
        {"", "", "", "", OrderType::buy, {"CMD/03", "CMD/07"}},
        {"/0", "draft", "", "", std::nullopt, {"CMD/03", "CMD/04", "CMD/05"}},
        // Wildcards in a filter are taken as the letters they are.
        {"%", "", "", "", std::nullopt, {}},
        {"", "", "_", "", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + "|" + c.state + "|" + c.partner + "|" + c.total);
        // One page of 25 holds every match, so the references and the total can be compared
        // directly.
        const Pagination<OrderModel> page = await(sales.fetchOrders(
            c.ref, c.state, 0, 25, c.partner,
            {SortingProperty("orderDate", SortingMode::Ascending)}, c.total, c.type));
        EXPECT_EQ(refsOf(page), c.refs);
        EXPECT_EQ(page.total(), c.refs.size());
    }
}

TEST_F(OrderListTest, APageCarriesItsLinesAndPartnersAndNothingBeyondTheEnd) {
    const Pagination<OrderModel> first = await(
        sales.fetchOrders("", "", 0, 3, "", {SortingProperty("orderDate", SortingMode::Ascending)},
                          "", std::nullopt));
    // Asserted, because the checks below index into these three items.
    ASSERT_EQ(refsOf(first), QStringList({"CMD/02", "CMD/03", "CMD/04"}));
    EXPECT_EQ(first.items()[0].orderLines()->size(), 5);  // five lines, one place on the page
    EXPECT_FALSE(first.items()[0].partnerData());
    // CMD/03 was stored without lines: its list is present but empty, and the order still takes
    // its place on the page.
    EXPECT_TRUE(first.items()[1].orderLines()->isEmpty());
    ASSERT_TRUE(first.items()[1].partnerData());
    EXPECT_EQ(first.items()[1].partnerData()->displayName(), "Amel Haddad");
    // Each line names the order it is listed under, so lines loaded for a whole page have not been
    // mixed up.
    EXPECT_EQ(first.items()[2].orderLines()->first().orderId(), ids.value("CMD/04"));

    // Page 5 of three would begin at place 15, well past the seven orders. The call also passes no
    // sorting at all, which is allowed.
    const Pagination<OrderModel> beyond =
        await(sales.fetchOrders("", "", 5, 3, "", {}, "", std::nullopt));
    EXPECT_TRUE(beyond.items().isEmpty());
    EXPECT_EQ(beyond.total(), 7);
}

class InvoiceListTest : public SalesFixture {
  protected:
    // Six documents are stored, out of date order. INV/2 is cancelled and must not be listed, AV/1
    // is a credit note and must be, and INV/5 has no lines yet still counts. Two of them have no
    // partner.
    void SetUp() override {
        SalesFixture::SetUp();
        const qint64 product = stocked("1");
        const qint64 amel = partnerRow("Amel", "Haddad");
        const qint64 karim = partnerRow("Karim", "Bensaid");
        struct Listed {
            const char* ref;
            int day;
            InvoiceStatus state;
            InvoiceKind kind;
            PaymentMode mode;
            std::optional<qint64> partner;
            int lines;
        };
        const QList<Listed> invoices = {
            {"INV/3", 3, InvoiceStatus::draft, InvoiceKind::invoice, PaymentMode::cash, amel, 2},
            {"INV/1", 1, InvoiceStatus::confirmed, InvoiceKind::invoice, PaymentMode::bank, karim,
             1},
            {"AV/1", 2, InvoiceStatus::confirmed, InvoiceKind::creditNote, PaymentMode::cash,
             std::nullopt, 1},
            {"INV/2", 4, InvoiceStatus::canceled, InvoiceKind::invoice, PaymentMode::cash, amel, 1},
            {"INV/4", 5, InvoiceStatus::paid, InvoiceKind::invoice, PaymentMode::check, amel, 1},
            {"INV/5", 6, InvoiceStatus::partiallyPaid, InvoiceKind::invoice, PaymentMode::cash,
             std::nullopt, 0},
        };
        for (const Listed& i : invoices) {
            QList<InvoiceLineModel> lines;
            // Each line is worth 2, so a document's total is twice its number of lines.
            for (int n = 0; n < i.lines; ++n)
                lines.append(InvoiceLineModel({.productId = product,
                                               .description = QStringLiteral("L%1").arg(n),
                                               .quantity = d("1"),
                                               .unitPrice = d("2"),
                                               .totalAmount = d("2")}));
            await(sales.addInvoice(InvoiceModel({.invoiceRef = QString::fromLatin1(i.ref),
                                                 .partnerID = i.partner,
                                                 .invoiceDate = listDay(i.day),
                                                 .paymentMode = i.mode,
                                                 .invoiceStatus = i.state,
                                                 .invoiceLines = lines,
                                                 .kind = i.kind})));
        }
    }
    static QStringList refsOf(const Pagination<InvoiceModel>& page) {
        QStringList refs;
        for (const InvoiceModel& invoice : page.items()) refs.append(invoice.invoiceRef());
        return refs;
    }
    // Five documents in pages of two come as 2, 2 and 1. The total is checked on each page, so
    // every sort is also a check that INV/2 stays out.
    QStringList allPages(const QList<SortingProperty>& sorting) {
        QStringList refs;
        for (int page = 0; page < 3; ++page) {
            const Pagination<InvoiceModel> p =
                await(sales.fetchInvoicesList("", page, 2, "", "", sorting));
            EXPECT_EQ(p.total(), 5);
            refs += refsOf(p);
        }
        return refs;
    }
};

TEST_F(InvoiceListTest, CreditNotesAreListedBesideInvoicesAndCancelledOnesNever) {
    // The credit note sits between the invoices by its own date, the second day. By reference "AV"
    // comes before "INV", so it leads when ascending and closes when descending.
    EXPECT_EQ(allPages({SortingProperty("invoiceDate", SortingMode::Ascending)}),
              QStringList({"INV/1", "AV/1", "INV/3", "INV/4", "INV/5"}));
    EXPECT_EQ(allPages({SortingProperty("invoiceDate", SortingMode::Descending)}),
              QStringList({"INV/5", "INV/4", "INV/3", "AV/1", "INV/1"}));
    EXPECT_EQ(allPages({SortingProperty("invoiceRef", SortingMode::Ascending)}),
              QStringList({"AV/1", "INV/1", "INV/3", "INV/4", "INV/5"}));
    EXPECT_EQ(allPages({SortingProperty("invoiceRef", SortingMode::Descending)}),
              QStringList({"INV/5", "INV/4", "INV/3", "INV/1", "AV/1"}));
}

// Every field the invoice list offers sorts by itself (equal values by storage), and any other
// fails the listing.
TEST_F(InvoiceListTest, EachSortKeySortsByItsOwnField) {
    struct Case {
        const char* field;
        SortingMode mode;
        QStringList refs;
    };
    // Several documents share each name or mode, so these cases also settle how ties fall. The
    // cash ones, INV/3, AV/1 and INV/5, keep their storing order in both directions, and so do
    // Amel Haddad's INV/3 and INV/4.
    const QList<Case> cases = {
        {"date", SortingMode::Ascending, {"INV/1", "AV/1", "INV/3", "INV/4", "INV/5"}},
        // No partner reads as an empty name; then Amel Haddad, then Karim Bensaid.
        {"partnerName", SortingMode::Ascending, {"AV/1", "INV/5", "INV/3", "INV/4", "INV/1"}},
        {"partnerName", SortingMode::Descending, {"INV/1", "INV/3", "INV/4", "AV/1", "INV/5"}},
        // bank, cash, check by their stored names.
        {"paymentMode", SortingMode::Ascending, {"INV/1", "INV/3", "AV/1", "INV/5", "INV/4"}},
        {"paymentMode", SortingMode::Descending, {"INV/4", "INV/3", "AV/1", "INV/5", "INV/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field));
        EXPECT_EQ(allPages({SortingProperty(c.field, c.mode)}), c.refs);
    }
    // "date" and "invoiceDate" name the same field, so both must be offered.
    EXPECT_EQ(InvoiceService::invoiceSortKeys(),
              (QStringList{"date", "invoiceDate", "invoiceRef", "partnerName", "paymentMode"}));
    // An invoice does have a status, but the list does not offer it as a sort key, so asking for
    // it must throw.
    EXPECT_THROW(await(sales.fetchInvoicesList(
                     "", 0, 2, "", "", {SortingProperty("status", SortingMode::Ascending)})),
                 AppException);
}

TEST_F(InvoiceListTest, FiltersChooseTheInvoicesAndTheirCount) {
    struct Case {
        const char* ref;
        const char* partner;
        const char* mode;
        QStringList refs;
    };
    // The cancelled INV/2 is Amel Haddad's and paid in cash, so it would turn up in the first two
    // cases if it were not left out. In the fourth case reference, partner and mode must all hold,
    // and only INV/1 meets them. A mode that matches no document gives an empty list, not an
    // error.
    const QList<Case> cases = {{"", "", "cash", {"AV/1", "INV/3", "INV/5"}},
                               {"", "haddad", "", {"INV/3", "INV/4"}},
                               {"AV", "", "", {"AV/1"}},
                               {"INV", "Karim", "bank", {"INV/1"}},
                               {"", "", "virement", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + "|" + c.partner + "|" + c.mode);
        const Pagination<InvoiceModel> page = await(sales.fetchInvoicesList(
            c.ref, 0, 25, c.partner, c.mode, {SortingProperty("date", SortingMode::Ascending)}));
        EXPECT_EQ(refsOf(page), c.refs);
        EXPECT_EQ(page.total(), c.refs.size());
    }
    // INV/3 is the document with two lines. It must fill one place on the page, carry both lines,
    // and total 2 + 2 = 4.
    const Pagination<InvoiceModel> first =
        await(sales.fetchInvoicesList("INV/3", 0, 25, "", "", {}));
    // Stops the test before the checks below index into an empty page.
    ASSERT_EQ(first.items().size(), 1);
    EXPECT_EQ(first.items()[0].invoiceLines()->size(), 2);
    EXPECT_EQ(first.items()[0].totalAmount(), d("4"));
    ASSERT_TRUE(first.items()[0].partnerData());
    EXPECT_EQ(first.items()[0].partnerData()->displayName(), "Amel Haddad");
}

}  // namespace
}  // namespace kordavel::test

namespace kordavel::test {
namespace {

// A partner filter that matches more orders than the count's bound reads them in the list's
// order and still lists exactly that partner's orders, page after page, in both directions.
TEST_F(OrderListTest, APartnerFilterMatchingManyOrdersListsThemInTheListsOrder) {
    // The fixture keeps the orders' ids but not the partners', so hers is looked up by first name.
    const qint64 amel = await(db().select("SELECT \"ID\" FROM \"Partner\" WHERE \"FirstName\" = "
                                          "'Amel'"))
                            .value(0)
                            .value("ID")
                            .toLongLong();
    // Adds 1200 sales without lines, one for each minute from 2025-01-01 00:01 to 20:00. Every
    // date differs, so no ties arise, and all lie before the seeded orders of January 2026. With
    // CMD/05 her sales come to 1201.
    await(db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) INSERT "
        "INTO \"Order\" (\"Order_ref\", \"Order_state\", \"OrderType\", \"Partner_ID\", "
        "\"Order_date\", \"Total_amount\") SELECT printf('BULK/%04d', i), 'draft', 'sell', "
        "?, strftime('%Y-%m-%dT%H:%M:%fZ', '2025-01-01', "
        "'+' || i || ' minutes'), '1' FROM n",
        amel));
    for (const SortingMode mode : {SortingMode::Ascending, SortingMode::Descending}) {
        SCOPED_TRACE(mode == SortingMode::Ascending ? "ascending" : "descending");
        // Her sale of the seed (CMD/05; CMD/01 is cancelled, CMD/03 a purchase) is the newest.
        QStringList expected;
        // Four digits padded with zeros, to match the printf that wrote the references.
        for (int i = 1; i <= 1200; ++i)
            expected << QStringLiteral("BULK/%1").arg(i, 4, 10, QChar('0'));
        expected << "CMD/05";
        // A plain reversal is right here, because no two of these orders share a date.
        if (mode == SortingMode::Descending) std::reverse(expected.begin(), expected.end());
        QStringList listed;
        // 24 pages of 25 read the first 600 orders. Ascending, these are BULK/0001 to BULK/0600;
        // descending, CMD/05 and then BULK/1200 down to BULK/0602.
        for (int page = 0; page < 24; ++page) {
            const Pagination<OrderModel> p = await(sales.fetchOrders(
                "", "", page, 25, "amel", {SortingProperty("date", mode)}, "", OrderType::sell));
            listed += refsOf(p);
            if (page == 0) {
                // 1201 orders match, but the count stops at 1001, so this total means "more than
                // 1000" and is not the exact number. The pages themselves still list every order
                // in turn.
                EXPECT_EQ(p.total(), 1001);
            }
        }
        EXPECT_EQ(listed, expected.mid(0, 600));
        // With no sorting given, CMD/05, the newest of her sales, leads the first page.
        const Pagination<OrderModel> first =
            await(sales.fetchOrders("", "", 0, 25, "amel", {}, "", OrderType::sell));
        EXPECT_EQ(refsOf(first).first(), "CMD/05");
    }
}

}  // namespace
}  // namespace kordavel::test
