/*
 * Turns the sales journal of a period into report figures: total, count, daily series, best
 * customer and a ranking of product catalogues. SalesReport::load walks the journal entries once,
 * gathering sums and the ids behind them, then makes one further query over the sold lines of
 * those ids. The averages are not stored: the other methods work them out from the fields that
 * load has filled.
 */
#include "core/services/management/sales_report/sales_report.h"

#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/sales_journal/sales_journal.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <algorithm>

namespace kordavel {

namespace {

// Each id list is one bound JSON text that json_each spreads into rows, so the statement stays the
// same for any number of ids. UNION ALL matters: a plain UNION would merge two lines of the same
// catalogue and amount into one. Lines without a product or catalogue drop out in the joins.
const QString kSoldLines = QStringLiteral(
    "SELECT c.\"ID\", c.\"Name\", l.\"Total_amount\" FROM \"Order_line\" l "
    "JOIN \"Product\" p ON p.\"ID\" = l.\"Product_ID\" "
    "JOIN \"ProductCatalog\" c ON c.\"ID\" = p.\"ProductCatalog_ID\" "
    "WHERE l.\"Order_ID\" IN (SELECT value FROM json_each(?)) "
    "UNION ALL "
    "SELECT c.\"ID\", c.\"Name\", t.\"Total_amount\" FROM \"Ticket_line\" t "
    "JOIN \"Product\" p ON p.\"ID\" = t.\"Product_ID\" "
    "JOIN \"ProductCatalog\" c ON c.\"ID\" = p.\"ProductCatalog_ID\" "
    "WHERE t.\"ticket_ID\" IN (SELECT value FROM json_each(?))");

struct CatalogSales {
    QString name;
    Decimal amount;
};

// Ids 3 and 8 give "[3,8]"; an empty list gives "[]", which matches no line.
QString reportIdList(const QList<qint64>& ids) {
    QJsonArray array;
    for (const qint64 id : ids) array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Per catalogue, in first-met order, the amounts of the sold lines.
QList<CatalogSales> soldByCatalog(SqlSession& session, const QString& orders,
                                  const QString& tickets) {
    // Holds positions in `sales`, not pointers, since appending may move the elements.
    QHash<qint64, qsizetype> index;
    QList<CatalogSales> sales;
    SqlStatement st = session.prepare(kSoldLines);
    st.bind(orders, tickets);
    while (st.step()) {
        const qint64 catalog = st.int64(0);
        auto found = index.constFind(catalog);
        if (found == index.constEnd()) {
            found = index.insert(catalog, sales.size());
            sales.append(CatalogSales{st.isNull(1) ? QString() : st.text(1), Decimal()});
        }
        // A line without a readable amount adds nothing, yet its catalogue is already in the list
        // and may rank with 0.
        if (!st.isNull(2))
            sales[*found].amount += Decimal::tryParse(st.text(2)).value_or(Decimal());
    }
    return sales;
}

QDateTime localMidnight(const QDate& day) {
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

}  // namespace

QString SalesReport::soldLinesStatement() {
    return kSoldLines;
}

// 100 over 3 parts is 33.333333, then 33.33. `parts` must not be 0; averageBasket tests for that
// and days() never gives it.
Decimal SalesReport::share(const Decimal& amount, qint64 parts) {
    return amount.divide(Decimal(static_cast<long long>(parts)), 6).round(2);
}

std::optional<RankedItem> SalesReport::bestProduct() const {
    if (topProducts.isEmpty()) return std::nullopt;
    return topProducts.first();
}

Decimal SalesReport::averageBasket() const {
    return count == 0 ? Decimal() : share(total, count);
}

int SalesReport::days() const {
    QDateTime end = to;
    // For a month still running, the days to come would lower the daily average, so the period
    // ends at the midnight after computedAt.
    if (to > computedAt) end = localMidnight(computedAt.toLocalTime().date().addDays(1));
    // Calendar days, not 24-hour periods: a day of a change to or from summer time is one day.
    const QDateTime start = from.toLocalTime();
    // Counting dates alone can be one too many: from the 1st at 12:00 to the 3rd at 06:00 is 2
    // dates apart, but 2 days after the start lies past the end, so the loop goes back to 1.
    qint64 whole = start.date().daysTo(end.toLocalTime().date());
    while (whole > 0 && start.addDays(whole) > end) --whole;
    return int(std::max<qint64>(1, whole));
}

Decimal SalesReport::perDay() const {
    return share(total, days());
}

QCoro::Task<SalesReport> SalesReport::load(AppDatabase& db, QDateTime from, QDateTime to,
                                           std::optional<QDateTime> now) {
    SalesReport report;
    report.from = from;
    report.to = to;
    report.computedAt = now.value_or(QDateTime::currentDateTime());

    // Loaded with the default options, so cancelled sales count nowhere, and amounts come with
    // credit notes already taken off.
    const QList<SaleEntry> entries = co_await SalesJournal::load(db, from, to);
    QMap<QDate, Decimal> byDay;
    struct Customer {
        QString label;
        Decimal total;
    };
    QList<Customer> customers;
    QHash<qint64, qsizetype> customerIndex;
    QList<qint64> orderIds;
    QList<qint64> ticketIds;
    for (const SaleEntry& entry : entries) {
        report.total += entry.amount;
        if (entry.date) byDay[entry.date->toLocalTime().date()] += entry.amount;
        // Ticket entries carry no partner, so counter sales take no part in the choice of best
        // customer.
        if (entry.partnerId) {
            auto found = customerIndex.constFind(*entry.partnerId);
            if (found == customerIndex.constEnd()) {
                found = customerIndex.insert(*entry.partnerId, customers.size());
                customers.append(Customer{entry.partnerName.value_or(QString()), Decimal()});
            }
            customers[*found].total += entry.amount;
        }
        // Each entry hands on one id only, of its own kind. A sale that has both an order and a
        // ticket is thus ranked by one set of lines, not both.
        if (entry.kind == SaleKind::ticket) {
            if (entry.ticketId) ticketIds.append(*entry.ticketId);
        } else if (entry.orderId) {
            orderIds.append(*entry.orderId);
        }
    }
    report.count = int(entries.size());

    const QDateTime last = report.computedAt;
    // Days without sales are listed with 0, so the series has no gaps. It stops before `to` or
    // after the day of computedAt: a period from the 1st to the 4th computed on the 2nd gives two
    // days.
    for (QDate day = from.toLocalTime().date();; day = day.addDays(1)) {
        const QDateTime midnight = localMidnight(day);
        if (!(midnight < to) || midnight > last) break;
        report.daily.append(DailySales{midnight, byDay.value(day)});
    }

    // The strict comparison keeps the first of equals; entries come newest first, so that is the
    // customer with the most recent sale.
    for (const Customer& customer : customers)
        if (!report.bestCustomer || customer.total > report.bestCustomer->amount)
            report.bestCustomer = RankedItem{customer.label, customer.total};

    if (!orderIds.isEmpty() || !ticketIds.isEmpty()) {
        const QString orders = reportIdList(orderIds);
        const QString tickets = reportIdList(ticketIds);
        // The captured texts are locals of this coroutine and stay alive until the awaited work is
        // done.
        QList<CatalogSales> sales =
            co_await db.unitOfWork([&orders, &tickets](SqlSession& session) {
                return soldByCatalog(session, orders, tickets);
            });
        // Catalogues of equal amount keep the order in which the query first met them.
        std::stable_sort(
            sales.begin(), sales.end(),
            [](const CatalogSales& a, const CatalogSales& b) { return a.amount > b.amount; });
        for (qsizetype i = 0; i < sales.size() && i < kTopProducts; ++i)
            report.topProducts.append(RankedItem{sales.at(i).name, sales.at(i).amount});
    }
    co_return report;
}

}  // namespace kordavel
