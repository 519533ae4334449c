/*
 * Checks the figures a sales report gives for a period: totals, averages, the series of days, the
 * product ranking and the best customer. The database tests share a fixture that sets the process
 * time zone before dates are built and puts it back afterwards, since the expected days are local
 * ones. They load a report from an explicit start, end and present moment, then compare its
 * figures, with sales rows inserted first where needed. The last test uses neither database nor
 * local zone and works on a report filled in by hand.
 */
#include "core/services/management/sales_report/sales_report.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"
#include "tests/support/sales_rows.h"

#include <ctime>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;
using Rows = kordavel::test::SalesRows;

namespace {

// Qt::LocalTime follows the process's zone, so this gives Algiers times only once SetUp has set
// TZ.
QDateTime algiers(int month, int day, int hour = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, 0), Qt::LocalTime);
}

// Local days are Algiers days (UTC+1 all year), so that a sale late in the UTC evening falls on
// the next local day.
class SalesReportTest : public kordavel::test::DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        _previousZone = qgetenv("TZ");
        _hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Africa/Algiers");
        // The C library keeps its own copy of the zone; without tzset the new TZ might not reach
        // local time conversions.
        tzset();
    }
    void TearDown() override {
        if (_hadZone)
            qputenv("TZ", _previousZone);
        else
            qunsetenv("TZ");
        tzset();
        DatabaseFixture::TearDown();
    }
    // The present is an argument, so a case can place it after the period or inside it without
    // depending on the clock.
    SalesReport report(QDateTime from, QDateTime to, QDateTime now) {
        return await(SalesReport::load(db(), std::move(from), std::move(to), std::move(now)));
    }
    static QList<std::pair<QDate, Decimal>> dailyOf(const SalesReport& r) {
        QList<std::pair<QDate, Decimal>> days;
        for (const DailySales& day : r.daily) {
            // Checked before the time is dropped below, as comparing dates alone would hide an
            // entry that is not at local midnight. EXPECT is needed here: a fatal ASSERT cannot be
            // used in a function that returns a value.
            EXPECT_EQ(day.date.time(), QTime(0, 0));
            days.append({day.date.date(), day.total});
        }
        return days;
    }

    Rows rows{db()};

  private:
    QByteArray _previousZone;
    // qgetenv returns an empty array both for an unset variable and for an empty one; this flag
    // lets TearDown tell them apart.
    bool _hadZone = false;
};

TEST_F(SalesReportTest, FiguresOfAPeriodWithLocalDaysTopCataloguesAndBestCustomer) {
    QList<qint64> products;
    // Indexes are one behind the names: products[0] belongs to C1 and products[5] to C6.
    for (int i = 1; i <= 6; ++i) products.append(rows.product(rows.catalog(QString("C%1").arg(i))));
    const qint64 loose = rows.product();  // no catalogue: never ranked
    const qint64 alpha = rows.partner(QString("Alpha"));
    const qint64 beta = rows.partner(QString("Beta"));
    const qint64 gamma = rows.partner(QString(""), QString("Gamma"));

    // 00:30 on 1 March in Algiers.
    const qint64 counter = rows.order({.state = "blocked", .date = "2026-02-28T23:30:00.000Z"});
    const qint64 counterTicket =
        rows.ticket({.order = counter, .ref = QString("T1"), .date = "2026-02-28T23:30:00.000Z"});
    // The order is given no total and no lines, so its 150 comes from these ticket lines. C1 gets
    // 100 in the ranking, while the other 50 counts only in the totals.
    rows.ticketLine(counterTicket, products[0], "100");
    rows.ticketLine(counterTicket, loose, "50");
    // A till sale to Alpha: the order's lines are ranked, not the ticket's.
    const qint64 toAlpha = rows.order({.state = "blocked",
                                       .partner = alpha,
                                       .date = "2026-03-02T10:00:00.000Z",
                                       .total = QString("300")});
    rows.orderLine(toAlpha, products[1], "200");
    rows.orderLine(toAlpha, products[2], "100");
    // An amount that is not a number adds nothing: C3 stays at 100.
    rows.orderLine(toAlpha, products[2], "n/a");
    const qint64 alphaTicket = rows.ticket({.order = toAlpha, .ref = QString("T2")});
    // If this line were ranked, C6 would reach 1004 with Gamma's 5 and pass C4's 400.
    rows.ticketLine(alphaTicket, products[5], "999");
    // Beta's invoiced order, 23:30 on 3 March in Algiers, credited for 100: the credit lowers
    // the totals, not the ranking. Beta ties with Alpha and is met first (newest first).
    const qint64 toBeta =
        rows.order({.partner = beta, .date = "2026-03-03T22:30:00.000Z", .total = QString("400")});
    rows.orderLine(toBeta, products[3], "400");
    rows.invoice({.order = toBeta, .ref = QString("INV/1"), .state = "paid"});
    const qint64 credit =
        rows.invoice({.order = toBeta, .ref = QString("AV/1"), .kind = "creditNote"});
    // Beta's sale counts for 400 - 100 = 300, while C4 keeps 400 in the ranking.
    rows.invoiceLine(credit, products[3], "100");
    const qint64 toGamma =
        rows.order({.partner = gamma, .date = "2026-03-01T12:00:00.000Z", .total = QString("65")});
    rows.orderLine(toGamma, products[4], "50");
    rows.orderLine(toGamma, products[0], "10");
    // With only 5, C6 comes sixth and drops out of the five ranked catalogues. The excluded rows
    // below also use C6, so counting one by mistake would put it first.
    rows.orderLine(toGamma, products[5], "5");
    // Outside the period: 00:30 on 4 March in Algiers, undated, or cancelled.
    const qint64 late = rows.order(
        {.partner = alpha, .date = "2026-03-03T23:30:00.000Z", .total = QString("1000")});
    rows.orderLine(late, products[5], "1000");
    const qint64 undated = rows.order({.partner = gamma, .total = QString("5000")});
    rows.orderLine(undated, products[5], "5000");
    const qint64 cancelled = rows.ticket(
        {.ref = QString("T7"), .date = "2026-03-02T08:00:00.000Z", .state = "canceled"});
    rows.ticketLine(cancelled, products[5], "1000");

    const SalesReport r = report(algiers(3, 1), algiers(3, 4), algiers(3, 20, 9));
    // 150 at the counter + 300 for Alpha + 300 for Beta + 65 for Gamma. The credit note lowers the
    // sum but is not a sale of its own, hence a count of 4 and a basket of 815 / 4.
    EXPECT_EQ(r.total, d("815"));
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.averageBasket(), d("203.75"));
    EXPECT_EQ(r.days(), 3);
    EXPECT_EQ(r.perDay(), d("271.67"));
    // 1 March adds the counter's 150 and Gamma's 65; 815 over the three days is 271.666...,
    // rounded to 271.67.
    const QList<std::pair<QDate, Decimal>> expectedDays = {{QDate(2026, 3, 1), d("215")},
                                                           {QDate(2026, 3, 2), d("300")},
                                                           {QDate(2026, 3, 3), d("300")}};
    EXPECT_EQ(dailyOf(r), expectedDays);

    QList<std::pair<QString, Decimal>> top;
    for (const RankedItem& item : r.topProducts) top.append({item.label, item.amount});
    // C1 adds up two sources: 100 from the counter ticket and 10 from Gamma's order.
    const QList<std::pair<QString, Decimal>> expectedTop = {
        {"C4", d("400")}, {"C2", d("200")}, {"C1", d("110")}, {"C3", d("100")}, {"C5", d("50")}};
    EXPECT_EQ(top, expectedTop);
    // ASSERT stops the test here, before the empty optional would be dereferenced.
    ASSERT_TRUE(r.bestProduct().has_value());
    EXPECT_EQ(r.bestProduct()->label, QStringLiteral("C4"));
    ASSERT_TRUE(r.bestCustomer.has_value());
    EXPECT_EQ(r.bestCustomer->label, QStringLiteral("Beta"));
    EXPECT_EQ(r.bestCustomer->amount, d("300"));
}

TEST_F(SalesReportTest, AnEmptyPeriodAndPeriodsEndingLaterOrShorterThanADay) {
    struct Case {
        const char* name;
        QDateTime from;
        QDateTime to;
        QDateTime now;
        int days;
        QList<QDate> series;
    };
    // The number of days and the series differ on purpose. A finished period counts whole days, at
    // least one, so 36 hours give 1, while the series lists both dates touched. A period still
    // running stops at the present and counts today in full: 1 March to 15:00 on 3 March gives 3.
    // An end at midnight adds no date.
    const QList<Case> cases = {
        {"past period",
         algiers(3, 1),
         algiers(3, 4),
         algiers(3, 20),
         3,
         {QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 3, 3)}},
        {"ends in the future: up to today",
         algiers(3, 1),
         algiers(4, 1),
         algiers(3, 3, 15),
         3,
         {QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 3, 3)}},
        {"a few hours",
         algiers(3, 1, 10),
         algiers(3, 1, 14),
         algiers(3, 20),
         1,
         {QDate(2026, 3, 1)}},
        {"a day and a half",
         algiers(3, 1, 0),
         algiers(3, 2, 12),
         algiers(3, 20),
         1,
         {QDate(2026, 3, 1), QDate(2026, 3, 2)}},
        {"across the end of a month",
         algiers(2, 27),
         algiers(3, 2),
         algiers(3, 20),
         3,
         {QDate(2026, 2, 27), QDate(2026, 2, 28), QDate(2026, 3, 1)}},
    };
    for (const Case& c : cases) {
        const SalesReport r = report(c.from, c.to, c.now);
        // No sales are inserted, so the averages must give zero even with a count of 0, and the
        // series must still hold its days, each at zero.
        EXPECT_EQ(r.total, d("0")) << c.name;
        EXPECT_EQ(r.count, 0) << c.name;
        EXPECT_EQ(r.averageBasket(), d("0")) << c.name;
        EXPECT_EQ(r.perDay(), d("0")) << c.name;
        EXPECT_EQ(r.days(), c.days) << c.name;
        EXPECT_FALSE(r.bestProduct().has_value()) << c.name;
        EXPECT_FALSE(r.bestCustomer.has_value()) << c.name;
        QList<QDate> series;
        for (const auto& [day, total] : dailyOf(r)) {
            series.append(day);
            EXPECT_EQ(total, d("0")) << c.name;
        }
        EXPECT_EQ(series, c.series) << c.name;
    }
}

// Days are calendar days where summer time starts and ends: March in Paris has 31 of them,
// though 743 hours.
TEST_F(SalesReportTest, DaysAreCalendarDaysUnderSummerTime) {
    // Replaces the fixture's Algiers zone for this test. TearDown restores the value saved before
    // SetUp, so nothing has to be undone here.
    qputenv("TZ", "Europe/Paris");
    tzset();
    const auto paris = [](int month, int day, int hour = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, 0), Qt::LocalTime);
    };
    struct Case {
        const char* name;
        QDateTime from;
        QDateTime to;
        QDateTime now;
        int days;
        int series;
    };
    // Clocks go forward on 29 March 2026, so noon on the 28th to noon on the 30th lasts 47 hours
    // yet counts 2 days; dividing by 24 hours would give 1. Ending at 11:00 leaves the second day
    // incomplete, so 1. Both touch three dates.
    const QList<Case> cases = {
        {"March", paris(3, 1), paris(4, 1), paris(4, 10), 31, 31},
        {"October", paris(10, 1), paris(11, 1), paris(11, 10), 31, 31},
        {"the weekend summer time starts", paris(3, 28), paris(3, 30), paris(4, 10), 2, 2},
        {"March, still running on the 29th", paris(3, 1), paris(4, 1), paris(3, 29, 15), 29, 29},
        {"from noon to noon over the change", paris(3, 28, 12), paris(3, 30, 12), paris(4, 10), 2,
         3},
        {"from noon to before noon", paris(3, 28, 12), paris(3, 30, 11), paris(4, 10), 1, 3},
    };
    for (const Case& c : cases) {
        const SalesReport r = report(c.from, c.to, c.now);
        EXPECT_EQ(r.days(), c.days) << c.name;
        EXPECT_EQ(r.daily.size(), c.series) << c.name;
    }
}

TEST(SalesReportShare, CutsAfterSixDecimalsThenRoundsHalfAwayFromZero) {
    struct Case {
        const char* amount;
        qint64 parts;
        const char* expected;
    };
    // 2 / 3 is cut to 0.666666 and gives 0.67. 1 / 8 is exactly 0.125, a half, so it goes to 0.13,
    // and its negative to -0.13 rather than -0.12.
    const QList<Case> cases = {{"100", 3, "33.33"}, {"2", 3, "0.67"},           {"1", 8, "0.13"},
                               {"-1", 8, "-0.13"},  {"10", 4, "2.5"},           {"0", 7, "0"},
                               {"0.004", 1, "0"},   {"1000000", 7, "142857.14"}};
    for (const Case& c : cases)
        EXPECT_EQ(SalesReport::share(d(c.amount), c.parts), d(c.expected))
            << c.amount << " / " << c.parts;

    SalesReport r;
    r.total = d("100");
    // UTC keeps these dates independent of the machine's zone.
    r.from = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    r.to = r.from.addDays(3);
    // Computed after the end, so the period is complete and counts 3 days. With 3 sales as well,
    // both averages divide 100 by 3.
    r.computedAt = r.to.addDays(1);
    r.count = 3;
    EXPECT_EQ(r.perDay(), d("33.33"));
    EXPECT_EQ(r.averageBasket(), d("33.33"));
}

}  // namespace
