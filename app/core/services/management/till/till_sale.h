#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/ticket_model.h"
#include "core/models/cash/cash_actor.h"
#include "core/models/enums/enums.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"
#include "core/services/management/checkout/ticket_checkout.h"
#include "core/services/management/credit_note/credit_note_service.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class CashRegisterService;
class DatabaseService;
class InvoiceService;
class SqlRunner;
class TicketService;
class Transaction;

// A walk-in sale as stored: the ticket (with its lines) and the drawer's movement.
struct TillTicketSale {
    TicketModel ticket;
    CashMovement movement;
};

// A sale invoiced to a customer: the invoice (with its lines), its payment's id, the amount paid
// and the drawer's movement.
struct TillInvoiceSale {
    InvoiceModel invoice;
    qint64 paymentId = 0;
    Decimal amount;
    CashMovement movement;
};

// A ticket refunded at the till: its credit note and the drawer's outflow (none when the credit
// note gave nothing back).
struct TillRefund {
    qint64 creditNoteId = 0;
    QString creditNoteRef;
    std::optional<CashMovement> movement;
};

// The till's sales and refunds, each stored once: the sales documents and the drawer's movement
// are written in one transaction, so a failure anywhere leaves neither. A sale carries the
// request key of its confirmation: a repeated call with that key (a retry after an answer that
// never arrived) finds the stored sale and writes nothing. A refund finds the ticket's credit
// note when one is stored and records only the movement still missing. Every refusal of the
// register (session, owner, device, drawer) is a CashException; the checkout's own refusals pass
// through as they are.
class TillSale {
  public:
    TillSale(DatabaseService& databases, TicketCheckout& checkout, TicketService& tickets,
             InvoiceService& invoices, CashRegisterService& registers,
             CreditNoteService::Collaborators credit);

    QCoro::Task<TillTicketSale> sellTicket(CashActor actor, QString registerUuid,
                                           QList<TicketCartLine> cart, PaymentMode mode,
                                           bool stampDuty, QString requestKey);
    QCoro::Task<TillInvoiceSale> sellToCustomer(CashActor actor, QString registerUuid,
                                                QList<TicketCartLine> cart, qint64 partnerId,
                                                PaymentMode mode, bool stampDuty,
                                                QString requestKey);
    // The whole ticket of a sale movement of the actor's session, refunded in the sale's mode.
    QCoro::Task<TillRefund> refundTicket(CashActor actor, QString registerUuid, CashMovement sale);

    // A credit note of an invoice a drawer took, made from the documents: when its refund goes
    // out in cash, the drawer pays it, as the till's own refund does. The credit note and the
    // drawer's outflow are written together, the outflow in the session now open on the register
    // that took the sale; without an open session there, or with too little in its drawer, the
    // CashException refuses both. Any other credit is the credit note service's alone.
    QCoro::Task<CreditNoteResult> creditInvoice(qint64 invoiceId, CreditRequest request);

    // The document payment mode a refund of a movement in that cash mode goes out in.
    static PaymentMode refundModeOf(CashPaymentMode mode);

    // The checkout the sales go through: the till prices its cart and stores its delivery
    // sales with it.
    TicketCheckout& checkout() const { return _checkout; }

  private:
    struct SaleAsked {
        CashUser user;
        QString registerUuid;
        PricedCart priced;
        std::optional<qint64> partnerId;
        PaymentMode mode;
        bool stampDuty;
        QString requestKey;
    };
    struct StoredSale {
        qint64 documentId = 0;  // the ticket, or the payment of an invoice sale
        CashMovement movement;
        std::optional<InvoiceModel> invoice{};
        Decimal amount{};
    };

    QCoro::Task<StoredSale> ticketIn(const SaleAsked& asked, Transaction& tx);
    QCoro::Task<StoredSale> invoiceIn(const SaleAsked& asked, Transaction& tx);
    QCoro::Task<TillRefund> refundIn(const CashUser& user, const QString& registerUuid,
                                     const CashMovement& sale, Transaction& tx);
    QCoro::Task<qint64> refundedMinor(qint64 creditNoteId, SqlRunner& in);
    QCoro::Task<CreditNoteResult> creditInvoiceIn(qint64 invoiceId, const CreditRequest& request,
                                                  Transaction& tx);
    QCoro::Task<std::optional<CashMovement>> drawerSaleOf(qint64 invoiceId, SqlRunner& in);

    DatabaseService& _databases;
    TicketCheckout& _checkout;
    TicketService& _tickets;
    InvoiceService& _invoices;
    CashRegisterService& _registers;
    CreditNoteService::Collaborators _credit;
};

}  // namespace kordavel
