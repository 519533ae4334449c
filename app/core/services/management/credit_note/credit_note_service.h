#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/order_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/services/management/product/product_stock.h"
#include "core/services/management/returns/creditable_line.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AccountingService;
class Clock;
class DatabaseService;
class DeliveryService;
class InvoiceService;
class SqlRunner;
class TaxService;
class Transaction;

// What to credit: with no quantities everything left, otherwise the quantity per origin line id
// (a line absent, or at 0 or below, is not credited); the refund goes out in `refundMode`, or in
// the origin's own payment mode.
struct CreditRequest {
    std::optional<QHash<qint64, Decimal>> quantities{};
    std::optional<PaymentMode> refundMode{};
};

// A stored credit note: its id and reference, what it credits (stamp duty included), what it
// paid back, and the stock moves of its goods that fell short.
struct CreditNoteResult {
    qint64 creditNoteId = 0;
    QString reference;
    Decimal total;
    Decimal refund;
    QList<StockOutcome> shortfalls;
};

// The amounts of one credit, computed before anything is written.
struct CreditFigures {
    QList<LineTakenBack> lines;  // the credited lines, their quantities and amounts
    Decimal lineTotal;           // the credited line amounts
    Decimal discount;            // this credit's share of the document discount
    Decimal net;                 // lineTotal - discount
    Decimal stamp;               // the drop of the stamp duty this credit makes
    Decimal total;               // net + stamp
    Decimal remainingDue;        // what stands on the order, with its duty, once this credit counts
    Decimal refund;
    bool complete = false;
};

// What the computation of a credit reads of its origin and of the earlier credit notes.
struct CreditOrigin {
    OrderModel order;
    QList<CreditableLine> lines;
    PaymentMode paymentMode = PaymentMode::cash;
    Decimal paid{};
    Decimal creditedDiscountBefore{};
    Decimal refundedBefore{};
};

// Credit notes "AV/<n>/<year>": a full or partial reversal of a confirmed invoice or of a till
// ticket. A credit stores the credit note with its lines, posts the reversed sale ("CREDIT_NOTE")
// and, when money goes back, the refund ("CREDIT_NOTE_REFUND"), takes the goods back and moves
// the origin (and on a complete credit its order) on, all in one transaction (a savepoint of the
// caller's with `in`), its reference taken inside it. Keeps no state: built where it is used.
class CreditNoteService {
  public:
    struct Collaborators {
        DatabaseService& database;
        InvoiceService& invoices;
        DeliveryService& deliveries;
        ProductStock& stock;
        AccountingService& accounting;
        TaxService& taxes;
        Clock& clock;
    };
    explicit CreditNoteService(Collaborators collaborators) : _c(collaborators) {}

    QCoro::Task<QList<CreditableLine>> creditableLinesOfInvoice(qint64 invoiceId);
    QCoro::Task<QList<CreditableLine>> creditableLinesOfInvoice(qint64 invoiceId, SqlRunner& in);
    QCoro::Task<QList<CreditableLine>> creditableLinesOfTicket(qint64 ticketId);
    QCoro::Task<QList<CreditableLine>> creditableLinesOfTicket(qint64 ticketId, SqlRunner& in);

    // Refused, nothing written: a credit note ("A credit note cannot be credited."), a draft or
    // cancelled invoice ("Only a confirmed invoice can be credited."), an invoice without order
    // ("The invoice has no order."), more than is left on a line ("<description>: <left> left to
    // credit, not <quantity>.") and nothing to credit ("Nothing to credit.").
    QCoro::Task<CreditNoteResult> creditInvoice(qint64 invoiceId, CreditRequest request = {});
    QCoro::Task<CreditNoteResult> creditInvoice(qint64 invoiceId, CreditRequest request,
                                                SqlRunner& in);
    // As above, for a ticket: "This ticket is already cancelled.", "The ticket has no order.".
    // Its goods go back on the shelf.
    QCoro::Task<CreditNoteResult> creditTicket(qint64 ticketId, CreditRequest request = {});
    QCoro::Task<CreditNoteResult> creditTicket(qint64 ticketId, CreditRequest request,
                                               SqlRunner& in);

    // The credit notes of the invoice or, without one, of the ticket; headers only.
    QCoro::Task<QList<InvoiceModel>> creditNotesOf(std::optional<qint64> originInvoiceId,
                                                   std::optional<qint64> originTicketId);
    QCoro::Task<QList<InvoiceModel>> creditNotesOf(std::optional<qint64> originInvoiceId,
                                                   std::optional<qint64> originTicketId,
                                                   SqlRunner& in);

    // Takes every line's quantity that is not cancelled out of the order (released, or expected
    // back under "RET-<reference>"), in one transaction.
    QCoro::Task<QList<StockOutcome>> releaseOrReturnOrder(OrderModel order, QString reference);
    QCoro::Task<QList<StockOutcome>> releaseOrReturnOrder(OrderModel order, QString reference,
                                                          SqlRunner& in);

    // The figures of a credit; refuses as `creditInvoice` does.
    static CreditFigures compute(const CreditOrigin& origin, const CreditRequest& request);
    // amount x part / whole, cut after 10 places and rounded to 2 (0 for a whole of 0).
    static Decimal share(const Decimal& amount, const Decimal& part, const Decimal& whole);
    // "AV/<n + 1>/<year>", n the highest number of that year among the stored credit notes.
    static QCoro::Task<QString> nextReference(int year, SqlRunner& in);

  private:
    struct Origin;

    QCoro::Task<CreditNoteResult> creditInvoiceIn(qint64 invoiceId, const CreditRequest& request,
                                                  Transaction& tx);
    QCoro::Task<CreditNoteResult> creditTicketIn(qint64 ticketId, const CreditRequest& request,
                                                 Transaction& tx);
    QCoro::Task<CreditNoteResult> credit(const Origin& origin, const CreditRequest& request,
                                         Transaction& tx);
    QCoro::Task<QList<StockOutcome>> releaseOrReturnOrderIn(const OrderModel& order,
                                                            const QString& reference,
                                                            Transaction& tx);
    QCoro::Task<QList<CreditableLine>> creditable(QList<CreditableLine> lines,
                                                  std::optional<qint64> invoiceId,
                                                  std::optional<qint64> ticketId, SqlRunner& in);
    QCoro::Task<QList<CreditableLine>> invoiceLines(qint64 invoiceId, SqlRunner& in);
    QCoro::Task<QList<CreditableLine>> ticketLines(qint64 ticketId, SqlRunner& in);
    QCoro::Task<QList<qint64>> creditNoteIds(std::optional<qint64> invoiceId,
                                             std::optional<qint64> ticketId, SqlRunner& in);
    QDateTime now() const;

    Collaborators _c;
};

}  // namespace kordavel
