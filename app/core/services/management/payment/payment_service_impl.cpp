/*
 * Stores payments against invoices and reads them back, by invoice or as a page with partner names
 * and invoice references. Adding one validates it first, then opens a transaction in which the
 * invoice's payments are summed and the new row is inserted only if it fits in the rest. The list
 * by invoice feeds that sum, so its rows and their states decide what may still be paid.
 */
#include "core/services/management/payment/payment_service_impl.h"

#include "core/models/business/amount_bounds.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/db_definition/tables/payment.g.h"

namespace kordavel {

namespace {

// A null partner or invoice becomes 0 and a null amount becomes zero. Adding a payment follows the
// same convention: an invoice id of 0 is refused, and a partner id of 0 is not written.
PaymentModel paymentOfRow(const PaymentData& row) {
    return PaymentModel({.id = row.id,
                         .transactionRef = row.transactionRef,
                         .remoteId = row.remoteID,
                         .partnerID = row.partnerID.value_or(0),
                         .invoiceID = row.invoiceID.value_or(0),
                         .amount = row.amountPayment.value_or(Decimal()),
                         .state = row.state,
                         .paymentDate = row.paymentDate,
                         .paymentMode = row.paymentMode});
}

// For the alias pay, the column ID gives pay."ID" AS "pay.ID". The prefix keeps the payment's
// columns apart from those of the joined tables, and the mapping in listPayments finds them again
// by the same alias.
QString paymentColumnsAs(const TableInfo& table, const QString& alias) {
    QStringList columns;
    for (const ColumnInfo& column : table.columns())
        columns.append(QStringLiteral("%1.\"%2\" AS \"%1.%2\"").arg(alias, column.name));
    return columns.join(QStringLiteral(", "));
}

}  // namespace

// Every state except canceled counts as paid: 100 and 30 with a canceled 50 make 130. An empty
// list gives zero.
Decimal PaymentServiceImpl::amountPaid(const QList<PaymentModel>& payments) {
    Decimal paid;
    for (const PaymentModel& payment : payments)
        if (payment.state() != PaymentState::canceled) paid += payment.amount();
    return paid;
}

QCoro::Task<PaymentModel> PaymentServiceImpl::addPayment(Decimal amountDue, PaymentModel payment) {
    co_return co_await addPayment(std::move(amountDue), std::move(payment), _database.database());
}

QCoro::Task<PaymentModel> PaymentServiceImpl::addPayment(Decimal amountDue, PaymentModel payment,
                                                         SqlRunner& in) {
    if (payment.invoiceID() <= 0)
        throw AppException(QStringLiteral("Cannot add a payment without an invoiceID."));
    // A zero or negative amount would pass the comparison with the rest due, and a negative one
    // would even raise what later payments may take.
    if (payment.amount() <= Decimal())
        throw AppException(QStringLiteral("Payment amount must be greater than zero."));
    bounds::requireWithin(payment);
    // The check and the insert share one transaction, so two payments cannot both pass it.
    co_return co_await in.transaction([this, &amountDue, &payment](Transaction& tx) {
        // The references captured stay valid because this coroutine waits for the transaction and
        // keeps both values in its frame.
        return addPaymentIn(amountDue, payment, tx);
    });
}

// The amount due is the full one, before earlier payments. With 1000 due and 600 paid, 400 remain;
// a caller passing 400 would have the 600 taken off again and be left with -200.
QCoro::Task<PaymentModel> PaymentServiceImpl::addPaymentIn(const Decimal& amountDue,
                                                           const PaymentModel& payment,
                                                           Transaction& tx) {
    const Decimal paid = amountPaid(co_await listPaymentsByInvoice(payment.invoiceID(), tx));
    const Decimal remaining = amountDue - paid;
    // A payment equal to the rest is accepted and settles the invoice. The refusal is thrown
    // outside the try below, so its translation key and values reach the caller without the
    // prefix.
    if (payment.amount() > remaining)
        throw AppException(QStringLiteral("pay.exceeds"),
                           {{QStringLiteral("amount"), payment.amount().toString()},
                            {QStringLiteral("remaining"), remaining.toString()},
                            {QStringLiteral("total"), amountDue.toString()},
                            {QStringLiteral("paid"), paid.toString()}},
                           QStringLiteral("A payment of %1 exceeds the %2 still due")
                               .arg(payment.amount().toString(), remaining.toString()));
    try {
        PaymentCompanion row;
        row.remoteID = payment.remoteId();
        row.amountPayment = std::optional<Decimal>(payment.amount());
        row.transactionRef = payment.transactionRef();
        row.state = payment.state();
        // An id of 0 or less stands for no partner and leaves the column unassigned.
        if (payment.partnerID() > 0) row.partnerID = std::optional<qint64>(payment.partnerID());
        row.invoiceID = std::optional<qint64>(payment.invoiceID());
        row.paymentDate = payment.paymentDate();
        row.paymentMode = payment.paymentMode();
        const qint64 id = co_await tx.insertInto(_database.database().payment(), std::move(row));
        co_return payment.copyWith(id);
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to add Payment: "));
    }
}

QCoro::Task<QList<PaymentModel>> PaymentServiceImpl::listPaymentsByInvoice(qint64 invoiceId) {
    co_return co_await listPaymentsByInvoice(invoiceId, _database.database());
}

QCoro::Task<QList<PaymentModel>> PaymentServiceImpl::listPaymentsByInvoice(qint64 invoiceId,
                                                                           SqlRunner& in) {
    try {
        const QList<PaymentData> rows =
            co_await in.selectFrom(_database.database().payment(),
                                   QStringLiteral("WHERE \"Invoice_ID\" = ? ORDER BY \"ID\""),
                                   SqlRunner::makeArgs(invoiceId));
        QList<PaymentModel> payments;
        payments.reserve(rows.size());
        for (const PaymentData& row : rows) payments.append(paymentOfRow(row));
        co_return payments;
    } catch (...) {
        rethrowUnder(QStringLiteral("Failed to list Payments for invoiceID:%1 ").arg(invoiceId));
    }
}

QCoro::Task<Pagination<PaymentListEntry>> PaymentServiceImpl::listPayments(int page, int pageSize) {
    AppDatabase& db = _database.database();
    // Counts the payments alone: the page joins the other tables with outer joins, which drop no
    // payment.
    const SqlRows count = co_await db.select("SELECT COUNT(\"ID\") AS n FROM \"Payment\"");
    const qint64 total = count.isEmpty() ? 0 : count.first().value("n").toLongLong();
    // julianday turns the stored date into a number, so the order follows time and not text. The
    // id settles equal dates, which keeps rows from moving between pages.
    const QString sql =
        QStringLiteral("SELECT ") + paymentColumnsAs(db.payment(), "pay") +
        QStringLiteral(
            ", p.\"ID\" AS \"p.ID\", p.\"CompanyName\" AS company, p.\"FirstName\" "
            "AS first, p.\"LastName\" AS last, i.\"ID\" AS \"i.ID\", "
            "i.\"Invoice_ref\" AS ref FROM \"Payment\" pay LEFT OUTER JOIN "
            "\"Partner\" p ON p.\"ID\" = pay.\"Partner_ID\" LEFT OUTER JOIN "
            "\"Invoice\" i ON i.\"ID\" = pay.\"Invoice_ID\" ORDER BY "
            "julianday(pay.\"Payment_date\") DESC, pay.\"ID\" DESC LIMIT ? OFFSET ?");
    // Widened before the multiplication so that a large page cannot overflow an int: page 3 of 50
    // starts at row 150. A negative product starts at 0.
    const qint64 offset = qMax<qint64>(qint64(page) * pageSize, 0);
    // SQLite reads a negative LIMIT as no limit, so a negative size is raised to 0 and gives an
    // empty page instead of the whole table.
    const SqlRows rows = co_await db.select(sql, qMax(pageSize, 0), offset);
    QList<PaymentListEntry> entries;
    entries.reserve(rows.size());
    for (const SqlRow& row : rows) {
        PaymentListEntry entry{.payment = paymentOfRow(db.payment().map(row, "pay")),
                               .partnerName = std::nullopt,
                               .invoiceRef = std::nullopt};
        // A null id means that no partner matched, which differs from a partner whose names are
        // null.
        if (!row.value("p.ID").isNull()) {
            // A temporary row holding only the names, so that the display name follows the
            // partner's own rule.
            PartnerData partner;
            if (!row.value("company").isNull())
                partner.companyName = row.value("company").toString();
            if (!row.value("first").isNull()) partner.firstName = row.value("first").toString();
            if (!row.value("last").isNull()) partner.lastName = row.value("last").toString();
            entry.partnerName = partner.displayName();
        }
        if (!row.value("i.ID").isNull() && !row.value("ref").isNull())
            entry.invoiceRef = row.value("ref").toString();
        entries.append(std::move(entry));
    }
    co_return Pagination<PaymentListEntry>(std::move(entries), page, pageSize, int(total));
}

}  // namespace kordavel
