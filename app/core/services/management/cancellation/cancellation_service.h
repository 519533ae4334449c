#pragma once

#include "core/services/management/product/product_stock.h"

#include <QList>

#include <QCoro/QCoroTask>

namespace kordavel {

class SqlRunner;

// Cancelling a sales document undoes its effects: pending deliveries are cancelled, reserved
// stock goes back or shipped goods are expected back, a confirmed invoice or a ticket is
// credited in full, a draft invoice is set aside. Each cancellation is one transaction (a
// savepoint of the caller's with `in`); its events are fired after the commit. The stock moves
// that fell short come back to the caller, the cancellation done all the same.
class CancellationService {
  public:
    virtual ~CancellationService() = default;

    // A confirmed or blocked order credits its confirmed invoice, else its confirmed ticket,
    // else takes its goods back; a draft or cancelled one only loses its pending deliveries and
    // its draft invoice. Fires OrderCancelledEvent. The state write fails as "Failed to
    // cancelled order: ..." ("... order with ID <id> not found for for cancellation." for a
    // missing order); the failures of the earlier steps reach the caller as they are.
    virtual QCoro::Task<QList<StockOutcome>> cancelOrder(qint64 orderId) = 0;
    virtual QCoro::Task<QList<StockOutcome>> cancelOrder(qint64 orderId, SqlRunner& in) = 0;

    // A confirmed, partly paid or paid invoice is credited in full (no event: the credit note
    // is the record); a draft or cancelled one becomes `canceled`, its sale entry is reversed
    // and InvoiceCancelledEvent fires. "A credit note cannot be cancelled."; the state write
    // fails as "Failed to cancelled invoice: ...".
    virtual QCoro::Task<QList<StockOutcome>> cancelInvoice(qint64 invoiceId) = 0;
    virtual QCoro::Task<QList<StockOutcome>> cancelInvoice(qint64 invoiceId, SqlRunner& in) = 0;

    // Credits the whole ticket (its goods back on the shelf, the ticket and its order
    // `canceled`) and fires TicketCancelledEvent. "Ticket with ID <id> not found for
    // cancellation." as it is; other failures as "Failed to cancel Ticket: ...".
    virtual QCoro::Task<QList<StockOutcome>> cancelTicket(qint64 ticketId) = 0;
    virtual QCoro::Task<QList<StockOutcome>> cancelTicket(qint64 ticketId, SqlRunner& in) = 0;
};

}  // namespace kordavel
