#pragma once

#include "core/models/business/delivery_model.h"
#include "core/models/decimal/decimal.h"

#include <QHash>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class Clock;
class CompanyService;
class CurrentContextService;
class DatabaseService;
class DeliveryService;
class InvoiceService;
class PartnerService;
class ProductStock;
class SqlRunner;
class StockMoveService;

// The moves of a delivery through its life, each in one transaction: the stock of its products,
// the stock moves, the states of the delivery and its lines, and the reverse delivery of what
// comes back with its return number. A failure leaves nothing done and takes no number.
//
// Stock effects: shipping an outgoing delivery ships from reserved, then available; shipping an
// incoming one receives (incoming to available). Bringing back what an outgoing delivery sent
// adds to incoming, which its reverse delivery receives; taking back what an incoming delivery
// received moves available to reserved (done) or releases incoming (sent). Cancelling a pending
// delivery moves no stock: the order keeps its reservation.
class DeliveryLifeCycle {
  public:
    DeliveryLifeCycle(DatabaseService& database, DeliveryService& deliveries,
                      InvoiceService& invoices, ProductStock& stock, StockMoveService& stockMoves,
                      PartnerService& partners, CompanyService& companies,
                      CurrentContextService& context, Clock& clock)
        : _database(database),
          _deliveries(deliveries),
          _invoices(invoices),
          _stock(stock),
          _stockMoves(stockMoves),
          _partners(partners),
          _companies(companies),
          _context(context),
          _clock(clock) {}

    struct Added {
        qint64 id = 0;
        QString reference;
    };
    // A new delivery with the next delivery number, taken in the transaction that stores it.
    QCoro::Task<Added> addNumbered(DeliveryModel delivery);
    // A pending delivery goes out: its order blocked, the stock of every pending line moved and
    // recorded. False (nothing done) when it is missing or not pending.
    QCoro::Task<bool> ship(qint64 deliveryId, qint64 orderId);
    // A sent delivery is delivered; no stock moves.
    QCoro::Task<void> markDelivered(qint64 deliveryId);

    // What a cancel or a return did; `reverseOrder` is the order of a reverse delivery made.
    struct Result {
        bool changed = false;
        std::optional<qint64> reverseOrder{};
    };
    // Pending: the delivery and its lines cancelled. Sent or done: everything not yet returned
    // comes back with a reverse delivery; nothing left to return does nothing. Other states and
    // a missing delivery: nothing.
    QCoro::Task<Result> cancel(qint64 deliveryId);
    // Cancels (pending) or returns (sent, done) quantities by delivery line id; a quantity not
    // above 0, above what is left, or of a line without order line leaves that line. An id the
    // delivery no longer holds (its lines were stored again elsewhere) is refused with the
    // StateError "dlv.lines_changed_elsewhere", and nothing is changed.
    QCoro::Task<Result> cancelLines(qint64 deliveryId, QHash<qint64, Decimal> quantities);

    // Whether every line of the delivery was returned (nothing is left to cancel).
    static bool fullyReturned(const DeliveryModel& delivery);

  private:
    QCoro::Task<Added> addIn(DeliveryModel delivery, SqlRunner& in);
    QCoro::Task<bool> shipIn(qint64 deliveryId, qint64 orderId, SqlRunner& in);
    QCoro::Task<Result> cancelIn(qint64 deliveryId, SqlRunner& in);
    QCoro::Task<Result> cancelLinesIn(qint64 deliveryId, QHash<qint64, Decimal> quantities,
                                      SqlRunner& in);
    QCoro::Task<void> recordStockMove(qint64 deliveryId, DeliveryType type, qint64 orderId,
                                      qint64 productId, Decimal quantity, SqlRunner& in);
    QCoro::Task<std::optional<qint64>> returnAddress(const DeliveryModel& source,
                                                     std::optional<qint64> partnerId,
                                                     SqlRunner& in);
    QCoro::Task<qint64> addReverse(DeliveryModel reverse, QString sourceRef, SqlRunner& in);

    DatabaseService& _database;
    DeliveryService& _deliveries;
    InvoiceService& _invoices;
    ProductStock& _stock;
    StockMoveService& _stockMoves;
    PartnerService& _partners;
    CompanyService& _companies;
    CurrentContextService& _context;
    Clock& _clock;
};

}  // namespace kordavel
