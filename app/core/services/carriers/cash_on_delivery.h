#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/order_model.h"
#include "core/models/business/payment_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/partner/partner_model.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AccountingService;
class Clock;
class CurrentContextService;
class DatabaseService;
class DeliveryService;
class InvoiceService;
class PartnerService;
class PaymentService;
class SqlRunner;
class TaxService;

// The cash-on-delivery figures the platform attaches to a shipment; unreadable money is 0.
struct CodInfo {
    Decimal amount;       // collected from the customer
    Decimal deliveryFee;  // kept by the driver
    Decimal toRemit;      // brought back
    QString currency = QStringLiteral("DZD");
    QString status;

    // None for a value that is not an object.
    static std::optional<CodInfo> of(const QJsonValue& cod);
};

struct CodRecorded {
    std::optional<PaymentModel> payment;
    std::optional<InvoiceModel> invoice;
};

// The company side of cash collected on delivery: what is left to collect, the platform's
// carrier partner, the cash payment of the order's invoice with the driver's fee, and the
// shipment attached to a delivery.
class CashOnDelivery {
  public:
    static constexpr const char* kFeeSource = "COD_DELIVERY_FEE";
    static constexpr const char* kCarrierName = "Velkar";

    CashOnDelivery(DatabaseService& database, Clock& clock, InvoiceService& invoices,
                   PaymentService& payments, PartnerService& partners,
                   AccountingService& accounting, TaxService& taxes, DeliveryService& deliveries,
                   CurrentContextService& context)
        : _database(database),
          _clock(clock),
          _invoices(invoices),
          _payments(payments),
          _partners(partners),
          _accounting(accounting),
          _taxes(taxes),
          _deliveries(deliveries),
          _context(context) {}

    // 0 for no order, a purchase, a paid or cancelled invoice, or a marketplace card order
    // without invoice; otherwise what is due minus the payments not cancelled, never below 0.
    QCoro::Task<Decimal> amountToCollect(std::optional<qint64> orderId);
    // The transport provider that stands for the platform, created on first use.
    QCoro::Task<std::optional<qint64>> deliveryCarrierId();
    // Gives the carriers still named "Delivery" the platform's name; whether there was one.
    QCoro::Task<bool> renameLegacyCarrier(QList<PartnerModel> partners);
    // Records the collected cash as a cash payment of the order's invoice (created and confirmed
    // when missing) and the driver's fee as a transport expense, in one transaction; none for a
    // reference without a local delivery. A repeated call returns the first payment. A collected
    // amount that reads as zero or less records no payment.
    QCoro::Task<std::optional<CodRecorded>> record(CodInfo cod, QString reference);
    QCoro::Task<std::optional<qint64>> orderOfShipment(QString reference);
    // The delivery goes out by the platform's carrier with this tracking reference; a missing
    // delivery is no error.
    QCoro::Task<void> attachShipment(qint64 deliveryId, std::optional<Decimal> transportCost,
                                     QString trackingReference);

    static QString paymentRef(const QString& reference) {
        return QStringLiteral("COD ") + reference;
    }

  private:
    QCoro::Task<std::optional<CodRecorded>> recordIn(CodInfo cod, QString reference, qint64 orderId,
                                                     QDateTime now, SqlRunner& in);
    QCoro::Task<Decimal> left(const OrderModel& order, const std::optional<InvoiceModel>& invoice,
                              SqlRunner& in);
    QCoro::Task<InvoiceModel> createConfirmedInvoice(const OrderModel& order, QDateTime now,
                                                     SqlRunner& in);
    QCoro::Task<CodRecorded> payCash(const OrderModel& order, InvoiceModel invoice, Decimal amount,
                                     QString reference, QDateTime now, SqlRunner& in);
    QCoro::Task<QList<PartnerModel>> carriers();

    DatabaseService& _database;
    Clock& _clock;
    InvoiceService& _invoices;
    PaymentService& _payments;
    PartnerService& _partners;
    AccountingService& _accounting;
    TaxService& _taxes;
    DeliveryService& _deliveries;
    CurrentContextService& _context;
};

}  // namespace kordavel
