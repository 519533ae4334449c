#pragma once

#include "core/services/management/checkout/ticket_checkout.h"

namespace kordavel {

class AccountingService;
class Clock;
class CompanyService;
class CurrentContextService;
class DatabaseService;
class DeliveryService;
class InvoiceCheckout;
class InvoiceService;
class OrderModel;
class ProductService;
class ProductStock;
class TaxService;
class TicketService;
class Transaction;

class TicketCheckoutImpl : public TicketCheckout {
  public:
    static constexpr const char* kSaleSource = "TICKET_SALE";
    static constexpr const char* kPaymentSource = "TICKET_PAYMENT";

    struct Collaborators {
        DatabaseService& database;
        InvoiceService& invoices;
        InvoiceCheckout& invoiceCheckout;
        TicketService& tickets;
        ProductService& products;
        ProductStock& stock;
        DeliveryService& deliveries;
        CompanyService& companies;
        CurrentContextService& context;
        AccountingService& accounting;
        TaxService& taxes;
        Clock& clock;
    };

    explicit TicketCheckoutImpl(Collaborators collaborators) : _c(collaborators) {}

    QCoro::Task<TicketModel> checkout(QList<TicketCartLine> cart, PaymentMode mode,
                                      bool stampDuty) override;
    QCoro::Task<InvoicedSale> checkoutForCustomer(QList<TicketCartLine> cart, qint64 partnerId,
                                                  PaymentMode mode, bool stampDuty) override;
    QCoro::Task<DeliveredSale> checkoutForDelivery(QList<TicketCartLine> cart,
                                                   std::optional<qint64> addressId,
                                                   qint64 partnerId, bool stampDuty) override;
    QCoro::Task<CheckedOutTicket> checkout(PricedCart priced, PaymentMode mode, bool stampDuty,
                                           SqlRunner& in) override;
    QCoro::Task<InvoicedSale> checkoutForCustomer(PricedCart priced, qint64 partnerId,
                                                  PaymentMode mode, bool stampDuty,
                                                  SqlRunner& in) override;
    QCoro::Task<PricedCart> price(QList<TicketCartLine> cart) override;
    QCoro::Task<OrderLineModel> lineOf(TicketCartLine line, bool ifu) override;
    QCoro::Task<TicketModel> finalize(qint64 orderId, QDateTime ticketDate,
                                      PaymentMode mode) override;
    QCoro::Task<TicketModel> finalize(qint64 orderId, QDateTime ticketDate, PaymentMode mode,
                                      SqlRunner& in) override;

  private:
    // The sale order as it will be stored, before it takes its reference.
    struct SaleOrder {
        PricedCart priced;
        QDateTime date;
        std::optional<qint64> partnerId;
        PaymentMode mode;
        bool stampDuty;
        std::optional<qint64> addressId;
    };

    QCoro::Task<bool> underFlatRate();
    QCoro::Task<PricedCart> priceCart(const QList<TicketCartLine>& cart, bool ifu);
    // Refuses an empty cart, then prices it; nothing is written.
    QCoro::Task<PricedCart> pricedSale(const QList<TicketCartLine>& cart);
    // Stores the sale order under the next order number; its id.
    QCoro::Task<qint64> saleOrder(const SaleOrder& sale, SqlRunner& in);
    // Reads the stored order and confirms it.
    QCoro::Task<OrderModel> confirmed(qint64 orderId, SqlRunner& in);

    QCoro::Task<TicketModel> anonymousIn(const SaleOrder& sale, Transaction& tx);
    QCoro::Task<CheckedOutTicket> anonymousDueIn(const SaleOrder& sale, Transaction& tx);
    QCoro::Task<InvoicedSale> customerIn(const SaleOrder& sale, Transaction& tx);
    QCoro::Task<DeliveredSale> deliveryIn(const SaleOrder& sale, Transaction& tx);
    QCoro::Task<TicketModel> finalizeIn(qint64 orderId, const QDateTime& date, PaymentMode mode,
                                        Transaction& tx);
    // The ticket with what its order owes.
    QCoro::Task<CheckedOutTicket> finalizedIn(qint64 orderId, const QDateTime& date,
                                              PaymentMode mode, Transaction& tx);
    // The pending delivery of what is left to package, under the next delivery number; none,
    // and no number taken, when nothing is left.
    QCoro::Task<std::optional<qint64>> packaged(const OrderModel& order, Transaction& tx);
    QCoro::Task<std::optional<qint64>> packageIn(const OrderModel& order, Transaction& tx);
    // The goods that leave at the counter, on a delivery sent and delivered at once under the
    // next delivery number, so that a later credit note takes them back as a return instead of
    // releasing a reservation that is gone; no delivery, and no number taken, for services only.
    QCoro::Task<void> handedOver(const OrderModel& order, Transaction& tx);
    QCoro::Task<void> handOverIn(const OrderModel& order, Transaction& tx);

    Collaborators _c;
};

}  // namespace kordavel
