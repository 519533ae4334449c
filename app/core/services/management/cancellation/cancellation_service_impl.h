/*
 * Declares the cancellation of an order, an invoice or a ticket by id, each answering with a list
 * of stock outcomes. Each kind has a form that takes the id alone, one that also takes the
 * caller's SqlRunner, and a private one bound to a Transaction. Credit note services are built on
 * demand from the stored collaborators.
 */
#pragma once

#include "core/services/management/cancellation/cancellation_service.h"
#include "core/services/management/credit_note/credit_note_service.h"

namespace kordavel {

class BusService;
class TicketService;
class Transaction;

class CancellationServiceImpl : public CancellationService {
  public:
    CancellationServiceImpl(BusService& bus, TicketService& tickets,
                            CreditNoteService::Collaborators credits)
        : _bus(bus), _tickets(tickets), _credits(credits) {}

    QCoro::Task<QList<StockOutcome>> cancelOrder(qint64 orderId) override;
    QCoro::Task<QList<StockOutcome>> cancelOrder(qint64 orderId, SqlRunner& in) override;
    QCoro::Task<QList<StockOutcome>> cancelInvoice(qint64 invoiceId) override;
    QCoro::Task<QList<StockOutcome>> cancelInvoice(qint64 invoiceId, SqlRunner& in) override;
    QCoro::Task<QList<StockOutcome>> cancelTicket(qint64 ticketId) override;
    QCoro::Task<QList<StockOutcome>> cancelTicket(qint64 ticketId, SqlRunner& in) override;

  private:
    QCoro::Task<QList<StockOutcome>> cancelOrderIn(qint64 orderId, Transaction& tx);
    QCoro::Task<QList<StockOutcome>> cancelInvoiceIn(qint64 invoiceId, Transaction& tx);
    QCoro::Task<QList<StockOutcome>> cancelTicketIn(qint64 ticketId, Transaction& tx);
    // Made afresh for every cancellation: a credit note keeps no state.
    CreditNoteService creditNotes() const { return CreditNoteService(_credits); }

    // Both services are borrowed, not owned: they must outlive this object and any cancellation
    // still suspended on it.
    BusService& _bus;
    TicketService& _tickets;
    CreditNoteService::Collaborators _credits;
};

}  // namespace kordavel
