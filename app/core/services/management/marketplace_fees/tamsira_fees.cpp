#include "core/services/management/marketplace_fees/tamsira_fees.h"

#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database.h"
#include "core/services/database/db_definition/app_database.h"

#include <QHash>
#include <QSet>

namespace kordavel {

namespace {

const QString kCommissions = QStringLiteral(
    "SELECT \"ID\", \"Tamsira_commission\" FROM \"Invoice\" WHERE \"Tamsira_commission\" IS NOT "
    "NULL AND \"Invoice_state\" != 'canceled' ORDER BY \"ID\"");
// The pattern is written out, as the partial index of the fee lines names it, so that the
// planner reads that index.
const QString kDeliveryFees =
    QStringLiteral(
        "SELECT l.\"invoice_ID\", l.\"Total_amount\" FROM \"Invoice_line\" l JOIN \"Invoice\" i ON "
        "i.\"ID\" = l.\"invoice_ID\" WHERE l.\"Description\" LIKE '%1' AND i.\"Kind\" = 'invoice' "
        "AND i.\"Invoice_state\" != 'canceled' ORDER BY l.\"ID\"")
        .arg(QLatin1String(TamsiraFees::kDeliveryFeePattern));
// The operator's purchase orders are found first (a few, through their partial index, named
// because the index of orders by kind and date looks as good to the planner without statistics),
// then their invoices and lines, instead of every invoice joined to its order.
const QString kOperatorLines = QStringLiteral(
    "SELECT i.\"Invoice_state\", l.\"Total_amount\" FROM \"Invoice_line\" l JOIN \"Invoice\" i "
    "ON i.\"ID\" = l.\"invoice_ID\" WHERE i.\"Kind\" = 'invoice' AND i.\"Invoice_state\" != "
    "'canceled' AND i.\"Order_ID\" IN (SELECT \"ID\" FROM \"Order\" INDEXED BY "
    "order_tamsira_purchases WHERE \"Origin\" = "
    "'tamsira' AND \"OrderType\" = 'buy')");

Decimal feeAmount(const SqlStatement& st, int column) {
    if (st.isNull(column)) return Decimal();
    return Decimal::tryParse(st.text(column)).value_or(Decimal());
}

struct FeeRows {
    QList<std::pair<qint64, Decimal>> commissions;  // in id order
    QList<std::pair<qint64, Decimal>> deliveries;   // per line
};

FeeRows readFees(SqlSession& session) {
    FeeRows rows;
    SqlStatement commissions = session.prepare(kCommissions);
    while (commissions.step())
        rows.commissions.append({commissions.int64(0), feeAmount(commissions, 1)});
    SqlStatement deliveries = session.prepare(kDeliveryFees);
    while (deliveries.step())
        rows.deliveries.append({deliveries.int64(0), feeAmount(deliveries, 1)});
    return rows;
}

TamsiraFeeTotals readFeeTotals(SqlSession& session) {
    const FeeRows rows = readFees(session);
    TamsiraFeeTotals totals;
    QSet<qint64> counted;
    for (const auto& [invoice, commission] : rows.commissions) {
        totals.commission += commission;
        counted.insert(invoice);
    }
    for (const auto& [invoice, amount] : rows.deliveries) {
        totals.deliveryBilled += amount;
        counted.insert(invoice);
    }
    SqlStatement lines = session.prepare(kOperatorLines);
    while (lines.step()) {
        if (lines.text(0) == QLatin1String("paid"))
            totals.invoicedDeducted += feeAmount(lines, 1);
        else
            totals.invoicedOwed += feeAmount(lines, 1);
    }
    totals.invoiceCount = int(counted.size());
    return totals;
}

}  // namespace

QCoro::Task<TamsiraFeeTotals> TamsiraFees::totals(AppDatabase& db) {
    co_return co_await db.unitOfWork(readFeeTotals);
}

QCoro::Task<QList<TamsiraFees::InvoiceFees>> TamsiraFees::byInvoice(AppDatabase& db) {
    const FeeRows rows = co_await db.unitOfWork(readFees);
    QList<InvoiceFees> fees;
    QHash<qint64, qsizetype> index;
    for (const auto& [invoice, commission] : rows.commissions) {
        index.insert(invoice, fees.size());
        fees.append(InvoiceFees{invoice, TamsiraInvoiceFees{commission, Decimal()}});
    }
    for (const auto& [invoice, amount] : rows.deliveries) {
        auto found = index.constFind(invoice);
        if (found == index.constEnd()) {
            found = index.insert(invoice, fees.size());
            fees.append(InvoiceFees{invoice, TamsiraInvoiceFees{}});
        }
        fees[*found].fees.delivery += amount;
    }
    co_return fees;
}

}  // namespace kordavel
