/*
 * Declares payment adding and listing on top of a DatabaseService, with overloads that run on a
 * SqlRunner the caller already holds, so a payment can join a larger piece of work.
 */
#pragma once

#include "core/services/management/payment/payment_service.h"

namespace kordavel {

class DatabaseService;
class Transaction;

class PaymentServiceImpl : public PaymentService {
  public:
    explicit PaymentServiceImpl(DatabaseService& database) : _database(database) {}

    QCoro::Task<PaymentModel> addPayment(Decimal amountDue, PaymentModel payment) override;
    QCoro::Task<PaymentModel> addPayment(Decimal amountDue, PaymentModel payment,
                                         SqlRunner& in) override;
    QCoro::Task<QList<PaymentModel>> listPaymentsByInvoice(qint64 invoiceId) override;
    QCoro::Task<QList<PaymentModel>> listPaymentsByInvoice(qint64 invoiceId,
                                                           SqlRunner& in) override;
    QCoro::Task<Pagination<PaymentListEntry>> listPayments(int page, int pageSize) override;

    // What the payments count towards the invoice: those not cancelled.
    static Decimal amountPaid(const QList<PaymentModel>& payments);

  private:
    // Takes references, so the caller must keep the amount and the payment alive until the
    // returned task has finished.
    QCoro::Task<PaymentModel> addPaymentIn(const Decimal& amountDue, const PaymentModel& payment,
                                           Transaction& tx);

    // Held by reference, not owned: it must outlive this service.
    DatabaseService& _database;
};

}  // namespace kordavel
