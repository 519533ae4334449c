/*
 * Takes back all or part of an invoice or a ticket by issuing a credit note. Both kinds of
 * document are first read into the same Origin, with their lines, what was paid and what earlier
 * notes took. credit() then adds up the earlier discounts and refunds, has compute() work out the
 * figures, and writes the note, its reversing entry, the refund, the goods and the new states.
 * Reading and writing share one transaction, so the figures match what is stored.
 * releaseOrReturnOrder uses the stock part alone, with no document.
 */
#include "core/services/management/credit_note/credit_note_service.h"

#include "core/helpers/clock/clock.h"
#include "core/helpers/invoice_status_helper.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/invoice.g.h"
#include "core/services/database/db_definition/tables/invoice_line.g.h"
#include "core/services/database/db_definition/tables/ticket.g.h"
#include "core/services/database/db_definition/tables/ticket_line.g.h"
#include "core/services/management/accounting/sale_accounting_moves.h"
#include "core/services/management/current_context/number_series.h"
#include "core/services/management/document_values.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/product/stock_sql_values.h"
#include "core/services/management/returns/order_returns.h"
#include "core/services/management/tax_service/stamp_duty.h"

namespace kordavel {

namespace {

// Marks the entry that reverses the sale. Refunds are looked up under a tag of their own,
// CREDIT_NOTE_REFUND, so the two are not added together.
const QString kCreditNoteSource = QStringLiteral("CREDIT_NOTE");

// Tells whether the state allows a credit, not whether one was made. Canceled is left out, and a
// complete credit sets that state, so an invoice credited in full is refused here the next time.
bool isCredited(InvoiceStatus status) {
    return status == InvoiceStatus::confirmed || status == InvoiceStatus::partiallyPaid ||
           status == InvoiceStatus::paid;
}

// Earlier credits are matched to the origin's lines by order line, else by product.
QString keyOf(const std::optional<qint64>& orderLineId, qint64 productId) {
    if (orderLineId) return QString::number(*orderLineId);
    return QStringLiteral("p") + QString::number(productId);
}

// Returns one of its arguments by reference, as minOf does. A temporary passed in lives until the
// end of the full expression, so the result has to be used or copied there, not kept as a
// reference.
const Decimal& maxOf(const Decimal& a, const Decimal& b) {
    return a < b ? b : a;
}

const Decimal& minOf(const Decimal& a, const Decimal& b) {
    return b < a ? b : a;
}

InvoiceModel headerOf(const InvoiceData& row) {
    return InvoiceModel({.id = row.id,
                         .invoiceRef = row.invoiceRef.value_or(QString()),
                         .partnerID = row.partnerID,
                         .orderID = row.orderID,
                         .invoiceDate = row.invoiceDate,
                         .currencySymbol = row.currencySymbol,
                         .discount = row.discount,
                         .accountMoveIDs = row.accountMoveIDs,
                         .paymentTerm = row.paymentTerm,
                         .paymentMode = row.paymentMode,
                         .invoiceStatus = row.invoiceState,
                         .kind = row.kind,
                         .originInvoiceID = row.originInvoiceID,
                         .originTicketID = row.originTicketID});
}

}  // namespace

// What credit() needs to know of the document being credited, whichever kind it is. One of the two
// ids is set and the other is null, and that choice later decides how the goods come back and
// which document changes state.
struct CreditNoteService::Origin {
    std::optional<qint64> invoiceId;
    std::optional<qint64> ticketId;
    // Filled without the earlier discounts and refunds; credit() adds those to its own copy.
    CreditOrigin figures;
    std::optional<QString> currencySymbol;
    PaymentTerm paymentTerm;
    std::optional<qint64> partnerId;
};

QDateTime CreditNoteService::now() const {
    return _c.clock.now().toLocalTime();
}

// The portion of an amount that falls to part out of whole, rounded to two decimals. Multiplying
// before dividing leaves the rounding to the end: 10.00 for 1 of 3 gives 3.33. A zero whole gives
// zero in place of a division by zero.
Decimal CreditNoteService::share(const Decimal& amount, const Decimal& part, const Decimal& whole) {
    if (whole.isZero()) return Decimal();
    return (amount * part).divide(whole, 10).round(2);
}

// Works out a credit from figures alone, with no database access. Take a line of 4 sold for 100, a
// line of 1 for 50 and an order discount of 15. Crediting 2 of the first gives a line amount of
// 50, a discount of 15 * 50 / 150 = 5 and a net of 45. Crediting the rest later gives 100, the
// remaining discount of 10 and a net of 90, and the two nets make up the 135 of the sale.
CreditFigures CreditNoteService::compute(const CreditOrigin& origin, const CreditRequest& request) {
    CreditFigures f;
    Decimal originTotal;
    Decimal creditedBefore;
    // Stays true when no line has anything left after this credit, counting what earlier notes
    // took.
    bool complete = true;
    for (const CreditableLine& line : origin.lines) {
        // Summed over all lines, credited now or not, because the discount is shared over the
        // whole document.
        originTotal += line.totalAmount;
        creditedBefore += line.creditedAmount;
        const Decimal left = line.left();
        // No quantities at all means everything left on every line; when they are given, a line
        // missing from them counts as zero.
        const Decimal quantity =
            request.quantities ? request.quantities->value(line.lineId, Decimal()) : left;
        // A zero or negative quantity skips the line without an error. It spoils completeness when
        // the line still has something left, but not when earlier notes used it up.
        if (quantity <= Decimal()) {
            if (left > Decimal()) complete = false;
            continue;
        }
        if (quantity > left)
            throw DocumentFailure(QStringLiteral("%1: %2 left to credit, not %3.")
                                      .arg(line.description, left.toString(), quantity.toString()));
        // The last credit of a line takes what its earlier credits left, so they add up exactly.
        const Decimal amount = quantity == left ? line.totalAmount - line.creditedAmount
                                                : share(line.totalAmount, quantity, line.sold);
        f.lines.append({line, quantity, amount});
        f.lineTotal += amount;
        if (left - quantity > Decimal()) complete = false;
    }
    if (f.lines.isEmpty()) throw DocumentFailure(QStringLiteral("Nothing to credit."));
    f.complete = complete;

    const OrderModel& order = origin.order;
    // The closing credit takes the discount that is left, so rounded shares add up: a discount of
    // 10 over three equal lines credited one by one gives 3.33, 3.33 and then 10 - 6.66 = 3.34.
    f.discount = complete ? order.discount() - origin.creditedDiscountBefore
                          : share(order.discount(), f.lineTotal, originTotal);
    f.net = f.lineTotal - f.discount;

    const Decimal creditedNetBefore = creditedBefore - origin.creditedDiscountBefore;
    const Decimal& orderTotal = order.totalAmount();
    const std::optional<PaymentMode> stampMode =
        order.noStampDuty() ? std::nullopt : std::optional<PaymentMode>(origin.paymentMode);
    // Uses the order's date, not the credit's, so that the duty given back is reckoned on the same
    // footing as the duty of the sale.
    const auto stamp = [&](const Decimal& amount) {
        return StampDuty::forMode(amount, stampMode, order.orderDate());
    };
    // The net still in force before this credit. The duty released is the duty on it less the duty
    // on what remains, not the duty on the credit by itself. If the duty were a plain 1 %, going
    // from 1000 to 900 would release 10 - 9 = 1.
    const Decimal standing = orderTotal - creditedNetBefore;
    f.stamp = stamp(standing) - stamp(standing - f.net);
    f.total = f.net + f.stamp;
    // The bracket is what earlier notes took in all, net and duty. Their duty needs no reading
    // back, because the differences of successive credits add up to the duty on the order total
    // less the duty on what stands now.
    f.remainingDue = SaleAccountingMoves::amountDue(order, origin.paymentMode) -
                     (creditedNetBefore + stamp(orderTotal) - stamp(standing)) - f.total;

    // Money held beyond what is still due goes back, up to this credit's total. With 135 due, no
    // duty and a credit of 45, 90 remain: 135 paid refunds 45, 100 paid refunds 10, 50 paid
    // refunds nothing. A negative remainder counts as zero, or it would swell the refund.
    const Decimal over = origin.paid - origin.refundedBefore - maxOf(f.remainingDue, Decimal());
    f.refund = over <= Decimal() ? Decimal() : minOf(over, f.total);
    return f;
}

// Finds the highest number among this device's credit notes of the year and adds one, so gaps are
// not filled and a new year starts again at 1. With AV/3 and AV/7 stored for the year and AV/9 for
// the year before, the next is AV/8. The caller has to insert the note in the same transaction, or
// a second call could return the same number.
QCoro::Task<QString> CreditNoteService::nextReference(int year, SqlRunner& in) {
    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT \"Invoice_ref\" AS ref FROM \"Invoice\" WHERE \"Kind\" = ?"),
        enumName(InvoiceKind::creditNote));
    const QString yearText = QString::number(year);
    // In this device's series, so that two devices of the company never take the same number.
    const QString series = co_await deviceNumberSeries(in);
    const QString prefix = series.isEmpty() ? QStringLiteral("AV") : QStringLiteral("AV-") + series;
    qint64 highest = 0;
    for (const SqlRow& row : rows) {
        const QStringList parts = row.value(QStringLiteral("ref")).toString().split(u'/');
        // The whole prefix must match, so AV does not count notes numbered AV-B. An empty or
        // differently shaped reference is passed over.
        if (parts.size() != 3 || parts.at(0) != prefix || parts.at(2) != yearText) continue;
        bool ok = false;
        // Compared as numbers, since as text 10 would sort below 9; a middle part that is not a
        // number is ignored.
        const qint64 n = parts.at(1).toLongLong(&ok);
        if (ok && n > highest) highest = n;
    }
    co_return QStringLiteral("%1/%2/%3").arg(prefix).arg(highest + 1).arg(yearText);
}

// The notes already issued against the document, whatever their state. If both ids are given the
// invoice wins; with neither the list is empty.
QCoro::Task<QList<qint64>> CreditNoteService::creditNoteIds(std::optional<qint64> invoiceId,
                                                            std::optional<qint64> ticketId,
                                                            SqlRunner& in) {
    QList<qint64> ids;
    if (!invoiceId && !ticketId) co_return ids;
    const QString sql = invoiceId
                            ? QStringLiteral(
                                  "SELECT \"ID\" AS id FROM \"Invoice\" WHERE \"Kind\" = ? AND "
                                  "\"Origin_invoice_ID\" = ? ORDER BY \"ID\"")
                            : QStringLiteral(
                                  "SELECT \"ID\" AS id FROM \"Invoice\" WHERE \"Kind\" = ? AND "
                                  "\"Origin_ticket_ID\" = ? ORDER BY \"ID\"");
    const qint64 origin = invoiceId ? *invoiceId : *ticketId;
    const SqlRows rows = co_await in.select(sql, enumName(InvoiceKind::creditNote), origin);
    for (const SqlRow& row : rows) ids.append(row.value(QStringLiteral("id")).toLongLong());
    co_return ids;
}

QCoro::Task<QList<InvoiceModel>> CreditNoteService::creditNotesOf(
    std::optional<qint64> originInvoiceId, std::optional<qint64> originTicketId) {
    co_return co_await creditNotesOf(originInvoiceId, originTicketId, _c.database.database());
}

// Chooses the origin as creditNoteIds does, but returns the notes' headers, without their lines.
QCoro::Task<QList<InvoiceModel>> CreditNoteService::creditNotesOf(
    std::optional<qint64> originInvoiceId, std::optional<qint64> originTicketId, SqlRunner& in) {
    QList<InvoiceModel> notes;
    if (!originInvoiceId && !originTicketId) co_return notes;
    const QString rest = originInvoiceId ? QStringLiteral(
                                               "WHERE \"Kind\" = ? AND \"Origin_invoice_ID\" = ? "
                                               "ORDER BY \"ID\"")
                                         : QStringLiteral(
                                               "WHERE \"Kind\" = ? AND \"Origin_ticket_ID\" = ? "
                                               "ORDER BY \"ID\"");
    const qint64 origin = originInvoiceId ? *originInvoiceId : *originTicketId;
    const QList<InvoiceData> rows =
        co_await in.selectFrom(_c.database.database().invoice(), rest,
                               SqlRunner::makeArgs(enumName(InvoiceKind::creditNote), origin));
    for (const InvoiceData& row : rows) notes.append(headerOf(row));
    co_return notes;
}

// Gives the lines as sold, with the earlier credits still to be filled in by creditable(). A null
// tax list becomes an empty one.
QCoro::Task<QList<CreditableLine>> CreditNoteService::invoiceLines(qint64 invoiceId,
                                                                   SqlRunner& in) {
    const QList<InvoiceLineData> rows = co_await in.selectFrom(
        _c.database.database().invoiceLine(),
        QStringLiteral("WHERE \"invoice_ID\" = ? ORDER BY \"ID\""), SqlRunner::makeArgs(invoiceId));
    QList<CreditableLine> lines;
    lines.reserve(rows.size());
    for (const InvoiceLineData& row : rows)
        lines.append(CreditableLine{.lineId = row.id,
                                    .orderLineId = row.orderLineID,
                                    .productId = row.productID,
                                    .description = row.description,
                                    .sold = row.quantity,
                                    .unitPrice = row.unitPrice,
                                    .discount = row.discount,
                                    .unitOfMesure = row.unitOfMesure,
                                    .taxIds = row.taxIds.value_or(QList<qint64>()),
                                    .totalAmount = row.totalAmount});
    co_return lines;
}

// Brings ticket lines into the same shape as invoice lines, so the steps after this need not know
// which document they came from.
QCoro::Task<QList<CreditableLine>> CreditNoteService::ticketLines(qint64 ticketId, SqlRunner& in) {
    const QList<TicketLineData> rows = co_await in.selectFrom(
        _c.database.database().ticketLine(),
        QStringLiteral("WHERE \"ticket_ID\" = ? ORDER BY \"ID\""), SqlRunner::makeArgs(ticketId));
    QList<CreditableLine> lines;
    lines.reserve(rows.size());
    for (const TicketLineData& row : rows)
        lines.append(CreditableLine{.lineId = row.id,
                                    .orderLineId = row.orderLineID,
                                    .productId = row.productID,
                                    .description = row.description,
                                    .sold = row.quantity,
                                    .unitPrice = row.unitPrice,
                                    .discount = row.discount,
                                    .unitOfMesure = row.unitOfMesure,
                                    .taxIds = row.taxIds.value_or(QList<qint64>()),
                                    .totalAmount = row.totalAmount});
    co_return lines;
}

// Adds to the lines what earlier notes took from them. The sums are grouped by keyOf, and a note's
// lines keep the origin's order line id and product id, so both sides arrive at the same key. Two
// notes of 1 and 2 units for 25 and 50 leave a line with 3 credited for 75.
QCoro::Task<QList<CreditableLine>> CreditNoteService::creditable(QList<CreditableLine> lines,
                                                                 std::optional<qint64> invoiceId,
                                                                 std::optional<qint64> ticketId,
                                                                 SqlRunner& in) {
    const QList<qint64> notes = co_await creditNoteIds(invoiceId, ticketId, in);
    if (notes.isEmpty()) co_return lines;
    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT \"Order_line_ID\" AS line, \"Product_ID\" AS product, \"Quantity\" "
                       "AS quantity, \"Total_amount\" AS total FROM \"Invoice_line\" WHERE "
                       "\"invoice_ID\" IN (SELECT value FROM json_each(?))"),
        idListJson(notes));
    QHash<QString, std::pair<Decimal, Decimal>> credited;
    for (const SqlRow& row : rows) {
        const QString key = keyOf(document_values::id(row.value(QStringLiteral("line"))),
                                  row.value(QStringLiteral("product")).toLongLong());
        auto& sums = credited[key];
        sums.first += storedDecimal(row.value(QStringLiteral("quantity")));
        sums.second += storedDecimal(row.value(QStringLiteral("total")));
    }
    for (CreditableLine& line : lines) {
        const auto found = credited.constFind(keyOf(line.orderLineId, line.productId));
        if (found == credited.constEnd()) continue;
        line.credited = found->first;
        line.creditedAmount = found->second;
    }
    co_return lines;
}

QCoro::Task<QList<CreditableLine>> CreditNoteService::creditableLinesOfInvoice(qint64 invoiceId) {
    co_return co_await creditableLinesOfInvoice(invoiceId, _c.database.database());
}

QCoro::Task<QList<CreditableLine>> CreditNoteService::creditableLinesOfInvoice(qint64 invoiceId,
                                                                               SqlRunner& in) {
    QList<CreditableLine> lines = co_await invoiceLines(invoiceId, in);
    co_return co_await creditable(std::move(lines), invoiceId, std::nullopt, in);
}

QCoro::Task<QList<CreditableLine>> CreditNoteService::creditableLinesOfTicket(qint64 ticketId) {
    co_return co_await creditableLinesOfTicket(ticketId, _c.database.database());
}

QCoro::Task<QList<CreditableLine>> CreditNoteService::creditableLinesOfTicket(qint64 ticketId,
                                                                              SqlRunner& in) {
    QList<CreditableLine> lines = co_await ticketLines(ticketId, in);
    co_return co_await creditable(std::move(lines), std::nullopt, ticketId, in);
}

QCoro::Task<CreditNoteResult> CreditNoteService::creditInvoice(qint64 invoiceId,
                                                               CreditRequest request) {
    co_return co_await creditInvoice(invoiceId, std::move(request), _c.database.database());
}

QCoro::Task<CreditNoteResult> CreditNoteService::creditInvoice(qint64 invoiceId,
                                                               CreditRequest request,
                                                               SqlRunner& in) {
    // The request is held in this coroutine's frame, which outlives the awaited transaction; that
    // is why the lambda may pass it on by reference.
    const CreditRequest& r = request;
    co_return co_await in.transaction(
        [this, invoiceId, &r](Transaction& tx) { return creditInvoiceIn(invoiceId, r, tx); });
}

QCoro::Task<CreditNoteResult> CreditNoteService::creditInvoiceIn(qint64 invoiceId,
                                                                 const CreditRequest& request,
                                                                 Transaction& tx) {
    // Read inside the credit's transaction: what was paid and credited cannot change before
    // the credit is written.
    const QList<InvoiceData> rows = co_await tx.selectFrom(
        _c.database.database().invoice(), QStringLiteral("WHERE \"ID\" = ? LIMIT 1"),
        SqlRunner::makeArgs(invoiceId));
    if (rows.isEmpty())
        throw DocumentFailure(QStringLiteral("Invoice with ID %1 not found.").arg(invoiceId));
    const InvoiceData& invoice = rows.first();
    // Credit notes are stored in the Invoice table too, so an id alone does not prove an ordinary
    // invoice.
    if (invoice.kind != InvoiceKind::invoice)
        throw DocumentFailure(QStringLiteral("A credit note cannot be credited."));
    if (!isCredited(invoice.invoiceState))
        throw DocumentFailure(QStringLiteral("Only a confirmed invoice can be credited."));
    // The order is required, since the discount, the total and the date behind the figures come
    // from it. An invoice without an order id and one whose order is not found fail alike.
    std::optional<OrderModel> order;
    if (invoice.orderID) order = co_await _c.invoices.getOrder(*invoice.orderID, tx);
    if (!order) throw DocumentFailure(QStringLiteral("The invoice has no order."));

    QList<CreditableLine> lines = co_await creditableLinesOfInvoice(invoiceId, tx);
    // Cancelled payments are left out, as counting them would refund money that is not held.
    const SqlRows payments = co_await tx.select(
        QStringLiteral("SELECT \"amount_payment\" AS amount FROM \"Payment\" WHERE \"Invoice_ID\" "
                       "= ? AND \"State\" <> 'canceled'"),
        invoiceId);
    Decimal paid;
    for (const SqlRow& payment : payments)
        paid += storedDecimal(payment.value(QStringLiteral("amount")));

    const std::optional<qint64> partner =
        invoice.partnerID ? invoice.partnerID : order->partnerID();
    const Origin origin{.invoiceId = invoiceId,
                        .ticketId = std::nullopt,
                        .figures = CreditOrigin{.order = *order,
                                                .lines = std::move(lines),
                                                .paymentMode = invoice.paymentMode,
                                                .paid = paid,
                                                .creditedDiscountBefore = {},
                                                .refundedBefore = {}},
                        .currencySymbol = invoice.currencySymbol,
                        .paymentTerm = invoice.paymentTerm,
                        .partnerId = partner};
    co_return co_await credit(origin, request, tx);
}

QCoro::Task<CreditNoteResult> CreditNoteService::creditTicket(qint64 ticketId,
                                                              CreditRequest request) {
    co_return co_await creditTicket(ticketId, std::move(request), _c.database.database());
}

QCoro::Task<CreditNoteResult> CreditNoteService::creditTicket(qint64 ticketId,
                                                              CreditRequest request,
                                                              SqlRunner& in) {
    const CreditRequest& r = request;
    co_return co_await in.transaction(
        [this, ticketId, &r](Transaction& tx) { return creditTicketIn(ticketId, r, tx); });
}

// Follows the path of creditInvoiceIn with other sources: the amount paid is derived, not summed
// from payments, and the state check refuses a cancelled ticket alone. A ticket credited in part
// keeps its state, so it can come back here for the rest.
QCoro::Task<CreditNoteResult> CreditNoteService::creditTicketIn(qint64 ticketId,
                                                                const CreditRequest& request,
                                                                Transaction& tx) {
    const QList<TicketData> rows = co_await tx.selectFrom(
        _c.database.database().ticket(), QStringLiteral("WHERE \"ID\" = ? LIMIT 1"),
        SqlRunner::makeArgs(ticketId));
    if (rows.isEmpty())
        throw DocumentFailure(QStringLiteral("Ticket with ID %1 not found.").arg(ticketId));
    const TicketData& ticket = rows.first();
    if (ticket.ticketState == TicketStatus::canceled)
        throw DocumentFailure(QStringLiteral("This ticket is already cancelled."));
    std::optional<OrderModel> order;
    if (ticket.orderID) order = co_await _c.invoices.getOrder(*ticket.orderID, tx);
    if (!order) throw DocumentFailure(QStringLiteral("The ticket has no order."));

    QList<CreditableLine> lines = co_await creditableLinesOfTicket(ticketId, tx);
    // A ticket is always paid in full, stamp duty included.
    const Decimal paid = SaleAccountingMoves::amountDue(*order, ticket.paymentMode);
    // The note gets no partner, even when the order has one, and its payment term is immediate.
    const Origin origin{.invoiceId = std::nullopt,
                        .ticketId = ticketId,
                        .figures = CreditOrigin{.order = *order,
                                                .lines = std::move(lines),
                                                .paymentMode = ticket.paymentMode,
                                                .paid = paid,
                                                .creditedDiscountBefore = {},
                                                .refundedBefore = {}},
                        .currencySymbol = ticket.currencySymbol,
                        .paymentTerm = PaymentTerm::immediat,
                        .partnerId = std::nullopt};
    co_return co_await credit(origin, request, tx);
}

// Has to run in the transaction that read the origin. The order of steps matters: the figures come
// first because they may refuse the request, and the note is stored before the entries because
// these carry its id.
QCoro::Task<CreditNoteResult> CreditNoteService::credit(const Origin& origin,
                                                        const CreditRequest& request,
                                                        Transaction& tx) {
    // Looked up before the new note is inserted, or that note would count among the earlier ones.
    const QList<qint64> earlier = co_await creditNoteIds(origin.invoiceId, origin.ticketId, tx);
    CreditOrigin figuresOrigin = origin.figures;
    if (!earlier.isEmpty()) {
        // The Discount column of a note holds the share it took, f.discount below, so this sum is
        // what the closing credit has to subtract from the order's discount.
        const SqlRows discounts = co_await tx.select(
            QStringLiteral("SELECT \"Discount\" AS discount FROM \"Invoice\" WHERE \"ID\" IN "
                           "(SELECT value FROM json_each(?))"),
            idListJson(earlier));
        for (const SqlRow& row : discounts)
            figuresOrigin.creditedDiscountBefore +=
                storedDecimal(row.value(QStringLiteral("discount")));
        // Sums the debit side alone: a balanced entry has the same total on both sides, and adding
        // both would count a refund twice.
        const SqlRows refunds = co_await tx.select(
            QStringLiteral("SELECT l.\"Debit\" AS debit FROM \"AccountMoveLine\" l INNER JOIN "
                           "\"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" WHERE "
                           "m.\"Source_type\" = 'CREDIT_NOTE_REFUND' AND m.\"Source_id\" IN "
                           "(SELECT value FROM json_each(?))"),
            idListJson(earlier));
        for (const SqlRow& row : refunds)
            figuresOrigin.refundedBefore += storedDecimal(row.value(QStringLiteral("debit")));
    }
    const CreditFigures f = compute(figuresOrigin, request);
    const OrderModel& order = figuresOrigin.order;
    const PaymentMode originMode = figuresOrigin.paymentMode;

    const QDateTime date = now();
    CreditNoteResult result;
    result.reference = co_await nextReference(date.date().year(), tx);
    result.total = f.total;
    result.refund = f.refund;

    QList<InvoiceLineModel> noteLines;
    for (const LineTakenBack& line : f.lines)
        noteLines.append(InvoiceLineModel({.productId = line.line.productId,
                                           .description = line.line.description,
                                           .quantity = line.quantity,
                                           .discount = line.line.discount,
                                           .unitOfMesure = line.line.unitOfMesure,
                                           .unitPrice = line.line.unitPrice,
                                           .taxIds = line.line.taxIds,
                                           .totalAmount = line.amount,
                                           .orderLineID = line.line.orderLineId}));
    // Confirmed from the start. The payment mode is the requested refund mode, or the origin's
    // when none is asked for; the discount is this credit's share, not the order's whole discount.
    InvoiceModel note({.invoiceRef = result.reference,
                       .partnerID = origin.partnerId,
                       .orderID = order.id(),
                       .invoiceDate = date,
                       .currencySymbol = origin.currencySymbol,
                       .discount = f.discount,
                       .paymentTerm = origin.paymentTerm,
                       .paymentMode = request.refundMode.value_or(originMode),
                       .invoiceStatus = InvoiceStatus::confirmed,
                       .invoiceLines = std::move(noteLines),
                       .kind = InvoiceKind::creditNote,
                       .originInvoiceID = origin.invoiceId,
                       .originTicketID = origin.ticketId});
    result.creditNoteId = co_await _c.invoices.addInvoice(std::move(note), tx);

    // The entry reverses the credited part of the sale: its lines, its discount share and the
    // stamp duty it no longer bears.
    QHash<qint64, const OrderLineModel*> orderLines;
    // Kept in a named list because orderLines points into it; looping over the temporary would
    // leave the pointers dangling.
    const QList<OrderLineModel> storedLines = order.orderLines().value_or(QList<OrderLineModel>());
    for (const OrderLineModel& line : storedLines)
        if (line.id()) orderLines.insert(*line.id(), &line);
    QList<OrderLineModel> viewLines;
    for (const LineTakenBack& line : f.lines) {
        // Fallback for a line with no order line to go by, or one with zero quantity: the credited
        // amount stands as totalHT.
        Decimal ht = line.amount;
        if (line.line.orderLineId) {
            const OrderLineModel* source = orderLines.value(*line.line.orderLineId);
            // Pro rata of the order line: with 4 ordered at a totalHT of 80, crediting 1 gives 20.
            if (source && !source->quantity().isZero())
                ht = share(source->totalHT(), line.quantity, source->quantity());
        }
        viewLines.append(OrderLineModel({.productId = line.line.productId,
                                         .description = line.line.description,
                                         .quantity = line.quantity,
                                         .discount = line.line.discount,
                                         .unitPrice = line.line.unitPrice,
                                         .taxIds = line.line.taxIds,
                                         .totalAmount = line.amount,
                                         .totalHT = ht,
                                         .totalTax = Decimal()}));
    }
    // An order in shape only, cut down to the credited part for the posting calls; it is not
    // stored. Its total is the net without stamp duty, which travels in the options.
    const OrderModel view({.id = order.id(),
                           .orderRef = order.orderRef(),
                           .partnerID = origin.partnerId,
                           .orderDate = order.orderDate(),
                           .discount = f.discount,
                           .totalAmount = f.net,
                           .totalHT = Decimal(),
                           .totalTax = Decimal(),
                           .paymentTerm = origin.paymentTerm,
                           .paymentMode = originMode,
                           .orderState = order.orderState(),
                           .orderType = order.orderType(),
                           .orderLines = std::move(viewLines)});
    SaleAccountingMoves moves(_c.accounting, _c.taxes, _c.database);
    const InvoicePostingOptions options{.reverse = true, .stamp = f.stamp};
    // A purchase is reversed through the buying side and other orders through the selling side;
    // the refund below makes the same choice.
    const bool purchase = order.orderType() == OrderType::buy;
    if (purchase)
        co_await moves.postInvoiceBuy(view, result.reference, date, originMode, result.creditNoteId,
                                      kCreditNoteSource, options, tx);
    else
        co_await moves.postInvoiceSell(view, result.reference, date, originMode,
                                       result.creditNoteId, kCreditNoteSource, options, tx);
    // Posted apart from the reversal, and left out when nothing goes back. The reversal keeps the
    // origin's payment mode, while the refund may use another.
    if (f.refund > Decimal()) {
        const std::optional<PaymentMode> refundMode = request.refundMode.value_or(originMode);
        co_await moves.postRefund(purchase ? OrderType::buy : OrderType::sell, result.reference,
                                  f.refund, date, refundMode, result.creditNoteId, tx);
    }

    QList<LineTakenBack> takenBack = f.lines;
    OrderReturns returns(_c.stock, _c.deliveries);
    // The two documents take different routes: a ticket's lines go to backOnShelf, which needs
    // nothing but the lines, while an invoice's go to releaseOrReturn with the order, the note's
    // reference and the date. Either way the shortfalls reach the caller in the result.
    if (origin.ticketId)
        result.shortfalls = co_await returns.backOnShelf(std::move(takenBack), tx);
    else
        result.shortfalls = co_await returns.releaseOrReturn(order, std::move(takenBack),
                                                             result.reference, date, tx);

    if (origin.invoiceId) {
        // A partial credit has its state worked out from the money still held and what is still
        // due. With 135 invoiced, 100 paid and a credit of 45, the refund is 10, so 90 held is set
        // against 90 due.
        const InvoiceStatus status =
            f.complete
                ? InvoiceStatus::canceled
                : computeInvoiceStatus(figuresOrigin.paid - figuresOrigin.refundedBefore - f.refund,
                                       f.remainingDue);
        co_await _c.invoices.updateInvoiceStatus(*origin.invoiceId, status, tx);
    } else if (origin.ticketId && f.complete) {
        const RowCount cancelled = co_await tx.update(
            QStringLiteral("UPDATE \"Ticket\" SET \"Ticket_state\" = ? WHERE \"ID\" = ?"),
            enumName(TicketStatus::canceled), *origin.ticketId);
        // An update that matched no row is treated as an error, so a credit is not reported for a
        // document whose state did not change.
        cancelled.expectOne(
            AppException(QStringLiteral("Ticket with ID %1 not found.").arg(*origin.ticketId)));
    }
    // A complete credit also cancels the order, whichever document it came from; a partial one
    // leaves the order's state alone.
    if (f.complete && order.id()) {
        const RowCount cancelled = co_await tx.update(
            QStringLiteral("UPDATE \"Order\" SET \"Order_state\" = ? WHERE \"ID\" = ?"),
            enumName(OrderStatus::canceled), *order.id());
        cancelled.expectOne(
            AppException(QStringLiteral("Order with ID %1 not found.").arg(*order.id())));
    }
    co_return result;
}

QCoro::Task<QList<StockOutcome>> CreditNoteService::releaseOrReturnOrder(OrderModel order,
                                                                         QString reference) {
    co_return co_await releaseOrReturnOrder(std::move(order), std::move(reference),
                                            _c.database.database());
}

QCoro::Task<QList<StockOutcome>> CreditNoteService::releaseOrReturnOrder(OrderModel order,
                                                                         QString reference,
                                                                         SqlRunner& in) {
    const OrderModel& o = order;
    const QString& ref = reference;
    co_return co_await in.transaction(
        [this, &o, &ref](Transaction& tx) { return releaseOrReturnOrderIn(o, ref, tx); });
}

// Builds the same line type that a credit uses, so that OrderReturns serves both cases. What was
// cancelled before is deducted: 10 ordered with 4 cancelled leaves 6, and a line with nothing left
// is skipped.
QCoro::Task<QList<StockOutcome>> CreditNoteService::releaseOrReturnOrderIn(const OrderModel& order,
                                                                           const QString& reference,
                                                                           Transaction& tx) {
    QList<LineTakenBack> lines;
    for (const OrderLineModel& line : order.orderLines().value_or(QList<OrderLineModel>())) {
        const Decimal remaining = line.quantity() - line.cancelledQuantity().value_or(Decimal());
        if (remaining <= Decimal()) continue;
        // The credited amount is zero because no money is credited here. For a line without an id,
        // lineId falls back to 0 while orderLineId stays null.
        lines.append(LineTakenBack{
            CreditableLine{.lineId = line.id().value_or(0),
                           .orderLineId = line.id(),
                           .productId = line.productId(),
                           .description = line.description(),
                           .sold = line.quantity(),
                           .unitPrice = line.unitPrice().value_or(Decimal()),
                           .discount = line.discount(),
                           .unitOfMesure = line.unitOfMesure().value_or(UnitOfMesure::unit),
                           .taxIds = line.taxIds().value_or(QList<qint64>()),
                           .totalAmount = line.totalAmount()},
            remaining, Decimal()});
    }
    OrderReturns returns(_c.stock, _c.deliveries);
    co_return co_await returns.releaseOrReturn(order, std::move(lines), reference, now(), tx);
}

}  // namespace kordavel
