/*
 * Checks the dashboard figures that the journal service computes from stored accounting, invoice,
 * order and product rows. The tests insert rows straight into the database, set the test clock,
 * await computeDashboardSummary and compare the result as short texts. Sales, balances and taxes
 * come from journal entries, while the invoice repartition and the listed invoices come from rows
 * of their own, so a test has to fill both. The clock must be set before the summary is computed,
 * because it decides which month and day are current. The percent change and the net worth are
 * also tested directly, without stored data.
 */
#include "tests/core/services/management/accounting/reports_fixture.h"

#include <tuple>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

class DashboardTest : public kordavel::test::ReportsFixture {
  protected:
    // Quantity is 1 and the discount 0, so the unit price and the line total are the same amount.
    void invoiceLine(qint64 invoiceId, const char* total, qint64 productId) {
        await(db().insert(
            "INSERT INTO \"Invoice_line\" (\"Description\", \"Quantity\", "
            "\"Discount\", \"Total_amount\", \"UnitOfMesure\", \"Unit_price\", "
            "\"invoice_ID\", \"Product_ID\") VALUES ('x', '1', '0', ?, 'unit', ?, "
            "?, ?)",
            QString::fromLatin1(total), QString::fromLatin1(total), invoiceId, productId));
    }
    // A null type or an empty archived value is stored as NULL, which is a different state from
    // false.
    qint64 catalog(const char* type, std::optional<bool> archived) {
        return await(
            db().insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"Archived\") "
                        "VALUES ('c', ?, ?)",
                        optionalText(type), archived));
    }
    qint64 variant(qint64 catalogId, const char* quantity) {
        return await(
            db().insert("INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", \"Quantity\", "
                        "\"ProductCatalog_ID\") VALUES ('1', '2', ?, ?)",
                        optionalText(quantity), catalogId));
    }
    // Joins the value and its change, as in "900 28.57". An absent change reads "none", which
    // keeps it apart from a change of 0.
    static QString trend(const TrendModel& t) {
        return t.value().toString() + u' ' +
               (t.changePct() ? t.changePct()->toString() : QStringLiteral("none"));
    }
    static QStringList describe(const QList<RecentActivityItemModel>& items) {
        QStringList text;
        for (const RecentActivityItemModel& item : items)
            text << QStringLiteral("%1 %2 %3 %4")
                        .arg(item.reference(), item.label(), item.amount().toString(),
                             enumName(item.status()));
        return text;
    }
};

TEST_F(DashboardTest, ChangePercentIsExactOrCutAfterTwoPlaces) {
    struct Case {
        const char* current;
        const char* previous;
        std::optional<const char*> change;
    };
    // The change is (current - previous) / previous * 100. An endless quotient is cut, not
    // rounded: -200 against 300 gives -166.66. One that ends keeps all its places, as 0.001 does.
    // A previous value of 0 gives no change, and a negative one keeps its sign: (0 + 100) / -100
    // is -100 percent.
    const Case cases[] = {
        {"400", "300", "33.33"},    {"250", "200", "25"},  {"1", "8", "-87.5"},
        {"5", "0", std::nullopt},   {"0", "-100", "-100"}, {"1000.01", "1000", "0.001"},
        {"-200", "300", "-166.66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        const std::optional<Decimal> change =
            AccountingServiceImpl::changePct(d(c.current), d(c.previous));
        // Ends the test on a mismatch, so an absent expected text is not dereferenced below.
        ASSERT_EQ(change.has_value(), c.change.has_value());
        if (change) {
            EXPECT_EQ(*change, d(*c.change));
        }
    }
}

TEST_F(DashboardTest, NetWorthGivesTheZakatBase) {
    auto rows = [](std::initializer_list<std::tuple<const char*, const char*, const char*>> list) {
        QList<TrialBalanceRowModel> result;
        for (const auto& [account, debit, credit] : list)
            result.append(TrialBalanceRowModel(account, "", d(debit), d(credit)));
        return result;
    };
    // The net worth may be negative: 10000 credited on 512 counts in full, and the 9 on 700 has no
    // part in it.
    EXPECT_EQ(AccountingServiceImpl::netFromRows(
                  rows({{"512", "0", "10000"}, {"411", "0", "0"}, {"700", "0", "9"}})),
              d("-10000"));
    // 60000 + 20000 + 30000 + 5000 - 15000 = 100000. The rows on 101 and 601 are left out.
    EXPECT_EQ(AccountingServiceImpl::netFromRows(rows({{"2", "60000", "0"},
                                                       {"31", "20000", "0"},
                                                       {"411", "30000", "0"},
                                                       {"401", "0", "15000"},
                                                       {"512", "5000", "0"},
                                                       {"101", "0", "999"},
                                                       {"601", "7", "0"}})),
              d("100000"));
}

TEST_F(DashboardTest, SummaryOfTheFixedJournalInMidFebruary) {
    writeJournal();
    // Seven variants, of which the low stock count below expects 3. They vary in quantity (absent,
    // whole, fractional), product type and archived flag.
    const qint64 storable = catalog("storable", std::nullopt);
    const qint64 low = variant(storable, "3");
    variant(storable, nullptr);
    variant(storable, "12");
    variant(storable, "5");
    variant(catalog("service", false), "0");
    variant(catalog("storable", true), "1");
    variant(catalog(nullptr, false), "5.5");
    const qint64 cevital = partner("Cevital", nullptr, nullptr);
    const qint64 amina = partner(nullptr, "Amina", nullptr);
    const qint64 haddad = partner("", nullptr, "Haddad");
    invoice(1, cevital, std::nullopt, "2024-06-10T10:00:00.000Z", "paid");
    invoice(2, cevital, std::nullopt, "2025-01-15T10:00:00.000Z", "confirmed");
    invoice(3, std::nullopt, order(amina, "2025-01-30T10:00:00.000Z", "sell", "1190"),
            "2025-01-31T23:00:00.000Z", "partiallyPaid");
    invoice(4, haddad, std::nullopt, "2025-02-14T10:00:00.000 +01:00", "confirmed", "creditNote",
            "100");
    invoiceLine(4, "600", low);
    invoiceLine(4, "400", low);
    invoice(5, std::nullopt, std::nullopt, "2025-02-10T09:00:00.000Z", "draft", "invoice", "50",
            "FAC/5/2025");
    invoiceLine(5, "300", low);
    invoice(6, cevital, std::nullopt, "2025-01-20T09:00:00.000Z", "canceled");
    invoice(7, cevital, std::nullopt, nullptr, "confirmed");
    // A purchase at the very instant of the credit note comes after it.
    const qint64 purchase = order(std::nullopt, "2025-02-14T09:00:00.000Z", "buy", "3570");

    clock.set(local(2025, 2, 15, 10));
    const DashboardSummaryModel summary = await(journal.computeDashboardSummary());
    // Account 700 in February: 1000 less the credit note of 100 is 900, against 500 + 200 in
    // January, and 200 / 700 is 28.57 percent. The 100 on 706 is not part of January's sales.
    EXPECT_EQ(trend(summary.sales()), "900 28.57");
    // Balance of 411: 1190.50 + 595 + 1190 - 119 = 2856.5, against 1785.5 before February.
    EXPECT_EQ(trend(summary.receivables()), "2856.5 59.98");
    // Payables, zakat and treasury against the start of February.
    EXPECT_EQ(trend(summary.payables()), "3570 0");
    // The result does count 706 and the charge on 642: 900 - 20 = 880, against 500 + 200 + 100 =
    // 800 in January.
    EXPECT_EQ(trend(summary.result()), "880 10");
    // 20 on 4471 plus 10 on 44575, without the VAT on 4457. Both accounts were empty before
    // February, hence no change.
    EXPECT_EQ(trend(summary.taxDue()), "30 none");
    // Net worth 2856.5 + 570 + 7 + 11352 - 4099.08.
    // Then: 1785.5 + 570 + 10338 - 3893.08 = 8800.42.
    EXPECT_EQ(trend(summary.profitTaxEstimate()), "267.1605 21.43");
    // 512 holds 10105 and 53 holds 1247, entries dated after the clock included. The estimate
    // above is 2.5 percent of the net worth: 10686.42 * 0.025 = 267.1605.
    EXPECT_EQ(trend(summary.treasury()), "11352 9.8");
    // The credit note of 14 February makes yesterday's sales -100, which is why the change is a
    // number and not "none".
    EXPECT_EQ(trend(summary.todaySales()), "0 -100");
    EXPECT_EQ(summary.lowStockCount(), 3);

    QStringList months;
    for (const MonthlyAmountModel& m : summary.monthlySales())
        months << m.month().toString(Qt::ISODate) + u' ' + m.amount().toString();
    // Twelve months, oldest first, ending with the current one; a month without sales is listed
    // with 0.
    EXPECT_EQ(months,
              (QStringList{"2024-03-01 0", "2024-04-01 0", "2024-05-01 0", "2024-06-01 1000.42",
                           "2024-07-01 0", "2024-08-01 0", "2024-09-01 0", "2024-10-01 0",
                           "2024-11-01 0", "2024-12-01 0", "2025-01-01 700", "2025-02-01 900"}));

    EXPECT_EQ(summary.invoiceRepartition(), InvoiceRepartitionModel(1, 3, 1));
    // An invoice or order without a reference is named from its id, and a dash stands for an
    // absent partner.
    EXPECT_EQ(describe(summary.recentActivity()),
              (QStringList{"FAC-4 Haddad -900 creditNote",
                           QStringLiteral("CMD-%1 — 3570 purchase").arg(purchase),
                           "FAC/5/2025 — 300 draft"}));
}

TEST_F(DashboardTest, JanuaryComparesWithDecemberAndAFirstMonthHasNoChange) {
    entry("2024-12-10T10:00:00.000Z", "FAC/1", "INVOICE_SALE", 1,
          {{"411", "100", nullptr}, {"700", nullptr, "100"}});
    entry("2025-01-05T10:00:00.000Z", "FAC/2", "INVOICE_SALE", 2,
          {{"411", "150", nullptr}, {"700", nullptr, "150"}});
    clock.set(local(2025, 1, 15, 12));
    const DashboardSummaryModel january = await(journal.computeDashboardSummary());
    EXPECT_EQ(trend(january.sales()), "150 50");
    EXPECT_EQ(january.monthlySales().first().month(), QDate(2024, 2, 1));
    EXPECT_EQ(january.monthlySales().last().month(), QDate(2025, 1, 1));
    // The list starts in February 2024, so index 10 is December.
    EXPECT_EQ(january.monthlySales().at(10).amount(), d("100"));

    clock.set(local(2024, 12, 31, 23, 59));
    const DashboardSummaryModel first = await(journal.computeDashboardSummary());
    EXPECT_EQ(trend(first.sales()), "100 none");
    // The whole journal now (the January sale included) against nothing before December.
    EXPECT_EQ(trend(first.receivables()), "250 none");
    EXPECT_EQ(trend(first.result()), "100 none");
    // A sale in the journal is not an activity by itself, and no invoice or order row is stored
    // here.
    EXPECT_TRUE(first.recentActivity().isEmpty());
}

// Today and yesterday are local calendar days, also on the days summer time starts (23 hours)
// and ends (25 hours).
TEST_F(DashboardTest, TodayAndYesterdayAreCalendarDaysUnderSummerTime) {
    // Replaces the zone chosen by SetUp until TearDown restores the machine's own. It has to
    // precede the local() calls below, which depend on the zone in force.
    qputenv("TZ", "Europe/Paris");
    tzset();
    struct Case {
        const char* name;
        QDateTime now;
        const char* today;
    };
    // 23:30 on 28 March (UTC+1), 10:00 on 29 March (UTC+2), 09:00 on 30 March, 23:30 on
    // 25 October (UTC+1 again since 03:00).
    entry("2026-03-28T22:30:00.000Z", "TCK/1", "TICKET", 1,
          {{"53", "100", nullptr}, {"700", nullptr, "100"}});
    entry("2026-03-29T08:00:00.000Z", "TCK/2", "TICKET", 2,
          {{"53", "50", nullptr}, {"700", nullptr, "50"}});
    entry("2026-03-30T07:00:00.000Z", "TCK/3", "TICKET", 3,
          {{"53", "200", nullptr}, {"700", nullptr, "200"}});
    entry("2026-10-25T22:30:00.000Z", "TCK/4", "TICKET", 4,
          {{"53", "40", nullptr}, {"700", nullptr, "40"}});
    // On 30 March, yesterday is the 29th alone: (200 - 50) / 50 is 300 percent. Going back 24
    // hours from midnight would reach 23:00 on the 28th and add the sale of 100. On 25 October,
    // midnight plus 24 hours is only 23:00, which would drop the sale of 40.
    const Case cases[] = {
        {"the day after the 23-hour day", local(2026, 3, 30, 12), "200 300"},
        {"the 23-hour day itself", local(2026, 3, 29, 12), "50 -50"},
        {"late on the 25-hour day", local(2026, 10, 25, 23, 45), "40 none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(c.now);
        EXPECT_EQ(trend(await(journal.computeDashboardSummary()).todaySales()), c.today);
    }
}

TEST_F(DashboardTest, CapitalMovementsShowTheirLineOn108) {
    entry("2025-02-02T10:00:00.000Z", "CAP-IN", "CAPITAL_INJECTION", 1,
          {{"512", "5000", nullptr}, {"108", nullptr, "5000"}});
    entry("2025-02-03T10:00:00.000 +01:00", "CAP-OUT", "CAPITAL_WITHDRAWAL", 2,
          {{"108", "1200", nullptr}, {"512", nullptr, "1200"}});
    entry("2025-02-04T10:00:00.000Z", "CAP-NO-108", "CAPITAL_INJECTION", 3,
          {{"512", "1", nullptr}, {"101", nullptr, "1"}});
    entry(nullptr, "CAP-UNDATED", "CAPITAL_WITHDRAWAL", 4,
          {{"108", "9", nullptr}, {"512", nullptr, "9"}});
    clock.set(local(2025, 2, 15, 10));
    // A credit on 108 shows as positive and a debit as negative, the later movement first. The
    // entry without a line on 108 and the undated one are not listed.
    EXPECT_EQ(describe(await(journal.computeDashboardSummary()).recentActivity()),
              (QStringList{"CAP-OUT — -1200 withdrawal", "CAP-IN — 5000 injection"}));
}

}  // namespace
