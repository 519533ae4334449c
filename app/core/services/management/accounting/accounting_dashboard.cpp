/*
 * Computes the dashboard summary: month figures, balances, tax estimates, recent activity and low
 * stock, most with a percentage of change. The date limits are fixed first, then one unit of work
 * does the database reads, and the rest is arithmetic in memory. The journal arrives as debit and
 * credit totals per account and period and is laid out in monthly buckets, so a balance at any
 * month start is a sum of buckets and not another query. Month figures are compared with the month
 * before, balances with their state at the start of this month, and today's sales with
 * yesterday's.
 */
#include "core/models/business/product_catalog_model.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/tables/table_support.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/accounting/report_queries.h"
#include "core/services/management/product/stock_sql_values.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace kordavel {

namespace {

// Parsed from text because 0.025 has no exact binary form; a double would bring a rounding error
// into the amounts.
const Decimal& zakatRate() {
    static const Decimal rate = Decimal::parse(u"0.025");
    return rate;
}

// The account must match in full: asking for "411" does not take in a row "4110". An account
// without a row counts as zero.
Decimal dashboardBalanceFor(const QList<TrialBalanceRowModel>& rows, const QString& account) {
    for (const TrialBalanceRowModel& row : rows)
        if (row.account() == account) return row.balance();
    return Decimal();
}

// Balances are added with their sign, so an overdrawn account lowers the total: 500 and -120 give
// 380.
Decimal dashboardTreasuryOf(const QList<TrialBalanceRowModel>& rows) {
    Decimal total;
    for (const TrialBalanceRowModel& row : rows)
        if (row.account().startsWith(u'5')) total += row.balance();
    return total;
}

// "—" without a partner; the company name, else first and last names joined and trimmed.
QString dashboardPartnerName(const SqlRow& row) {
    // This column is the joined partner's ID, null when the LEFT JOIN found none. Testing it, and
    // not a name, tells a missing partner from one without a company name.
    if (row.value(QStringLiteral("partner")).isNull()) return QStringLiteral("—");
    const QString company = row.value(QStringLiteral("CompanyName")).toString();
    if (!company.isEmpty()) return company;
    return (row.value(QStringLiteral("FirstName")).toString() + u' ' +
            row.value(QStringLiteral("LastName")).toString())
        .trimmed();
}

// A state not listed here, an empty one included, is shown as pending.
ActivityStatus invoiceActivityStatus(const QString& state) {
    if (state == u"paid") return ActivityStatus::paid;
    if (state == u"canceled") return ActivityStatus::cancelled;
    if (state == u"draft") return ActivityStatus::draft;
    return ActivityStatus::pending;
}

// Going to the 1st before adding months keeps the day from being clipped in short months: 31 March
// with -1 gives 1 February. A negative shift goes back in time.
QDateTime monthStartOf(QDate date, int monthsLater) {
    return QDateTime(QDate(date.year(), date.month(), 1).addMonths(monthsLater), QTime(0, 0),
                     Qt::LocalTime);
}

// Length of the sales chart and of the bucket window. The limits, the region indexes and the
// current month's position are derived from it.
constexpr int kMonths = 12;

// Debit and credit are kept apart while adding; the side that counts is chosen later with
// netCredit() or netDebit().
void addLine(AccountTotals& totals, const AccountTotals& line) {
    totals.debit += line.debit;
    totals.credit += line.credit;
}

// One account's journal lines by the creation time of their entry: each month of the twelve
// ending with this one, before them, after them, and undated (or without entry).
struct AccountBuckets {
    // Index 0 is eleven months ago, index 11 the current month.
    std::array<AccountTotals, kMonths> months{};
    AccountTotals earlier;
    AccountTotals later;
    AccountTotals undated;

    // The dated lines before the start of month `month` of the window.
    AccountTotals before(int month) const {
        // before(0) is the earlier lines alone, before(11) is the state at the start of the
        // current month, and before(12) takes in the current month too.
        AccountTotals sum = earlier;
        for (int k = 0; k < month; ++k) addLine(sum, months[size_t(k)]);
        return sum;
    }
    // The whole journal, undated lines included. They belong to no month, so before() cannot count
    // them and they must be added here.
    AccountTotals all() const {
        AccountTotals sum = before(kMonths);
        addLine(sum, later);
        addLine(sum, undated);
        return sum;
    }
};

// The month buckets are too coarse for single days, so the two day totals are read apart and
// filled in after dashboardJournalOf(), which leaves them at zero.
struct DashboardJournal {
    QHash<QString, AccountBuckets> accounts;
    // The sales account today and yesterday.
    AccountTotals today;
    AccountTotals yesterday;
};

// The journal's periods cut at the thirteen month starts from eleven months ago to the next
// month.
DashboardJournal dashboardJournalOf(const JournalPeriods& periods) {
    DashboardJournal journal;
    for (auto it = periods.accounts.cbegin(); it != periods.accounts.cend(); ++it) {
        AccountBuckets& buckets = journal.accounts[it.key()];
        // Thirteen limits cut time into fourteen regions: 0 lies before the first limit, 1 to 12
        // are the months, 13 lies after the last. The indexes below hold only for limits in
        // ascending order and in that number.
        const QList<PeriodSums>& regions = it->regions;
        buckets.earlier = regions[0].totals;
        for (int k = 0; k < kMonths; ++k) buckets.months[size_t(k)] = regions[k + 1].totals;
        buckets.later = regions[kMonths + 1].totals;
        buckets.undated = it->undated.totals;
    }
    return journal;
}

}  // namespace

// Income in accounts starting with 7 is taken on its credit side, charges in those starting with 6
// on their debit side: 900 of income and 600 of charges give 300. A loss comes out negative.
QCoro::Task<Decimal> AccountingServiceImpl::resultOver(QDateTime start, QDateTime end) {
    const AccountTotals income = co_await accountPrefixTotals(QStringLiteral("7"), start, end);
    const AccountTotals charges = co_await accountPrefixTotals(QStringLiteral("6"), start, end);
    co_return income.netCredit() - charges.netDebit();
}

namespace {

// The counts kept per state by the invoices' triggers, not a count of the whole table.
InvoiceRepartitionModel invoiceRepartitionIn(SqlSession& session) {
    // Drafts are left out, so the shares are of issued invoices.
    const SqlRows rows = session.select(QStringLiteral(
        "SELECT \"Invoice_state\" AS state, \"Invoices\" AS n FROM \"InvoiceStateCount\" "
        "WHERE \"Invoice_state\" <> 'draft' AND \"Invoices\" <> 0"));
    int kept = 0, paid = 0, canceled = 0;
    for (const SqlRow& row : rows) {
        const int n = int(row.at(1).toLongLong());
        kept += n;
        if (row.at(0).toString() == u"paid") paid += n;
        if (row.at(0).toString() == u"canceled") canceled += n;
    }
    // The middle figure is the remainder, so any state other than paid or canceled falls into it:
    // 10 kept, 6 paid and 1 canceled leave 3.
    return InvoiceRepartitionModel(paid, kept - paid - canceled, canceled);
}

QList<RecentActivityItemModel> recentActivityIn(SqlSession& session) {
    QList<RecentActivityItemModel> items;

    // Five of each kind are enough, since three items are kept in the end. julianday() orders by
    // point in time and not by the text of the date, and the ID settles equal times.
    const SqlRows invoices = session.select(
        QStringLiteral("SELECT i.\"ID\", i.\"Invoice_ref\", i.\"Invoice_date\", i.\"Discount\", "
                       "i.\"Invoice_state\", i.\"Kind\", p.\"ID\" AS partner, p.\"CompanyName\", "
                       "p.\"FirstName\", p.\"LastName\" FROM \"Invoice\" i "
                       "LEFT JOIN \"Partner\" p ON p.\"ID\" = i.\"Partner_ID\" "
                       "WHERE i.\"Invoice_date\" IS NOT NULL "
                       "ORDER BY julianday(i.\"Invoice_date\") DESC, i.\"ID\" DESC LIMIT 5"));
    QList<qint64> invoiceIds;
    for (const SqlRow& row : invoices) invoiceIds.append(row.at(0).toLongLong());
    // Amounts are added as Decimal here, because SQLite's sum() works in floating point on
    // fractional values. The IDs travel as one JSON parameter, so the statement stays the same for
    // any number of invoices.
    QHash<qint64, Decimal> lineSums;
    if (!invoiceIds.isEmpty()) {
        const SqlRows lines = session.select(
            QStringLiteral("SELECT \"invoice_ID\", \"Total_amount\" FROM \"Invoice_line\" "
                           "WHERE \"invoice_ID\" IN (SELECT value FROM json_each(?))"),
            {idListJson(invoiceIds)});
        for (const SqlRow& line : lines)
            lineSums[line.at(0).toLongLong()] += storedDecimal(line.at(1));
    }
    for (const SqlRow& row : invoices) {
        const qint64 id = row.at(0).toLongLong();
        // The kind wins over the state: a credit note is shown as such whether paid or not. Its
        // amount is negative and net of its discount, so lines of 100 with 10 off give -90.
        const bool creditNote = row.at(5).toString() == u"creditNote";
        // An invoice without lines has no entry in the hash and is shown with a zero amount.
        const Decimal sum = lineSums.value(id);
        items.append(RecentActivityItemModel(
            row.at(1).isNull() ? QStringLiteral("FAC-%1").arg(id) : row.at(1).toString(),
            dashboardPartnerName(row), sql::parseDateTime(row.at(2).toString()),
            creditNote ? -(sum - storedDecimal(row.at(3))) : sum,
            creditNote ? ActivityStatus::creditNote : invoiceActivityStatus(row.at(4).toString())));
    }

    // Purchases carry their total on the order itself, so no lines are read for them.
    const SqlRows purchases = session.select(
        QStringLiteral("SELECT o.\"ID\", o.\"Order_ref\", o.\"Order_date\", o.\"Total_amount\", "
                       "p.\"ID\" AS partner, p.\"CompanyName\", p.\"FirstName\", p.\"LastName\" "
                       "FROM \"Order\" o LEFT JOIN \"Partner\" p ON p.\"ID\" = o.\"Partner_ID\" "
                       "WHERE o.\"OrderType\" = 'buy' AND o.\"Order_date\" IS NOT NULL "
                       "ORDER BY julianday(o.\"Order_date\") DESC, o.\"ID\" DESC LIMIT 5"));
    for (const SqlRow& row : purchases)
        items.append(RecentActivityItemModel(
            row.at(1).isNull() ? QStringLiteral("CMD-%1").arg(row.at(0).toLongLong())
                               : row.at(1).toString(),
            dashboardPartnerName(row), sql::parseDateTime(row.at(2).toString()),
            storedDecimal(row.at(3)), ActivityStatus::purchase));

    // Entries come first and their amounts in a second query, so that LIMIT 5 counts entries and
    // not lines.
    const SqlRows capital = session.select(
        QStringLiteral("SELECT m.\"ID\", m.\"Reference\", m.\"creationTime\", m.\"Source_type\" "
                       "FROM \"AccountMove\" m WHERE m.\"Source_type\" IN ('CAPITAL_INJECTION', "
                       "'CAPITAL_WITHDRAWAL') AND m.\"creationTime\" IS NOT NULL "
                       "ORDER BY julianday(m.\"creationTime\") DESC, m.\"ID\" DESC LIMIT 5"));
    QList<qint64> capitalIds;
    for (const SqlRow& row : capital) capitalIds.append(row.at(0).toLongLong());
    QHash<qint64, AccountTotals> capitalLines;
    if (!capitalIds.isEmpty()) {
        const SqlRows lines =
            session.select(QStringLiteral("SELECT \"AccountMove_ID\", \"Debit\", \"Credit\" FROM "
                                          "\"AccountMoveLine\" WHERE \"Account\" = '108' AND "
                                          "\"AccountMove_ID\" IN (SELECT value FROM json_each(?))"),
                           {idListJson(capitalIds)});
        // An entry with several lines on 108 shows their sum.
        for (const SqlRow& line : lines) {
            AccountTotals& totals = capitalLines[line.at(0).toLongLong()];
            totals.debit += storedDecimal(line.at(1));
            totals.credit += storedDecimal(line.at(2));
        }
    }
    for (const SqlRow& row : capital) {
        const auto line = capitalLines.constFind(row.at(0).toLongLong());
        // Without a line on 108 there is no amount to show, so the entry is left out.
        if (line == capitalLines.cend()) continue;
        // An injection credits 108 and a withdrawal debits it. The debit is negated so that money
        // taken out reads as negative: a withdrawal of 200 gives -200.
        const bool injection = row.at(3).toString() == u"CAPITAL_INJECTION";
        items.append(RecentActivityItemModel(
            row.at(1).toString(), QStringLiteral("—"), sql::parseDateTime(row.at(2).toString()),
            injection ? line->credit : -line->debit,
            injection ? ActivityStatus::injection : ActivityStatus::withdrawal));
    }

    // Newest first. Being stable, the sort leaves items of equal date in the order they were
    // appended: invoices, purchases, capital.
    std::stable_sort(items.begin(), items.end(),
                     [](const RecentActivityItemModel& a, const RecentActivityItemModel& b) {
                         return a.date() > b.date();
                     });
    while (items.size() > 3) items.removeLast();
    return items;
}

int lowStockCountIn(SqlSession& session) {
    // Counts Product rows, so a catalog item with several of them can count more than once. A
    // missing quantity is read as 0 and a missing type as not a service; a product without a
    // catalog row is dropped by the join.
    const SqlRows rows = session.select(
        QStringLiteral(
            "SELECT count(*) AS n FROM \"Product\" p "
            "JOIN \"ProductCatalog\" c ON c.\"ID\" = p.\"ProductCatalog_ID\" "
            "WHERE COALESCE(c.\"Archived\", 0) = 0 AND COALESCE(c.\"Product_type\", '') <> "
            "'service' AND CAST(COALESCE(p.\"Quantity\", 0) AS REAL) <= ?"),
        {defaultLowStockThreshold().toDouble()});
    return int(rows.value(0).at(0).toLongLong());
}

// Every read of the summary, made in one hop to the connection's thread: on the first start
// they are done while the interface builds its first page, instead of one read a turn of the
// event loop after it.
struct DashboardReads {
    // Empty when the period read gives no result; the summary then works on an empty journal
    // instead of failing.
    std::optional<JournalPeriods> periods;
    std::pair<AccountTotals, AccountTotals> days;
    InvoiceRepartitionModel repartition{0, 0, 0};
    QList<RecentActivityItemModel> recent;
    int lowStock = 0;
};

}  // namespace

QCoro::Task<DashboardSummaryModel> AccountingServiceImpl::computeDashboardSummary() {
    // Read once, so that a run crossing midnight does not mix the limits of two days.
    const QDateTime now = this->now();
    const QDate date = now.date();
    // Local calendar days: on a change to or from summer time a day is not 24 hours.
    const QDateTime today(date, QTime(0, 0), Qt::LocalTime);
    const QDateTime tomorrow(date.addDays(1), QTime(0, 0), Qt::LocalTime);
    const QDateTime yesterday(date.addDays(-1), QTime(0, 0), Qt::LocalTime);
    QList<QDateTime> bounds;
    // From eleven months back to next month: for a date in March 2024 the limits run from 1 April
    // 2023 to 1 April 2024.
    for (int k = -(kMonths - 1); k <= 1; ++k) bounds.append(monthStartOf(date, k));
    // The references captured here stay valid because the coroutine is suspended, with its locals
    // alive, until the unit of work has ended.
    DashboardReads reads = co_await _database.database().unitOfWork([&](SqlSession& session) {
        // Left empty so that no account is filtered out: the balances and the sums by first digit
        // below need the full journal.
        const std::function<bool(const QString&)> every;
        DashboardReads found;
        found.periods = ReportQueries::periodsIn(session, bounds, every);
        found.days =
            ReportQueries::dayTotalsIn(session, QStringLiteral("700"), yesterday, today, tomorrow);
        found.repartition = invoiceRepartitionIn(session);
        found.recent = recentActivityIn(session);
        found.lowStock = lowStockCountIn(session);
        return found;
    });
    DashboardJournal journal =
        reads.periods ? dashboardJournalOf(*reads.periods) : DashboardJournal();
    // The pair follows the order of the limits passed to dayTotalsIn(): yesterday first, then
    // today.
    journal.yesterday = reads.days.first;
    journal.today = reads.days.second;
    // An account without lines gives empty buckets, hence zero amounts, and the lookup does not
    // add it to the journal.
    const auto bucketsOf = [&journal](const QString& account) {
        return journal.accounts.value(account);
    };
    const auto inMonth = [&](const QString& account, int k) {
        return bucketsOf(account).months[size_t(k)];
    };
    const auto prefixInMonth = [&journal](QChar prefix, int k) {
        AccountTotals sum;
        for (auto it = journal.accounts.cbegin(); it != journal.accounts.cend(); ++it)
            if (it.key().startsWith(prefix)) addLine(sum, it.value().months[size_t(k)]);
        return sum;
    };
    const int current = kMonths - 1;
    const int previous = kMonths - 2;
    const QString sales = QStringLiteral("700");
    const Decimal salesNow = inMonth(sales, current).netCredit();
    const Decimal salesBefore = inMonth(sales, previous).netCredit();
    // Gives the tax return's amount to pay for month k of the window, using the same formula as
    // the full G50 report. k is a bucket index while monthStartOf() wants a shift from the current
    // month, hence k - current: 11 becomes 0 and 10 becomes -1. unbalancedMonths is not set, as
    // g50FromTotals() does not read it.
    const auto g50Of = [&](int k) {
        G50Totals t;
        t.turnover = inMonth(sales, k);
        t.collected = inMonth(QStringLiteral("4457"), k);
        t.deductible = inMonth(QStringLiteral("4456"), k);
        // The totals before the month are needed for the VAT credit carried into it.
        t.deductibleBefore = bucketsOf(QStringLiteral("4456")).before(k);
        t.collectedBefore = bucketsOf(QStringLiteral("4457")).before(k);
        t.tap = inMonth(QStringLiteral("4471"), k);
        t.irg = inMonth(QStringLiteral("4428"), k);
        t.ibs = inMonth(QStringLiteral("4449"), k);
        t.stamp = inMonth(QStringLiteral("44575"), k);
        return g50FromTotals(monthStartOf(date, k - current), monthStartOf(date, k - current + 1),
                             t)
            .totalAPayer();
    };
    const Decimal g50Now = g50Of(current);
    const Decimal g50Before = g50Of(previous);
    QList<TrialBalanceRowModel> rowsNow;
    QList<TrialBalanceRowModel> rowsThen;
    // Two trial balances from the same buckets: the journal as it stands, and the journal at the
    // start of this month. Labels stay empty because just accounts and amounts are used below.
    for (auto it = journal.accounts.cbegin(); it != journal.accounts.cend(); ++it) {
        const AccountTotals all = it.value().all();
        rowsNow.append(TrialBalanceRowModel(it.key(), QString(), all.debit, all.credit));
        const AccountTotals then = it.value().before(current);
        rowsThen.append(TrialBalanceRowModel(it.key(), QString(), then.debit, then.credit));
    }

    // Due on a positive net alone: a net of 10000 gives 250, while zero or a negative net gives
    // nothing.
    const auto zakatFrom = [](const QList<TrialBalanceRowModel>& rows) {
        const Decimal net = netFromRows(rows);
        return net.sign() > 0 ? net * zakatRate() : Decimal();
    };
    const QString customers = QStringLiteral("411");
    const QString suppliers = QStringLiteral("401");
    const Decimal resultNow =
        prefixInMonth(u'7', current).netCredit() - prefixInMonth(u'6', current).netDebit();
    const Decimal resultBefore =
        prefixInMonth(u'7', previous).netCredit() - prefixInMonth(u'6', previous).netDebit();
    const Decimal todayNow = journal.today.netCredit();
    const Decimal todayBefore = journal.yesterday.netCredit();

    QList<MonthlyAmountModel> monthly;
    // Oldest month first; a month without sales still gets its zero entry, so the list has twelve.
    for (int k = 0; k < kMonths; ++k)
        monthly.append(MonthlyAmountModel(monthStartOf(date, k - current).date(),
                                          inMonth(sales, k).netCredit()));

    const Decimal receivables = dashboardBalanceFor(rowsNow, customers);
    // A supplier balance is normally on the credit side and so negative; it is shown as a positive
    // amount owed.
    const Decimal payables = dashboardBalanceFor(rowsNow, suppliers).abs();
    const Decimal payablesThen = dashboardBalanceFor(rowsThen, suppliers).abs();
    const Decimal zakat = zakatFrom(rowsNow);
    const Decimal zakatThen = zakatFrom(rowsThen);
    const Decimal treasury = dashboardTreasuryOf(rowsNow);
    const Decimal treasuryThen = dashboardTreasuryOf(rowsThen);
    // changePct() gives no value when the earlier figure is zero, so such a trend has an amount
    // but no percentage. The profitTaxEstimate field carries the zakat amount.
    co_return DashboardSummaryModel(
        {.sales = TrendModel(salesNow, changePct(salesNow, salesBefore)),
         .receivables = TrendModel(
             receivables, changePct(receivables, dashboardBalanceFor(rowsThen, customers))),
         .payables = TrendModel(payables, changePct(payables, payablesThen)),
         .result = TrendModel(resultNow, changePct(resultNow, resultBefore)),
         .taxDue = TrendModel(g50Now, changePct(g50Now, g50Before)),
         .profitTaxEstimate = TrendModel(zakat, changePct(zakat, zakatThen)),
         .treasury = TrendModel(treasury, changePct(treasury, treasuryThen)),
         .monthlySales = std::move(monthly),
         .invoiceRepartition = reads.repartition,
         .recentActivity = std::move(reads.recent),
         .todaySales = TrendModel(todayNow, changePct(todayNow, todayBefore)),
         .lowStockCount = reads.lowStock});
}

}  // namespace kordavel
