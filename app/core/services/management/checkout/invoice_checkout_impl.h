/*
 * Declares the class behind the steps of billing an order: creating an invoice, confirming it and
 * paying it. Those three steps come in a form without a runner and a form on the caller's
 * SqlRunner, and createFrom, confirmWith and payWith also take an OrderModel the caller already
 * holds. The private forms that touch the database take a Transaction, so code that calls them
 * must have one open. The services are held by reference, not owned.
 */
#pragma once

#include "core/services/management/checkout/invoice_checkout.h"

namespace kordavel {

class AccountingService;
class Clock;
class CurrentContextService;
class DatabaseService;
class InvoiceService;
class PaymentService;
class TaxService;
class Transaction;

class InvoiceCheckoutImpl : public InvoiceCheckout {
  public:
    static constexpr const char* kSaleSource = "INVOICE_SALE";
    static constexpr const char* kPaymentSource = "INVOICE_PAYMENT";

    InvoiceCheckoutImpl(DatabaseService& database, InvoiceService& invoices,
                        PaymentService& payments, CurrentContextService& context,
                        AccountingService& accounting, TaxService& taxes, Clock& clock)
        : _database(database),
          _invoices(invoices),
          _payments(payments),
          _context(context),
          _accounting(accounting),
          _taxes(taxes),
          _clock(clock) {}

    // Default arguments follow the static type at the call, not the override that runs, so
    // changing this default would not affect calls made through InvoiceCheckout.
    QCoro::Task<InvoiceModel> create(qint64 orderId,
                                     std::optional<QDateTime> date = std::nullopt) override;
    QCoro::Task<InvoiceModel> create(qint64 orderId, std::optional<QDateTime> date,
                                     SqlRunner& in) override;
    QCoro::Task<InvoiceModel> confirm(InvoiceModel invoice) override;
    QCoro::Task<InvoiceModel> confirm(InvoiceModel invoice, SqlRunner& in) override;
    QCoro::Task<InvoicePayment> pay(InvoiceModel invoice, Decimal amount, QDateTime date,
                                    PaymentMode mode,
                                    std::optional<QString> reference = std::nullopt) override;
    QCoro::Task<InvoicePayment> pay(InvoiceModel invoice, Decimal amount, QDateTime date,
                                    PaymentMode mode, std::optional<QString> reference,
                                    SqlRunner& in) override;
    QCoro::Task<Decimal> stillDue(InvoiceModel invoice) override;
    // The order is bound by reference to a coroutine, so the caller must keep it alive until the
    // task has finished; awaiting it with the order in a local does that.
    QCoro::Task<InvoiceModel> createFrom(const OrderModel& order, QDateTime date,
                                         SqlRunner& in) override;
    QCoro::Task<InvoiceModel> confirmWith(InvoiceModel invoice, const OrderModel& order,
                                          SqlRunner& in) override;
    QCoro::Task<InvoicePayment> payWith(InvoiceModel invoice, Decimal amount, QDateTime date,
                                        PaymentMode mode, std::optional<QString> reference,
                                        const OrderModel& order, SqlRunner& in) override;

  private:
    QCoro::Task<InvoiceModel> createIn(qint64 orderId, QDateTime date, Transaction& tx);
    QCoro::Task<InvoiceModel> createOf(const OrderModel& order, QDateTime date, Transaction& tx);
    QCoro::Task<InvoiceModel> confirmIn(const InvoiceModel& invoice, const OrderModel* known,
                                        Transaction& tx);
    static void requireConfirmable(const InvoiceModel& invoice);
    static void requirePayable(const InvoiceModel& invoice);
    QCoro::Task<Decimal> stillDueIn(const InvoiceModel& invoice, Transaction& tx);
    QCoro::Task<InvoicePayment> payIn(const InvoiceModel& invoice, const Decimal& amount,
                                      const QDateTime& date, PaymentMode mode,
                                      const std::optional<QString>& reference,
                                      const OrderModel* known, Transaction& tx);

    // References cannot be rebound and do not extend a lifetime: the seven services must outlive
    // this object and its running tasks. Keep this order in step with the constructor's list,
    // since members are initialised in declaration order.
    DatabaseService& _database;
    InvoiceService& _invoices;
    PaymentService& _payments;
    CurrentContextService& _context;
    AccountingService& _accounting;
    TaxService& _taxes;
    Clock& _clock;
};

}  // namespace kordavel
