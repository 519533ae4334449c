#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/order_line_model.h"
#include "core/models/business/payment_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/tax_model.h"
#include "core/models/business/ticket_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class SqlRunner;

// One line of the till's cart: the variant sold (with its catalogue) and the quantity, in the
// catalogue's unit.
class TicketCartLine {
  public:
    TicketCartLine(ProductModel product, Decimal quantity)
        : _product(std::move(product)), _quantity(std::move(quantity)) {}
    const ProductModel& product() const { return _product; }
    const Decimal& quantity() const { return _quantity; }
    // "<catalogue name> — <variant label>" for a variant chosen among options, otherwise the
    // catalogue's name, else the variant's own description, else "".
    QString description() const;

  private:
    ProductModel _product;
    Decimal _quantity;
};

// The cart priced as order lines, in cart order, with their total.
struct PricedCart {
    QList<OrderLineModel> lines;
    Decimal total;
};

// A sale to a known customer: the invoice as paid, its payment, and the amount paid.
struct InvoicedSale {
    InvoiceModel invoice;
    PaymentModel payment;
    Decimal amount;
};

// A sale to deliver: the confirmed invoice, the pending outgoing delivery (none when nothing
// was left to package) and the cash to collect on delivery.
struct DeliveredSale {
    InvoiceModel invoice;
    std::optional<qint64> deliveryId;
    Decimal amount;
};

// A walk-in sale as stored: the ticket and what its order owes, stamp duty included.
struct CheckedOutTicket {
    TicketModel ticket;
    Decimal due;
};

// The till's cart turned into stored sales documents. The cart is priced with its catalogues'
// taxes (none under the flat-rate regime) and becomes a sale order under the next order number;
// then an anonymous sale becomes a ticket, shipped and posted ("TICKET_SALE",
// "TICKET_PAYMENT"); a known customer's sale an invoice, paid in full, its goods leaving on a
// delivery sent and delivered at once (under the next delivery number); a sale to deliver an
// invoice and a pending delivery, its stock left reserved. Each road is one
// transaction: a failure anywhere leaves nothing of the sale, its numbers included. The
// stamp-duty flag says whether a cash payment owes stamp duty. An empty cart is refused with the
// ArgumentError "empty cart".
class TicketCheckout {
  public:
    virtual ~TicketCheckout() = default;

    virtual QCoro::Task<TicketModel> checkout(QList<TicketCartLine> cart, PaymentMode mode,
                                              bool stampDuty) = 0;
    virtual QCoro::Task<InvoicedSale> checkoutForCustomer(QList<TicketCartLine> cart,
                                                          qint64 partnerId, PaymentMode mode,
                                                          bool stampDuty) = 0;
    virtual QCoro::Task<DeliveredSale> checkoutForDelivery(QList<TicketCartLine> cart,
                                                           std::optional<qint64> addressId,
                                                           qint64 partnerId, bool stampDuty) = 0;
    // The first two roads inside the caller's transaction `in` (one that also records the sale
    // in the drawer), the cart priced before by `price`; an empty one is refused.
    virtual QCoro::Task<CheckedOutTicket> checkout(PricedCart priced, PaymentMode mode,
                                                   bool stampDuty, SqlRunner& in) = 0;
    virtual QCoro::Task<InvoicedSale> checkoutForCustomer(PricedCart priced, qint64 partnerId,
                                                          PaymentMode mode, bool stampDuty,
                                                          SqlRunner& in) = 0;
    // What the till shows as the cart's total before the sale.
    virtual QCoro::Task<PricedCart> price(QList<TicketCartLine> cart) = 0;
    virtual QCoro::Task<OrderLineModel> lineOf(TicketCartLine line, bool ifu) = 0;
    // The confirmed ticket of an order without customer, its stock shipped, the order blocked
    // and the sale and its payment posted. "Order not found: <id>"; an order with a customer is
    // refused with the text of "ticket.known_customer", one with an invoice that is not
    // cancelled with the StateError "checkout.already_invoiced", nothing written.
    virtual QCoro::Task<TicketModel> finalize(qint64 orderId, QDateTime ticketDate,
                                              PaymentMode mode) = 0;
    virtual QCoro::Task<TicketModel> finalize(qint64 orderId, QDateTime ticketDate,
                                              PaymentMode mode, SqlRunner& in) = 0;

    // The order line of a cart line priced with these taxes.
    static OrderLineModel pricedLine(const TicketCartLine& line, const QList<TaxModel>& taxes);
};

}  // namespace kordavel
