#pragma once

#include "core/models/business/ticket_model.h"
#include "core/models/pagination.h"
#include "core/models/sorting_property.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// The till's receipts with their lines. A ticket is stored once, by the till's checkout, and
// afterwards only changes its state.
class TicketService {
  public:
    virtual ~TicketService() = default;

    // Stores the ticket and its lines in one transaction (a savepoint inside `in`'s); the new id.
    // Fails with "Failed to add ticket: ...".
    virtual QCoro::Task<qint64> addTicket(TicketModel ticket) = 0;
    virtual QCoro::Task<qint64> addTicket(TicketModel ticket, SqlRunner& in) = 0;
    // The ticket with its lines, or none. Fails with "Failed to get Ticket with ID:<id> ...".
    virtual QCoro::Task<std::optional<TicketModel>> getTicket(qint64 ticketId) = 0;
    virtual QCoro::Task<std::optional<TicketModel>> getTicket(qint64 ticketId, SqlRunner& in) = 0;
    // The order's ticket with its lines, or none; an order with two tickets fails with "Failed to
    // get Ticket with orderID:<id> ...".
    virtual QCoro::Task<std::optional<TicketModel>> getTicketByOrderId(qint64 orderId) = 0;
    virtual QCoro::Task<std::optional<TicketModel>> getTicketByOrderId(qint64 orderId,
                                                                       SqlRunner& in) = 0;
    // The fields `fetchTicketsList` sorts by: "ticketDate" (or "date"), "ticketRef" and
    // "paymentMode"; any other fails the listing.
    static QStringList ticketSortKeys();
    // One page (from 0) of tickets without their lines, sorted before the page is cut; the
    // filters match contained text. Fails with "Failed to fetch tickets: ...".
    virtual QCoro::Task<Pagination<TicketModel>> fetchTicketsList(
        int page, int pageSize, std::optional<QString> paymentMode, QList<SortingProperty> sorts,
        std::optional<QString> reference) = 0;
};

}  // namespace kordavel
