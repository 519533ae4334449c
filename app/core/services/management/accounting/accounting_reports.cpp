/*
 * Turns journal totals into the accounting reports: trial balance, income statement, balance
 * sheet, G50 return, and the IFU declaration and register. Debit and credit totals come from
 * ReportQueries, while the income statement and balance sheet read nothing themselves and work on
 * the trial balance rows handed to them. The leading digits of an account decide which figure it
 * feeds. The percentage, net worth and G50 formulas are shared with the dashboard, so a change to
 * them shows in both places.
 */
#include "core/errors/app_exception.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/tables/table_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/accounting/report_queries.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/product/stock_sql_values.h"

#include <QHash>

#include <algorithm>

namespace kordavel {

namespace {

// A return that would read an entry that does not balance (a salvaged file can hold one) says so
// instead of showing figures that do not add up.
void refuseUnbalanced(const QList<int>& months, const char* report) {
    // An empty list means that the period balances, and the report goes on.
    if (months.isEmpty()) return;
    // Months are numbers made of year and month, with 0 for undated entries: 202403 is reported as
    // "2024-03". The first one alone is named, even when several do not balance.
    const int month = months.first();
    if (month == 0)
        throw AppException(QStringLiteral("fin.err.unbalanced_undated"), {},
                           QStringLiteral("The %1 reads an undated entry that does not balance")
                               .arg(QLatin1String(report)));
    const QString text = QStringLiteral("%1-%2")
                             .arg(month / 100, 4, 10, QLatin1Char('0'))
                             .arg(month % 100, 2, 10, QLatin1Char('0'));
    throw AppException(QStringLiteral("fin.err.unbalanced"), {{QStringLiteral("month"), text}},
                       QStringLiteral("The %1 reads entries of %2 that do not balance")
                           .arg(QLatin1String(report), text));
}

bool inClass(const TrialBalanceRowModel& row, QChar digit) {
    return row.account().startsWith(digit);
}

// A register's partner name: the company name, else the parts of the person's name that are
// there; none when that leaves nothing.
std::optional<QString> registerPartnerName(const SqlRow& row) {
    // A company name wins over the person's names. Null parts are skipped before joining, so a
    // last name on its own gets no leading space.
    const QVariant company = row.value(QStringLiteral("CompanyName"));
    if (!company.isNull() && !company.toString().isEmpty()) return company.toString();
    QStringList parts;
    for (const char* column : {"FirstName", "LastName"}) {
        const QVariant part = row.value(QString::fromLatin1(column));
        if (!part.isNull()) parts << part.toString();
    }
    const QString name = parts.join(u' ');
    if (name.isEmpty()) return std::nullopt;
    return name;
}

}  // namespace

std::optional<Decimal> AccountingServiceImpl::changePct(const Decimal& current,
                                                        const Decimal& previous) {
    // A change from zero has no percentage; the caller gets no value instead of a division by
    // zero.
    if (previous.isZero()) return std::nullopt;
    // Multiplying by 100 before dividing makes the two decimals belong to the percentage itself:
    // 150 against 120 gives 30 * 100 / 120 = 25.
    return ((current - previous) * Decimal(100)).divide(previous, 2);
}

// Assets less debts, from the accounts starting with 2 to 5; other rows are ignored. For 4 and 5
// the sign of each account's balance decides its side, so a customer at 500 and a supplier at -300
// add up as a receivable of 500 and a payable of 300, giving 200.
Decimal AccountingServiceImpl::netFromRows(const QList<TrialBalanceRowModel>& rows) {
    Decimal fixed, stocks, receivables, payables, cash, overdrafts;
    for (const TrialBalanceRowModel& row : rows) {
        const Decimal balance = row.balance();
        if (inClass(row, u'2'))
            fixed += balance;
        else if (inClass(row, u'3'))
            stocks += balance;
        else if (inClass(row, u'4'))
            (balance.sign() > 0 ? receivables : payables) += balance;
        else if (inClass(row, u'5'))
            (balance.sign() > 0 ? cash : overdrafts) += balance;
    }
    return fixed + stocks + receivables + cash - payables.abs() - overdrafts.abs();
}

// For these source types the register reads the entry's Source_id as an invoice ID. It asks twice,
// once to collect the IDs and once to place the names, and both must use the same test.
bool AccountingServiceImpl::namesPartner(const QString& sourceType) {
    return sourceType == u"INVOICE_SALE" || sourceType == u"CREDIT_NOTE";
}

// Midnight in local time, so an entry made on New Year's night falls in the year that the user's
// calendar shows.
QDateTime AccountingServiceImpl::yearStart(int year) {
    return QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// Arguments are taken by value because a coroutine can be suspended and a reference might then
// outlive what it refers to.
QCoro::Task<AccountTotals> AccountingServiceImpl::accountPrefixTotals(QString prefix,
                                                                      QDateTime start,
                                                                      QDateTime end) {
    ReportQueries queries(_database.database());
    co_return co_await queries.prefixTotals(std::move(prefix), std::move(start), std::move(end));
}

QCoro::Task<QList<TrialBalanceRowModel>> AccountingServiceImpl::fetchTrialBalance(
    std::optional<QDateTime> asOf) {
    ReportQueries queries(_database.database());
    // A journal that does not balance still gives its rows: the page shows that the totals
    // differ.
    const QMap<QString, AccountTotals> totals = co_await queries.totalsByAccount(std::move(asOf));
    QList<TrialBalanceRowModel> rows;
    // An empty journal returns before the labels are read. Further down, an account missing from
    // the chart keeps its row with an empty label.
    if (totals.isEmpty()) co_return rows;
    const QMap<QString, QString> labels = co_await queries.chartLabels();
    rows.reserve(totals.size());
    // QMap orders its keys by plain comparison of their characters: "10" before "2".
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        rows.append(TrialBalanceRowModel(it.key(), labels.value(it.key()), it.value().debit,
                                         it.value().credit));
    co_return rows;
}

QCoro::Task<IncomeStatementModel> AccountingServiceImpl::fetchIncomeStatement(
    QList<TrialBalanceRowModel> rows) {
    // Charges are taken as debit less credit and income as credit less debit, so both are normally
    // positive: a row in 7 with 900 credit and 50 debit adds 850.
    Decimal charges, produits;
    for (const TrialBalanceRowModel& row : rows) {
        if (inClass(row, u'6')) charges += row.balance();
        if (inClass(row, u'7')) produits += row.credit() - row.debit();
    }
    co_return IncomeStatementModel(std::move(charges), std::move(produits));
}

QCoro::Task<BalanceSheetModel> AccountingServiceImpl::fetchBalanceSheet(
    QList<TrialBalanceRowModel> rows) {
    Decimal fixed, stocks, receivables, cash, equity, payables, overdrafts;
    for (const TrialBalanceRowModel& row : rows) {
        const Decimal balance = row.balance();
        if (inClass(row, u'1')) {
            // Equity normally has a credit balance, which is negative here; subtracting it shows
            // -1000 as 1000.
            equity -= balance;
        } else if (inClass(row, u'2')) {
            fixed += balance;
        } else if (inClass(row, u'3')) {
            stocks += balance;
        } else if (inClass(row, u'4')) {
            // The side is chosen account by account, not on the sum: 500 on one account and -300
            // on another appear as 500 receivable and 300 payable, not as 200. A zero balance
            // feeds neither.
            if (balance.sign() > 0) receivables += balance;
            if (balance.sign() < 0) payables -= balance;
        } else if (inClass(row, u'5')) {
            if (balance.sign() > 0) cash += balance;
            // An overdrawn account moves to the liabilities as a positive amount instead of
            // reducing the cash line.
            if (balance.sign() < 0) overdrafts -= balance;
        }
    }
    // The labels are translated at this point, so a sheet built before a language switch has to be
    // fetched again to change its texts.
    QList<BalanceSheetLineModel> actif{
        BalanceSheetLineModel(translate(QStringLiteral("bs.fixed_assets")), fixed),
        BalanceSheetLineModel(translate(QStringLiteral("bs.stocks")), stocks),
        BalanceSheetLineModel(translate(QStringLiteral("bs.receivables")), receivables),
        BalanceSheetLineModel(translate(QStringLiteral("bs.cash")), cash)};
    QList<BalanceSheetLineModel> passif{
        BalanceSheetLineModel(translate(QStringLiteral("bs.equity")), equity),
        BalanceSheetLineModel(translate(QStringLiteral("bs.payables")), payables),
        BalanceSheetLineModel(translate(QStringLiteral("bs.cash_liabilities")), overdrafts)};
    co_return BalanceSheetModel(std::move(actif), std::move(passif));
}

G50DeclarationModel g50FromTotals(const QDateTime& start, const QDateTime& end,
                                  const G50Totals& t) {
    const Decimal collected = t.collected.netCredit();
    const Decimal deductible = t.deductible.netDebit();
    // The excess of deductible over collected VAT before the period is carried in. The floor at
    // zero keeps an earlier amount owed from being charged again in this period.
    const Decimal creditBefore =
        std::max(Decimal(), t.deductibleBefore.netDebit() - t.collectedBefore.netCredit());
    // With 200 collected, 150 deductible and 80 brought forward, the net is -30: nothing is due
    // and 30 is carried on. At most one of vatDue and vatCreditCarry is above zero.
    const Decimal net = collected - deductible - creditBefore;
    return G50DeclarationModel({.periodStart = start.toLocalTime().date(),
                                .periodEnd = end.toLocalTime().date(),
                                .turnover = t.turnover.netCredit(),
                                .vatCollected = collected,
                                .vatDeductible = deductible,
                                .vatCreditPrevious = creditBefore,
                                .vatDue = net.sign() > 0 ? net : Decimal(),
                                .vatCreditCarry = net.sign() < 0 ? -net : Decimal(),
                                .tap = t.tap.netCredit(),
                                .irg = t.irg.netCredit(),
                                .ibs = t.ibs.netCredit(),
                                .stampDuty = t.stamp.netCredit()});
}

// The end comes before the start in this signature, the reverse of g50Totals() and
// g50FromTotals(). All are plain QDateTime values, so the compiler does not notice a swap.
QCoro::Task<G50DeclarationModel> AccountingServiceImpl::computeG50Declaration(QDateTime end,
                                                                              QDateTime start) {
    ReportQueries queries(_database.database());
    const G50Totals t = co_await queries.g50Totals(start, end);
    // Checked before the figures are built, so an unbalanced period ends in an exception and gives
    // no partial return.
    refuseUnbalanced(t.unbalancedMonths, "G50 return");
    co_return g50FromTotals(start, end, t);
}

// Takes in the accounts that start with 70, which is wider than the single account 700 behind the
// dashboard's sales.
QCoro::Task<Decimal> AccountingServiceImpl::yearTurnover(int year) {
    const AccountTotals totals =
        co_await accountPrefixTotals(QStringLiteral("70"), yearStart(year), yearStart(year + 1));
    co_return totals.netCredit();
}

QCoro::Task<IfuDeclarationModel> AccountingServiceImpl::computeIfuDeclaration(
    std::optional<Decimal> estimate, int year) {
    const std::optional<CompanyModel> company = co_await _companies.getCompany();
    // Past this test the company and its activity are known to be present, which the dereferences
    // further down rely on.
    if (!company || company->taxRegime() != TaxRegime::ifu || !company->ifuActivity())
        throw AppException(
            QStringLiteral("Cette entreprise n'est pas au régime forfaitaire (IFU)."));
    const Decimal previous = co_await yearTurnover(year - 1);
    const Decimal charges =
        (co_await accountPrefixTotals(QStringLiteral("6"), yearStart(year), yearStart(year + 1)))
            .netDebit();
    const Decimal turnover = co_await yearTurnover(year);
    // Without an estimate, last year's turnover serves as the forecast. The threshold is the
    // company's own when it has one, else the default for its activity.
    co_return IfuDeclarationModel({.year = year,
                                   .activity = *company->ifuActivity(),
                                   .threshold = company->effectiveIfuThreshold().value_or(
                                       ifuDefaultThreshold(*company->ifuActivity())),
                                   .minimumTax = company->effectiveIfuMinimumTax(),
                                   .previousTurnover = previous,
                                   .forecastTurnover = estimate.value_or(previous),
                                   .turnover = turnover,
                                   .charges = charges});
}

// One routine serves both registers: sales are read from accounts starting with 70 on the credit
// side, purchases from those starting with 6 on the debit side. Entries, amounts and partner names
// are read separately and matched in memory by ID.
QCoro::Task<IfuRegisterModel> AccountingServiceImpl::fetchIfuRegister(bool sales, int year) {
    AppDatabase& db = _database.database();
    const QDateTime start = yearStart(year);
    const QDateTime end = yearStart(year + 1);
    // This query sets the order of the register; the later lookups do not change it. The end is
    // passed before the start, as the values are bound by position.
    const SqlRows entries = co_await db.select(
        QStringLiteral("SELECT m.\"ID\", m.\"creationTime\", m.\"Reference\", m.\"Source_type\", "
                       "m.\"Source_id\" FROM \"AccountMove\" m WHERE ") +
            ReportQueries::window(true) +
            QStringLiteral(" ORDER BY julianday(m.\"creationTime\"), m.\"ID\""),
        end, start);
    if (entries.isEmpty()) co_return IfuRegisterModel(year, sales, QList<IfuRegisterEntry>());

    ReportQueries queries(db);
    const QMap<qint64, AccountTotals> amounts = co_await queries.prefixTotalsByEntry(
        sales ? QStringLiteral("70") : QStringLiteral("6"), start, end);

    QList<qint64> invoiceIds;
    for (const SqlRow& entry : entries) {
        const qint64 id = entry.at(0).toLongLong();
        // Names are looked up just for entries that have an amount and come from an invoice or
        // credit note with a known source ID.
        if (amounts.contains(id) && namesPartner(entry.at(3).toString()) && !entry.at(4).isNull())
            invoiceIds.append(entry.at(4).toLongLong());
    }
    QHash<qint64, QString> names;
    if (!invoiceIds.isEmpty()) {
        // The invoice's own partner, else its order's.
        const SqlRows partners = co_await db.select(
            "SELECT i.\"ID\" AS invoice, p.\"CompanyName\", p.\"FirstName\", p.\"LastName\" "
            "FROM \"Invoice\" i LEFT JOIN \"Order\" o ON o.\"ID\" = i.\"Order_ID\" "
            "JOIN \"Partner\" p ON p.\"ID\" = COALESCE(i.\"Partner_ID\", o.\"Partner_ID\") "
            "WHERE i.\"ID\" IN (SELECT value FROM json_each(?))",
            idListJson(invoiceIds));
        // An invoice whose partner has no usable name is left out of the hash, so its entry is
        // listed without a partner.
        for (const SqlRow& row : partners)
            if (const std::optional<QString> name = registerPartnerName(row))
                names.insert(row.at(0).toLongLong(), *name);
    }

    QList<IfuRegisterEntry> rows;
    for (const SqlRow& entry : entries) {
        const auto found = amounts.constFind(entry.at(0).toLongLong());
        // The entry has no line on the accounts of this register, so it does not belong in it.
        if (found == amounts.cend()) continue;
        // An entry booked the opposite way comes out negative: a credit note debiting 70 by 100
        // shows -100 among the sales and so lowers their total.
        const Decimal amount = sales ? found->netCredit() : found->netDebit();
        // Lines that cancel out within one entry, such as 100 debit and 100 credit, leave nothing
        // to list.
        if (amount.isZero()) continue;
        // Stays empty for entries from other sources, whose Source_id is not looked up as an
        // invoice.
        std::optional<QString> partner;
        if (namesPartner(entry.at(3).toString()) && !entry.at(4).isNull()) {
            const auto name = names.constFind(entry.at(4).toLongLong());
            if (name != names.cend()) partner = *name;
        }
        rows.append(IfuRegisterEntry(sql::parseDateTime(entry.at(1).toString()),
                                     entry.at(2).toString(), std::move(partner), amount));
    }
    co_return IfuRegisterModel(year, sales, std::move(rows));
}

}  // namespace kordavel
