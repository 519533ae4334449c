/*
 * Declares a ticket store that works over the database service: adding a ticket, reading one by
 * its own id or its order's, and listing by page with filters and sorting. The overloads that take
 * an SqlRunner let a caller make the call part of a transaction it already holds.
 */
#pragma once

#include "core/services/database/connection/sql_types.h"
#include "core/services/management/ticket/ticket_service.h"

namespace kordavel {

class BusService;
class DatabaseService;
class Transaction;

class TicketServiceImpl : public TicketService {
  public:
    TicketServiceImpl(BusService& bus, DatabaseService& database)
        : _bus(bus), _database(database) {}

    QCoro::Task<qint64> addTicket(TicketModel ticket) override;
    QCoro::Task<qint64> addTicket(TicketModel ticket, SqlRunner& in) override;
    QCoro::Task<std::optional<TicketModel>> getTicket(qint64 ticketId) override;
    QCoro::Task<std::optional<TicketModel>> getTicket(qint64 ticketId, SqlRunner& in) override;
    QCoro::Task<std::optional<TicketModel>> getTicketByOrderId(qint64 orderId) override;
    QCoro::Task<std::optional<TicketModel>> getTicketByOrderId(qint64 orderId,
                                                               SqlRunner& in) override;
    QCoro::Task<Pagination<TicketModel>> fetchTicketsList(
        int page, int pageSize, std::optional<QString> paymentMode, QList<SortingProperty> sorts,
        std::optional<QString> reference) override;

  private:
    // Static, so it reaches neither the bus nor the database member: what it needs comes through
    // the arguments, and taking a Transaction rules out a plain runner.
    static QCoro::Task<qint64> addIn(const TicketModel& ticket, Transaction& tx);
    static QCoro::Task<std::optional<TicketModel>> withLines(SqlRows rows, SqlRunner& in);

    // Both are references the service does not own, so they must outlive it.
    BusService& _bus;
    DatabaseService& _database;
};

}  // namespace kordavel
