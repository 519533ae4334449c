/*
 * Sells a cart as a ticket or as a customer's invoice, refunds a ticket and credits an invoice,
 * with a drawer movement beside the document when the drawer takes or pays money. The public
 * methods gather what they need and run a private method inside one flatTransaction. There the
 * document comes before the movement, because the movement carries its id, reference and amount.
 * Sales first look for a movement with the same request key, and a ticket refund first looks for a
 * stored credit note. Documents hold Decimal amounts while movements hold whole minor units.
 */
#include "core/services/management/till/till_sale.h"

#include "core/errors/app_exception.h"
#include "core/models/cash/cash_exception.h"
#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_ticket_link.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/ticket/ticket_service.h"

namespace kordavel {

namespace {

// Stored as the movement's source type. TillTicketMovements looks for the same text in its SQL, so
// changing it here alone would hide the tickets sold at the till from that query.
const QString kTillTicketSource = QStringLiteral("ticket");
// Goes with the id of the payment, not of the invoice; drawerSaleOf searches with the same pair.
const QString kTillInvoicePaymentSource = QStringLiteral("invoice_payment");
const QString kTillCreditNoteSource = QStringLiteral("credit_note");
// A source type of the accounting entries, matched in refundedMinor, unlike the three above, which
// go on drawer movements.
const QString kTillCreditNoteRefundSource = QStringLiteral("CREDIT_NOTE_REFUND");

// A missing or empty reference falls back on the id: no reference with id 42 gives "#42", and with
// no id either, "#0".
QString tillReferenceOr(const std::optional<QString>& reference, std::optional<qint64> id) {
    if (reference && !reference->isEmpty()) return *reference;
    return QStringLiteral("#") + QString::number(id.value_or(0));
}

// A payment mode without a drawer equivalent is recorded as cash.
CashPaymentMode tillDrawerModeOf(PaymentMode mode) {
    const std::optional<CashPaymentMode> cash = CashTicketLink::cashModeOf(mode);
    return cash.value_or(CashPaymentMode::cash);
}

}  // namespace

// The services are kept as references and must outlive this object. The credit collaborators are
// kept so that each refund can build its own CreditNoteService.
TillSale::TillSale(DatabaseService& databases, TicketCheckout& checkout, TicketService& tickets,
                   InvoiceService& invoices, CashRegisterService& registers,
                   CreditNoteService::Collaborators credit)
    : _databases(databases),
      _checkout(checkout),
      _tickets(tickets),
      _invoices(invoices),
      _registers(registers),
      _credit(credit) {}

PaymentMode TillSale::refundModeOf(CashPaymentMode mode) {
    switch (mode) {
        case CashPaymentMode::cash:
            return PaymentMode::cash;
        case CashPaymentMode::card:
            return PaymentMode::creditCard;
        case CashPaymentMode::cheque:
            return PaymentMode::check;
        case CashPaymentMode::transfer:
            return PaymentMode::virement;
    }
    // Reached only when the value matches none of the cases above. The switch has no default,
    // which lets a compiler warn when an enumerator is added and not handled.
    return PaymentMode::cash;
}

// Checks the register, prices the cart, stores the sale through ticketIn and reads the ticket
// back. A retry goes through the same checks and pricing, since its request key is looked up only
// inside the transaction.
QCoro::Task<TillTicketSale> TillSale::sellTicket(CashActor actor, QString registerUuid,
                                                 QList<TicketCartLine> cart, PaymentMode mode,
                                                 bool stampDuty, QString requestKey) {
    // Every refusal of the register comes before anything is priced or stored.
    co_await _registers.sellingSession(actor, registerUuid);
    const CashUser user = co_await _registers.tillUser(actor);
    if (cart.isEmpty()) throw ArgumentError(QStringLiteral("empty cart"));
    PricedCart priced = co_await _checkout.price(cart);
    // Shared by reference with the transaction's work. It stays valid because this coroutine,
    // whose frame holds it, is suspended until that work ends.
    const SaleAsked asked{.user = user,
                          .registerUuid = registerUuid,
                          .priced = std::move(priced),
                          .partnerId = std::nullopt,
                          .mode = mode,
                          .stampDuty = stampDuty,
                          .requestKey = requestKey};
    // The lambda is not a coroutine: it returns the task of ticketIn, which then refers to asked
    // in this frame and to nothing inside the lambda.
    const StoredSale stored = co_await _databases.database().flatTransaction(
        [this, &asked](Transaction& tx) { return ticketIn(asked, tx); });
    // One read serves both a new sale and a retry, because documentId is the ticket's id in either
    // case.
    const std::optional<TicketModel> ticket = co_await _tickets.getTicket(stored.documentId);
    if (!ticket)
        throw AppException(QStringLiteral("Ticket with ID %1 not found.").arg(stored.documentId));
    co_return TillTicketSale{*ticket, stored.movement};
}

// Stores the ticket and its movement, or returns the earlier pair when the key is known.
QCoro::Task<TillSale::StoredSale> TillSale::ticketIn(const SaleAsked& asked, Transaction& tx) {
    // The lookup uses the transaction that does the writing, and has to come before checkout,
    // which would store a second ticket.
    if (const std::optional<CashMovement> earlier =
            co_await _registers.movementByRequestKey(asked.requestKey, tx))
        co_return StoredSale{.documentId = earlier->sourceLocalId.value_or(0),
                             .movement = *earlier};
    const CheckedOutTicket sold =
        co_await _checkout.checkout(asked.priced, asked.mode, asked.stampDuty, tx);
    const qint64 ticketId = sold.ticket.id().value_or(0);
    const std::optional<QString> ref = sold.ticket.ticketRef();  // empty when none
    // The request key is stored on the movement, which is where the lookup above finds it on a
    // repeated call.
    const LinkedMovement linked{.registerUuid = asked.registerUuid,
                                .amount = CashTicketLink::toMinor(sold.due),
                                .kind = MovementKind::cashSale,
                                .paymentMode = tillDrawerModeOf(asked.mode),
                                .sourceType = kTillTicketSource,
                                .sourceLocalId = ticketId,
                                .sourceRef = tillReferenceOr(ref, ticketId),
                                .requestKey = asked.requestKey};
    const CashMovement movement = co_await _registers.recordLinked(asked.user, linked, tx);
    co_return StoredSale{.documentId = ticketId, .movement = movement};
}

// Follows the order of sellTicket, with a partner added. The stored document id is here the
// payment's, so the invoice travels separately in StoredSale.
QCoro::Task<TillInvoiceSale> TillSale::sellToCustomer(CashActor actor, QString registerUuid,
                                                      QList<TicketCartLine> cart, qint64 partnerId,
                                                      PaymentMode mode, bool stampDuty,
                                                      QString requestKey) {
    co_await _registers.sellingSession(actor, registerUuid);
    const CashUser user = co_await _registers.tillUser(actor);
    if (cart.isEmpty()) throw ArgumentError(QStringLiteral("empty cart"));
    PricedCart priced = co_await _checkout.price(cart);
    const SaleAsked asked{.user = user,
                          .registerUuid = registerUuid,
                          .priced = std::move(priced),
                          .partnerId = partnerId,
                          .mode = mode,
                          .stampDuty = stampDuty,
                          .requestKey = requestKey};
    const StoredSale stored = co_await _databases.database().flatTransaction(
        [this, &asked](Transaction& tx) { return invoiceIn(asked, tx); });
    // On a retry the invoice can be empty, when the payment's row or its invoice is not found; the
    // id is then 0.
    const qint64 invoiceId = stored.invoice ? stored.invoice->id().value_or(0) : 0;
    std::optional<InvoiceModel> invoice = co_await _invoices.getInvoice(invoiceId);
    // If the second read finds nothing, the copy obtained inside the transaction is returned; the
    // exception below needs both to be missing.
    if (!invoice) invoice = stored.invoice;
    if (!invoice)
        throw AppException(QStringLiteral("Invoice with ID %1 not found.").arg(invoiceId));
    co_return TillInvoiceSale{*invoice, stored.documentId, stored.amount, stored.movement};
}

// Does for an invoice what ticketIn does for a ticket, but a repeated key takes more work, as the
// movement leads only to the payment.
QCoro::Task<TillSale::StoredSale> TillSale::invoiceIn(const SaleAsked& asked, Transaction& tx) {
    if (const std::optional<CashMovement> earlier =
            co_await _registers.movementByRequestKey(asked.requestKey, tx)) {
        const qint64 paymentId = earlier->sourceLocalId.value_or(0);
        // The invoice is reached through its payment's row. Without that row it stays empty, and
        // sellToCustomer decides what to do.
        const SqlRows rows = co_await tx.select(
            QStringLiteral("SELECT \"Invoice_ID\" FROM \"Payment\" WHERE \"ID\" = ?"), paymentId);
        std::optional<InvoiceModel> invoice;
        if (!rows.isEmpty())
            invoice = co_await _invoices.getInvoice(
                rows.first().value(QStringLiteral("Invoice_ID")).toLongLong(), tx);
        // The amount is the one recorded at the time, not the price of the cart sent again. The
        // movement counts hundredths, so 1250 becomes 12.50.
        co_return StoredSale{
            .documentId = paymentId,
            .movement = *earlier,
            .invoice = invoice,
            .amount = Decimal(static_cast<long long>(earlier->amount)).divide(Decimal(100), 2)};
    }
    // sellToCustomer fills in partnerId, so the 0 does not come into play for its sales.
    const InvoicedSale sold = co_await _checkout.checkoutForCustomer(
        asked.priced, asked.partnerId.value_or(0), asked.mode, asked.stampDuty, tx);
    const qint64 paymentId = sold.payment.id().value_or(0);
    // The id and the reference name different documents: payment 7 of invoice 31, with no invoice
    // reference, gives sourceLocalId 7 and sourceRef "#31". Retries and drawerSaleOf depend on the
    // id being the payment's.
    const LinkedMovement linked{
        .registerUuid = asked.registerUuid,
        .amount = CashTicketLink::toMinor(sold.amount),
        .kind = MovementKind::cashSale,
        .paymentMode = tillDrawerModeOf(asked.mode),
        .sourceType = kTillInvoicePaymentSource,
        .sourceLocalId = paymentId,
        .sourceRef =
            tillReferenceOr(std::optional<QString>(sold.invoice.invoiceRef()), sold.invoice.id()),
        .requestKey = asked.requestKey};
    const CashMovement movement = co_await _registers.recordLinked(asked.user, linked, tx);
    co_return StoredSale{.documentId = paymentId,
                         .movement = movement,
                         .invoice = sold.invoice,
                         .amount = sold.amount};
}

QCoro::Task<TillRefund> TillSale::refundTicket(CashActor actor, QString registerUuid,
                                               CashMovement sale) {
    const CashUser user = co_await _registers.tillUser(actor);
    // A movement of another kind, or the sale of an invoice, is refused here. Requiring the source
    // id also lets refundIn dereference it without a check.
    if (sale.kind != MovementKind::cashSale || sale.sourceType != kTillTicketSource ||
        !sale.sourceLocalId)
        throw CashException(QStringLiteral("kind_not_allowed"));
    // These names refer to the parameters held in this coroutine's frame, which lives until the
    // awaited transaction ends.
    const CashUser& u = user;
    const QString& r = registerUuid;
    const CashMovement& s = sale;
    co_return co_await _databases.database().flatTransaction(
        [this, &u, &r, &s](Transaction& tx) { return refundIn(u, r, s, tx); });
}

// Either branch below settles the credit note's id, its reference and the amount; the movement is
// then recorded the same way for both.
QCoro::Task<TillRefund> TillSale::refundIn(const CashUser& user, const QString& registerUuid,
                                           const CashMovement& sale, Transaction& tx) {
    const qint64 ticketId = *sale.sourceLocalId;
    CreditNoteService credit(_credit);
    // A retry after a failed answer: the ticket's credit note is already stored.
    const std::optional<qint64> noTicketInvoice;
    // The invoice id is left empty, so the search goes by the ticket.
    const QList<InvoiceModel> notes = co_await credit.creditNotesOf(noTicketInvoice, ticketId, tx);
    TillRefund refund;
    qint64 amount = 0;
    if (!notes.isEmpty()) {
        // With several notes, the last of the list is taken.
        const InvoiceModel& note = notes.last();
        refund.creditNoteId = note.id().value_or(0);
        refund.creditNoteRef =
            tillReferenceOr(std::optional<QString>(note.invoiceRef()), note.id());
        // No CreditNoteResult exists for a note stored earlier, so the refunded amount is read
        // from its accounting entry.
        amount = co_await refundedMinor(refund.creditNoteId, tx);
    } else {
        CreditRequest request;
        // The refund goes out in the mode of the sale: a movement in card gives a request in
        // creditCard, while the movement below keeps card.
        request.refundMode = refundModeOf(sale.paymentMode);
        const CreditNoteResult result = co_await credit.creditTicket(ticketId, request, tx);
        refund.creditNoteId = result.creditNoteId;
        refund.creditNoteRef =
            tillReferenceOr(std::optional<QString>(result.reference), result.creditNoteId);
        amount = CashTicketLink::toMinor(result.refund);
    }
    // Nothing paid back, nothing leaves the drawer.
    if (amount <= 0) co_return refund;
    // The drawer's balance is checked by the movement, inside this transaction: a drawer that
    // cannot pay the refund leaves the credit note unwritten too.
    const LinkedMovement linked{.registerUuid = registerUuid,
                                .amount = amount,
                                .kind = MovementKind::cashRefund,
                                .paymentMode = sale.paymentMode,
                                .sourceType = kTillCreditNoteSource,
                                .sourceLocalId = refund.creditNoteId,
                                .sourceRef = refund.creditNoteRef,
                                .reason = sale.sourceRef.value_or(QString())};
    refund.movement = co_await _registers.recordLinked(user, linked, tx);
    co_return refund;
}

QCoro::Task<CreditNoteResult> TillSale::creditInvoice(qint64 invoiceId, CreditRequest request) {
    // Refers to the parameter in this frame, so the request outlives the transaction's work.
    const CreditRequest& asked = request;
    co_return co_await _databases.database().flatTransaction(
        [this, invoiceId, &asked](Transaction& tx) {
            return creditInvoiceIn(invoiceId, asked, tx);
        });
}

// Goes through the invoice's payments by ascending id and returns the first drawer sale. With
// payments 4 and 9, of which only 9 has a sale movement, it returns that of 9; with none, it
// returns nothing.
QCoro::Task<std::optional<CashMovement>> TillSale::drawerSaleOf(qint64 invoiceId, SqlRunner& in) {
    const SqlRows payments = co_await in.select(
        QStringLiteral("SELECT \"ID\" FROM \"Payment\" WHERE \"Invoice_ID\" = ? ORDER BY \"ID\""),
        invoiceId);
    for (const SqlRow& payment : payments) {
        const qint64 paymentId = payment.value(QStringLiteral("ID")).toLongLong();
        const std::optional<CashMovement> movement =
            co_await _registers.movementBySource(kTillInvoicePaymentSource, paymentId, in);
        if (movement && movement->kind == MovementKind::cashSale) co_return movement;
    }
    co_return std::nullopt;
}

// Credits the invoice in every case, then adds a drawer movement only for a cash refund of a sale
// that a drawer took.
QCoro::Task<CreditNoteResult> TillSale::creditInvoiceIn(qint64 invoiceId,
                                                        const CreditRequest& request,
                                                        Transaction& tx) {
    CreditNoteService credit(_credit);
    const std::optional<CashMovement> sale = co_await drawerSaleOf(invoiceId, tx);
    const std::optional<InvoiceModel> invoice = co_await _invoices.getInvoice(invoiceId, tx);
    // The requested mode comes first, then the invoice's, then cash in the test below. This value
    // only decides whether the drawer pays; the credit note service receives the request
    // unchanged.
    std::optional<PaymentMode> refundMode = request.refundMode;
    if (!refundMode && invoice) refundMode = invoice->paymentMode();
    const CreditNoteResult result = co_await credit.creditInvoice(invoiceId, request, tx);
    const qint64 amount = CashTicketLink::toMinor(result.refund);
    // A refund by virement, for example, ends here with its credit note and no movement, as does a
    // refund of zero.
    if (!sale || refundMode.value_or(PaymentMode::cash) != PaymentMode::cash || amount <= 0)
        co_return result;
    // The drawer that pays is the one open now on the register that took the money, whoever
    // holds it; its balance is checked by the movement, inside this transaction.
    CashQueries queries(_databases.database(), tx);
    const std::optional<CashSession> open = co_await queries.activeSession(sale->registerId);
    // The credit note is already written at this point, so the exception has to leave through the
    // transaction for the note to be undone.
    if (!open) throw CashException(QStringLiteral("register_closed"));
    const std::optional<CashUser> cashier = co_await queries.user(open->cashierId);
    // A session whose cashier cannot be found is refused with the same key as a missing session.
    if (!cashier) throw CashException(QStringLiteral("register_closed"));
    // The mode can be fixed to cash because the test above let nothing else through. The reason
    // carries the reference of the original sale.
    const LinkedMovement linked{
        .registerUuid = sale->registerId,
        .amount = amount,
        .kind = MovementKind::cashRefund,
        .paymentMode = CashPaymentMode::cash,
        .sourceType = kTillCreditNoteSource,
        .sourceLocalId = result.creditNoteId,
        .sourceRef = tillReferenceOr(std::optional<QString>(result.reference), result.creditNoteId),
        .reason = sale->sourceRef.value_or(QString())};
    // Recorded under the cashier of the open session, not under whoever asked for the credit.
    co_await _registers.recordLinked(*cashier, linked, tx);
    co_return result;
}

// Adds up the debits of the entries posted for the credit note's refund. Credits are left out
// because a balanced entry repeats the amount on both sides: 50.00 in debit and 50.00 in credit
// give 50.00, that is 5000. Without an entry the result is 0, and refundIn then records no
// movement.
QCoro::Task<qint64> TillSale::refundedMinor(qint64 creditNoteId, SqlRunner& in) {
    AppDatabase& db = _databases.database();
    // Listed in the order of the two placeholders: the source type, then the id.
    SqlArgs source{kTillCreditNoteRefundSource, creditNoteId};
    const QList<AccountMoveLineData> lines = co_await in.selectFrom(
        db.accountMoveLine(),
        QStringLiteral("WHERE \"AccountMove_ID\" IN (SELECT \"ID\" FROM \"AccountMove\" WHERE "
                       "\"Source_type\" = ? AND \"Source_id\" = ?)"),
        source);
    Decimal refunded;
    for (const AccountMoveLineData& line : lines) refunded += line.debit.value_or(Decimal());
    co_return CashTicketLink::toMinor(refunded);
}

}  // namespace kordavel
