/*
 * Translates tickets, orders, invoices and accounting moves into the till's own terms: whole minor
 * units, its payment modes and a printable reference. Amounts are computed as Decimal and cross
 * over to integers in toMinor alone, both for what a ticket's order owes and for what a credit
 * note refunded. The database is only read here.
 */
#include "core/services/management/cash/cash_ticket_link.h"

#include "core/errors/app_exception.h"
#include "core/models/errors/model_errors.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/database/db_definition/tables/invoice.g.h"
#include "core/services/database/db_definition/tables/order.g.h"
#include "core/services/management/accounting/sale_accounting_moves.h"

namespace kordavel {

namespace {

// Compared as text with the stored Source_type, so it must match what the refund moves are saved
// with.
const QString kCreditNoteRefundSource = QStringLiteral("CREDIT_NOTE_REFUND");

}  // namespace

CashTicketLink::CashTicketLink(DatabaseService& databases) : _databases(databases) {}

qint64 CashTicketLink::toMinor(const Decimal& amount) {
    // 12.34 becomes the text 1234. Rounding comes first because toLongLong rejects a fraction:
    // 12.345 would otherwise arrive as 1234.5.
    const QString text = (amount * Decimal(100)).round(0).toString();
    bool fits = false;
    const qint64 minor = text.toLongLong(&fits);
    // toLongLong returns 0 on failure, so without this check an amount past 64 bits would pass as
    // zero.
    if (!fits)
        throw ArgumentError(QStringLiteral("%1 is beyond the amounts of the till")
                                .arg(quotedInput(amount.toString())));
    return minor;
}

std::optional<CashPaymentMode> CashTicketLink::cashModeOf(const std::optional<PaymentMode>& mode) {
    // An absent mode stays absent and does not fall under transfer with the unmatched ones.
    if (!mode) return std::nullopt;
    switch (*mode) {
        case PaymentMode::cash:
            return CashPaymentMode::cash;
        case PaymentMode::check:
            return CashPaymentMode::cheque;
        case PaymentMode::creditCard:
            return CashPaymentMode::card;
        // These three share the till's transfer mode. The switch has no default, so a mode added
        // to the enumeration would also end up there.
        case PaymentMode::bank:
        case PaymentMode::virement:
        case PaymentMode::others:
            break;
    }
    return CashPaymentMode::transfer;
}

QCoro::Task<qint64> CashTicketLink::paidMinor(TicketModel ticket) {
    const QString noOrder = QStringLiteral("The ticket has no order.");
    // An id of zero or less counts as no order and gives the same message as an id whose row is
    // not found.
    if (ticket.orderId() <= 0) throw AppException(noOrder);
    AppDatabase& db = _databases.database();
    SqlArgs id{ticket.orderId()};
    const QList<OrderData> rows =
        co_await db.selectFrom(db.order(), QStringLiteral("WHERE \"ID\" = ?"), id);
    if (rows.isEmpty()) throw AppException(noOrder);
    const OrderData& row = rows.first();
    // What the stamp duty reads of the order, as the order service gives it back.
    const OrderModel order({.id = row.id,
                            .orderDate = row.orderDate,
                            .totalAmount = row.totalAmount.value_or(Decimal()),
                            .noStampDuty = row.noStampDuty});
    // The amount due is worked out from the order together with the ticket's payment mode, so it
    // can differ from the stored total; an order stored without a total counts as zero.
    co_return toMinor(SaleAccountingMoves::amountDue(order, ticket.paymentMode()));
}

QCoro::Task<QString> CashTicketLink::creditNoteRef(qint64 invoiceId) {
    AppDatabase& db = _databases.database();
    SqlArgs id{invoiceId};
    const QList<InvoiceData> rows =
        co_await db.selectFrom(db.invoice(), QStringLiteral("WHERE \"ID\" = ?"), id);
    // Invoice 57 gives "#57" when its row is missing or its reference is null; an empty reference
    // that is stored is returned as it is.
    if (rows.isEmpty() || !rows.first().invoiceRef)
        co_return QStringLiteral("#") + QString::number(invoiceId);
    co_return *rows.first().invoiceRef;
}

QCoro::Task<qint64> CashTicketLink::refundedMinor(qint64 invoiceId) {
    AppDatabase& db = _databases.database();
    // The values follow the order of the two placeholders: source type first, then the invoice id.
    SqlArgs source{kCreditNoteRefundSource, invoiceId};
    const QList<AccountMoveLineData> lines = co_await db.selectFrom(
        db.accountMoveLine(),
        QStringLiteral("WHERE \"AccountMove_ID\" IN (SELECT \"ID\" FROM \"AccountMove\" WHERE "
                       "\"Source_type\" = ? AND \"Source_id\" = ?)"),
        source);
    // Adds the debit side only, since a balanced move carries the same amount again as credit: a
    // refund of 100 with one line on each side gives 100, thus 10000 minor units. Several refund
    // moves of one credit note add up, and none gives 0.
    Decimal refunded;
    for (const AccountMoveLineData& line : lines) refunded += line.debit.value_or(Decimal());
    co_return toMinor(refunded);
}

}  // namespace kordavel
