#include "core/models/business/product_catalog_model.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/tables/table_support.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/accounting/report_queries.h"
#include "core/services/management/product/stock_sql_values.h"

#include <QHash>

#include <algorithm>

namespace kordavel {

namespace {

const Decimal& zakatRate() {
    static const Decimal rate = Decimal::parse(u"0.025");
    return rate;
}

Decimal dashboardBalanceFor(const QList<TrialBalanceRowModel>& rows, const QString& account) {
    for (const TrialBalanceRowModel& row : rows)
        if (row.account() == account) return row.balance();
    return Decimal();
}

Decimal dashboardTreasuryOf(const QList<TrialBalanceRowModel>& rows) {
    Decimal total;
    for (const TrialBalanceRowModel& row : rows)
        if (row.account().startsWith(u'5')) total += row.balance();
    return total;
}

// "—" without a partner; the company name, else first and last names joined and trimmed.
QString dashboardPartnerName(const SqlRow& row) {
    if (row.value(QStringLiteral("partner")).isNull()) return QStringLiteral("—");
    const QString company = row.value(QStringLiteral("CompanyName")).toString();
    if (!company.isEmpty()) return company;
    return (row.value(QStringLiteral("FirstName")).toString() + u' ' +
            row.value(QStringLiteral("LastName")).toString())
        .trimmed();
}

ActivityStatus invoiceActivityStatus(const QString& state) {
    if (state == u"paid") return ActivityStatus::paid;
    if (state == u"canceled") return ActivityStatus::cancelled;
    if (state == u"draft") return ActivityStatus::draft;
    return ActivityStatus::pending;
}

QDateTime monthStartOf(QDate date, int monthsLater) {
    return QDateTime(QDate(date.year(), date.month(), 1).addMonths(monthsLater), QTime(0, 0),
                     Qt::LocalTime);
}

}  // namespace

QCoro::Task<Decimal> AccountingServiceImpl::resultOver(QDateTime start, QDateTime end) {
    const AccountTotals income = co_await accountPrefixTotals(QStringLiteral("7"), start, end);
    const AccountTotals charges = co_await accountPrefixTotals(QStringLiteral("6"), start, end);
    co_return income.netCredit() - charges.netDebit();
}

QCoro::Task<InvoiceRepartitionModel> AccountingServiceImpl::invoiceRepartition() {
    const SqlRows rows = co_await _database.database().select(
        "SELECT \"Invoice_state\" AS state, count(*) AS n FROM \"Invoice\" "
        "WHERE \"Kind\" <> 'creditNote' AND \"Invoice_state\" <> 'draft' "
        "GROUP BY \"Invoice_state\"");
    int kept = 0, paid = 0, canceled = 0;
    for (const SqlRow& row : rows) {
        const int n = int(row.at(1).toLongLong());
        kept += n;
        if (row.at(0).toString() == u"paid") paid += n;
        if (row.at(0).toString() == u"canceled") canceled += n;
    }
    co_return InvoiceRepartitionModel(paid, kept - paid - canceled, canceled);
}

QCoro::Task<QList<RecentActivityItemModel>> AccountingServiceImpl::recentActivity() {
    AppDatabase& db = _database.database();
    QList<RecentActivityItemModel> items;

    const SqlRows invoices = co_await db.select(
        "SELECT i.\"ID\", i.\"Invoice_ref\", i.\"Invoice_date\", i.\"Discount\", "
        "i.\"Invoice_state\", i.\"Kind\", p.\"ID\" AS partner, p.\"CompanyName\", "
        "p.\"FirstName\", p.\"LastName\" FROM \"Invoice\" i "
        "LEFT JOIN \"Partner\" p ON p.\"ID\" = i.\"Partner_ID\" "
        "WHERE i.\"Invoice_date\" IS NOT NULL "
        "ORDER BY julianday(i.\"Invoice_date\") DESC, i.\"ID\" DESC LIMIT 5");
    QList<qint64> invoiceIds;
    for (const SqlRow& row : invoices) invoiceIds.append(row.at(0).toLongLong());
    QHash<qint64, Decimal> lineSums;
    if (!invoiceIds.isEmpty()) {
        const SqlRows lines = co_await db.select(
            "SELECT \"invoice_ID\", \"Total_amount\" FROM \"Invoice_line\" "
            "WHERE \"invoice_ID\" IN (SELECT value FROM json_each(?))",
            idListJson(invoiceIds));
        for (const SqlRow& line : lines)
            lineSums[line.at(0).toLongLong()] += storedDecimal(line.at(1));
    }
    for (const SqlRow& row : invoices) {
        const qint64 id = row.at(0).toLongLong();
        const bool creditNote = row.at(5).toString() == u"creditNote";
        const Decimal sum = lineSums.value(id);
        items.append(RecentActivityItemModel(
            row.at(1).isNull() ? QStringLiteral("FAC-%1").arg(id) : row.at(1).toString(),
            dashboardPartnerName(row), sql::parseDateTime(row.at(2).toString()),
            creditNote ? -(sum - storedDecimal(row.at(3))) : sum,
            creditNote ? ActivityStatus::creditNote : invoiceActivityStatus(row.at(4).toString())));
    }

    const SqlRows purchases = co_await db.select(
        "SELECT o.\"ID\", o.\"Order_ref\", o.\"Order_date\", o.\"Total_amount\", "
        "p.\"ID\" AS partner, p.\"CompanyName\", p.\"FirstName\", p.\"LastName\" "
        "FROM \"Order\" o LEFT JOIN \"Partner\" p ON p.\"ID\" = o.\"Partner_ID\" "
        "WHERE o.\"OrderType\" = 'buy' AND o.\"Order_date\" IS NOT NULL "
        "ORDER BY julianday(o.\"Order_date\") DESC, o.\"ID\" DESC LIMIT 5");
    for (const SqlRow& row : purchases)
        items.append(RecentActivityItemModel(
            row.at(1).isNull() ? QStringLiteral("CMD-%1").arg(row.at(0).toLongLong())
                               : row.at(1).toString(),
            dashboardPartnerName(row), sql::parseDateTime(row.at(2).toString()),
            storedDecimal(row.at(3)), ActivityStatus::purchase));

    const SqlRows capital = co_await db.select(
        "SELECT m.\"ID\", m.\"Reference\", m.\"creationTime\", m.\"Source_type\" "
        "FROM \"AccountMove\" m WHERE m.\"Source_type\" IN ('CAPITAL_INJECTION', "
        "'CAPITAL_WITHDRAWAL') AND m.\"creationTime\" IS NOT NULL "
        "ORDER BY julianday(m.\"creationTime\") DESC, m.\"ID\" DESC LIMIT 5");
    QList<qint64> capitalIds;
    for (const SqlRow& row : capital) capitalIds.append(row.at(0).toLongLong());
    QHash<qint64, AccountTotals> capitalLines;
    if (!capitalIds.isEmpty()) {
        const SqlRows lines = co_await db.select(
            "SELECT \"AccountMove_ID\", \"Debit\", \"Credit\" FROM \"AccountMoveLine\" "
            "WHERE \"Account\" = '108' AND \"AccountMove_ID\" IN (SELECT value FROM json_each(?))",
            idListJson(capitalIds));
        // An entry with several lines on 108 shows their sum.
        for (const SqlRow& line : lines) {
            AccountTotals& totals = capitalLines[line.at(0).toLongLong()];
            totals.debit += storedDecimal(line.at(1));
            totals.credit += storedDecimal(line.at(2));
        }
    }
    for (const SqlRow& row : capital) {
        const auto line = capitalLines.constFind(row.at(0).toLongLong());
        if (line == capitalLines.cend()) continue;
        const bool injection = row.at(3).toString() == u"CAPITAL_INJECTION";
        items.append(RecentActivityItemModel(
            row.at(1).toString(), QStringLiteral("—"), sql::parseDateTime(row.at(2).toString()),
            injection ? line->credit : -line->debit,
            injection ? ActivityStatus::injection : ActivityStatus::withdrawal));
    }

    std::stable_sort(items.begin(), items.end(),
                     [](const RecentActivityItemModel& a, const RecentActivityItemModel& b) {
                         return a.date() > b.date();
                     });
    while (items.size() > 3) items.removeLast();
    co_return items;
}

QCoro::Task<int> AccountingServiceImpl::lowStockCount() {
    const SqlRows rows = co_await _database.database().select(
        "SELECT count(*) AS n FROM \"Product\" p "
        "JOIN \"ProductCatalog\" c ON c.\"ID\" = p.\"ProductCatalog_ID\" "
        "WHERE COALESCE(c.\"Archived\", 0) = 0 AND COALESCE(c.\"Product_type\", '') <> 'service' "
        "AND CAST(COALESCE(p.\"Quantity\", 0) AS REAL) <= ?",
        defaultLowStockThreshold().toDouble());
    co_return int(rows.value(0).at(0).toLongLong());
}

QCoro::Task<DashboardSummaryModel> AccountingServiceImpl::computeDashboardSummary() {
    const QDateTime now = this->now();
    const QDate date = now.date();
    const QDateTime monthStart = monthStartOf(date, 0);
    const QDateTime nextMonthStart = monthStartOf(date, 1);
    const QDateTime prevMonthStart = monthStartOf(date, -1);
    // Local calendar days: on a change to or from summer time a day is not 24 hours.
    const QDateTime today(date, QTime(0, 0), Qt::LocalTime);
    const QDateTime tomorrow(date.addDays(1), QTime(0, 0), Qt::LocalTime);
    const QDateTime yesterday(date.addDays(-1), QTime(0, 0), Qt::LocalTime);
    const QString sales = QStringLiteral("700");

    const Decimal salesNow =
        (co_await accountTotals(sales, nextMonthStart, monthStart)).netCredit();
    const Decimal salesBefore =
        (co_await accountTotals(sales, monthStart, prevMonthStart)).netCredit();
    const Decimal g50Now =
        (co_await computeG50Declaration(nextMonthStart, monthStart)).totalAPayer();
    const Decimal g50Before =
        (co_await computeG50Declaration(monthStart, prevMonthStart)).totalAPayer();
    const QList<TrialBalanceRowModel> rowsNow = co_await fetchTrialBalance(std::nullopt);
    const QList<TrialBalanceRowModel> rowsThen = co_await fetchTrialBalance(monthStart);

    const auto zakatFrom = [](const QList<TrialBalanceRowModel>& rows) {
        const Decimal net = netFromRows(rows);
        return net.sign() > 0 ? net * zakatRate() : Decimal();
    };
    const QString customers = QStringLiteral("411");
    const QString suppliers = QStringLiteral("401");
    const Decimal resultNow = co_await resultOver(monthStart, nextMonthStart);
    const Decimal resultBefore = co_await resultOver(prevMonthStart, monthStart);
    const InvoiceRepartitionModel repartition = co_await invoiceRepartition();
    QList<RecentActivityItemModel> recent = co_await recentActivity();
    const Decimal todayNow = (co_await accountTotals(sales, tomorrow, today)).netCredit();
    const Decimal todayBefore = (co_await accountTotals(sales, today, yesterday)).netCredit();
    const int lowStock = co_await lowStockCount();

    QList<MonthlyAmountModel> monthly;
    for (int k = 11; k >= 0; --k) {
        const QDateTime from = monthStartOf(date, -k);
        const QDateTime to = monthStartOf(date, -k + 1);
        monthly.append(
            MonthlyAmountModel(from.date(), (co_await accountTotals(sales, to, from)).netCredit()));
    }

    const Decimal receivables = dashboardBalanceFor(rowsNow, customers);
    const Decimal payables = dashboardBalanceFor(rowsNow, suppliers).abs();
    const Decimal payablesThen = dashboardBalanceFor(rowsThen, suppliers).abs();
    const Decimal zakat = zakatFrom(rowsNow);
    const Decimal zakatThen = zakatFrom(rowsThen);
    const Decimal treasury = dashboardTreasuryOf(rowsNow);
    const Decimal treasuryThen = dashboardTreasuryOf(rowsThen);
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
         .invoiceRepartition = repartition,
         .recentActivity = std::move(recent),
         .todaySales = TrendModel(todayNow, changePct(todayNow, todayBefore)),
         .lowStockCount = lowStock});
}

}  // namespace kordavel
