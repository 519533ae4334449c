/*
 * Works out what is still to be collected on an order at delivery, and books the cash when a
 * shipment's collection is reported. The report's tracking reference leads to the order; then, in
 * one transaction, the invoice is found or created, a cash payment is stored, its accounting move
 * is posted and the delivery fee is booked. The amount announced and the amount booked both come
 * from left, so a change there affects both. Apart from that, the platform's carrier partner is
 * found or created and set on a delivery with its tracking reference.
 */
#include "core/services/carriers/cash_on_delivery.h"

#include "core/helpers/clock/clock.h"
#include "core/models/business/account_move_model.h"
#include "core/models/business/delivery_model.h"
#include "core/services/carriers/carrier_json.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/management/accounting/sale_accounting_moves.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/payment/payment_service.h"
#include "core/services/management/tax_service/tax_service.h"

#include <QJsonObject>

#include <algorithm>

namespace kordavel {

namespace {

// Takes a bare figure or the "amount" member of an object, so 36.75 and {"amount": "36.75"} give
// the same result. Another kind, or text that does not parse, counts as zero instead of raising an
// error.
Decimal codMoney(const QJsonValue& value) {
    const QJsonValue figure = value.isObject() ? value[QStringLiteral("amount")] : value;
    if (!figure.isString() && !figure.isDouble()) return Decimal();
    // A number is parsed from its shortest text, so 0.1 becomes exactly 0.1 and not its binary
    // approximation.
    return Decimal::tryParse(carrier_json::text(figure).trimmed()).value_or(Decimal());
}

// Only a payment that moved money counts as recorded.
bool isRecordedPayment(const PaymentModel& payment, const QString& ref) {
    // Since cancelled payments do not match, a reference whose payment was cancelled can be
    // recorded again.
    return payment.transactionRef() == ref && payment.state() != PaymentState::canceled &&
           payment.amount() > Decimal();
}

}  // namespace

// None only when the value is not an object. Missing members become zero or empty text, so the
// caller has to test the amount itself.
std::optional<CodInfo> CodInfo::of(const QJsonValue& cod) {
    if (!cod.isObject()) return std::nullopt;
    const QJsonObject object = cod.toObject();
    const QJsonValue amount = object.value(QStringLiteral("amount"));
    CodInfo info{.amount = codMoney(amount),
                 .deliveryFee = codMoney(object.value(QStringLiteral("delivery_fee"))),
                 .toRemit = codMoney(object.value(QStringLiteral("to_remit"))),
                 .status = carrier_json::text(object.value(QStringLiteral("status")))};
    // The currency is read from inside the amount object; when the amount is a bare figure, the
    // field keeps its initial value.
    const QJsonValue currency = amount[QStringLiteral("currency")];
    if (amount.isObject() && !currency.isUndefined() && !currency.isNull())
        info.currency = carrier_json::text(currency);
    return info;
}

// The amount due less the invoice's payments that are not cancelled, and never below zero. The
// reads go through the given runner, so within a transaction they see what it has already written.
QCoro::Task<Decimal> CashOnDelivery::left(const OrderModel& order,
                                          const std::optional<InvoiceModel>& invoice,
                                          SqlRunner& in) {
    if (invoice && (invoice->invoiceStatus() == InvoiceStatus::paid ||
                    invoice->invoiceStatus() == InvoiceStatus::canceled))
        co_return Decimal();
    // The marketplace's card orders were paid online.
    if (!invoice && order.paymentMode() == PaymentMode::creditCard &&
        order.origin() == QStringLiteral("tamsira"))
        co_return Decimal();
    // Without an invoice the due amount is computed as for cash; with one, the invoice's own mode
    // decides.
    const std::optional<PaymentMode> mode =
        invoice ? std::optional<PaymentMode>(invoice->paymentMode()) : PaymentMode::cash;
    const Decimal due = SaleAccountingMoves::amountDue(order, mode);
    Decimal paid;
    if (invoice && invoice->id())
        for (const PaymentModel& payment :
             co_await _payments.listPaymentsByInvoice(*invoice->id(), in))
            if (payment.state() != PaymentState::canceled) paid += payment.amount();
    // With 120 due and 50 paid, 70 is left; with 130 paid the difference is -10 and the result is
    // 0.
    const Decimal rest = due - paid;
    co_return rest > Decimal() ? rest : Decimal();
}

// Zero covers each case with nothing to collect: no order id, an unknown order, a purchase, or an
// order already settled.
QCoro::Task<Decimal> CashOnDelivery::amountToCollect(std::optional<qint64> orderId) {
    if (!orderId) co_return Decimal();
    AppDatabase& db = _database.database();
    const std::optional<OrderModel> order = co_await _invoices.getOrder(*orderId, db);
    if (!order || order->orderType() == OrderType::buy) co_return Decimal();
    const std::optional<InvoiceModel> invoice =
        co_await _invoices.getInvoiceByOrderId(*orderId, db);
    co_return co_await left(*order, invoice, db);
}

QCoro::Task<QList<PartnerModel>> CashOnDelivery::carriers() {
    PartnerListQuery query;
    query.partnerType = PartnerType::transportProvider;
    co_return (co_await _partners.listPartners(100, query)).items();
}

// Gives partners still called "delivery" the current carrier name. The result tells the caller
// that the list it holds is out of date.
QCoro::Task<bool> CashOnDelivery::renameLegacyCarrier(QList<PartnerModel> partners) {
    bool renamed = false;
    for (const PartnerModel& partner : partners) {
        // The whole name must match, apart from case and outer spaces: " Delivery " is renamed,
        // "Delivery Express" is not.
        if (partner.companyName().value_or(QString()).trimmed().toLower() != u"delivery") continue;
        PartnerModel renamedPartner =
            partner.copyWith({.companyName = QString::fromLatin1(kCarrierName)});
        co_await _partners.updatePartner(std::move(renamedPartner));
        renamed = true;
    }
    co_return renamed;
}

// Finds the platform's carrier partner and creates it when the list has none. The list is read
// again after a rename or an insert, so the id returned comes from a stored partner; none is
// returned if no partner matches even then.
QCoro::Task<std::optional<qint64>> CashOnDelivery::deliveryCarrierId() {
    QList<PartnerModel> listed = co_await carriers();
    const auto isPlatform = [](const PartnerModel& p) {
        return DeliveryIntegration::isCarrier(p.companyName());
    };
    if (std::any_of(listed.begin(), listed.end(), isPlatform)) {
        if (co_await renameLegacyCarrier(listed)) listed = co_await carriers();
    } else {
        PartnerModel carrier({.partnerType = QList<PartnerType>{PartnerType::transportProvider},
                              .companyName = QString::fromLatin1(kCarrierName),
                              .isCompany = true});
        co_await _partners.addPartner(std::move(carrier));
        listed = co_await carriers();
    }
    for (const PartnerModel& partner : listed)
        if (isPlatform(partner)) co_return partner.id();
    co_return std::nullopt;
}

// The argument is trimmed but the stored reference is compared as it stands. None means that no
// delivery has this reference, or that the one found has no order.
QCoro::Task<std::optional<qint64>> CashOnDelivery::orderOfShipment(QString reference) {
    const SqlRows rows = co_await _database.database().select(
        "SELECT \"Order_ID\" FROM \"Delivery\" WHERE \"Tracking_ref\" = ? LIMIT 1",
        reference.trimmed());
    if (rows.isEmpty() || rows.first().value("Order_ID").isNull()) co_return std::nullopt;
    co_return rows.first().value("Order_ID").toLongLong();
}

QCoro::Task<std::optional<CodRecorded>> CashOnDelivery::record(CodInfo cod, QString reference) {
    const std::optional<qint64> orderId = co_await orderOfShipment(reference);
    if (!orderId) co_return std::nullopt;
    // The clock is read once, so the invoice, the payment and the accounting moves share the same
    // time.
    const QDateTime now = _clock.now().toLocalTime();
    AppDatabase& db = _database.database();
    const qint64 order = *orderId;
    // Capturing by reference works because this coroutine stays suspended, with its locals alive,
    // until the transaction ends; recordIn takes its own copies.
    co_return co_await db.transaction([this, &cod, &reference, order, &now](Transaction& tx) {
        return recordIn(cod, reference, order, now, tx);
    });
}

// Writes several records that belong together, so it has to run inside a transaction. None means
// the order does not exist; a result without a payment means there was nothing to collect.
QCoro::Task<std::optional<CodRecorded>> CashOnDelivery::recordIn(CodInfo cod, QString reference,
                                                                 qint64 orderId, QDateTime now,
                                                                 SqlRunner& in) {
    const QString ref = paymentRef(reference);
    const std::optional<OrderModel> order = co_await _invoices.getOrder(orderId, in);
    if (!order) co_return std::nullopt;
    std::optional<InvoiceModel> invoice = co_await _invoices.getInvoiceByOrderId(orderId, in);
    // A report that arrives twice gets the payment stored the first time, so neither the cash nor
    // the fee is booked again. This has to come before the call to left, which gives zero for a
    // paid invoice and would lead to a result without the payment.
    if (invoice && invoice->id())
        for (const PaymentModel& payment :
             co_await _payments.listPaymentsByInvoice(*invoice->id(), in))
            if (isRecordedPayment(payment, ref)) co_return CodRecorded{payment, invoice};
    const Decimal rest = co_await left(*order, invoice, in);
    // An amount the platform gave as zero or unreadable collects nothing.
    if (rest <= Decimal() || cod.amount <= Decimal()) co_return CodRecorded{std::nullopt, invoice};
    // Created only after the amounts are checked, so a report that collects nothing takes no
    // invoice number.
    if (!invoice) invoice = co_await createConfirmedInvoice(*order, now, in);
    // The smaller of the two: with 70 left, a report of 100 records 70 and a report of 50 records
    // 50.
    const Decimal amount = cod.amount < rest ? cod.amount : rest;
    CodRecorded recorded = co_await payCash(*order, *invoice, amount, ref, now, in);
    if (cod.deliveryFee > Decimal()) {
        // Debit and credit are equal, so the move balances: a fee of 8 debits 6241 by 8 and
        // credits 53 by 8. The payment keeps its full amount, as the fee is a move of its own.
        const QList<AccountMoveLineModel> lines = {
            AccountMoveLineModel(
                {.account = QStringLiteral("6241"), .debit = cod.deliveryFee, .credit = Decimal()}),
            AccountMoveLineModel(
                {.account = QStringLiteral("53"), .debit = Decimal(), .credit = cod.deliveryFee})};
        // The fee shares the payment's reference and names the payment as its source. The payment
        // is read without a check because payCash fills it each time.
        AccountMoveModel fee({.reference = ref,
                              .journal = JournalEnum::ESP,
                              .createdAt = now,
                              .lines = lines,
                              .sourceType = QString::fromLatin1(kFeeSource),
                              .sourceId = recorded.payment->id()});
        co_await _accounting.addAccountMove(std::move(fee), in);
    }
    co_return recorded;
}

// Builds an invoice from the order and takes it from draft to confirmed. The draft is stored first
// because the accounting moves need its id, and the order is blocked last. An order without lines
// gives an invoice without lines.
QCoro::Task<InvoiceModel> CashOnDelivery::createConfirmedInvoice(const OrderModel& order,
                                                                 QDateTime now, SqlRunner& in) {
    QList<InvoiceLineModel> lines;
    for (const OrderLineModel& line : order.orderLines().value_or(QList<OrderLineModel>()))
        lines.append(invoiceLineOf(line));
    // The number is taken through the caller's runner, so it belongs to the same transaction as
    // the invoice.
    const QString invoiceRef = co_await _context.takeReference(DocumentCounter::invoice, in);
    InvoiceModel draft({.invoiceRef = invoiceRef,
                        .partnerID = order.partnerID(),
                        .orderID = order.id(),
                        .invoiceDate = now,
                        .currencySymbol = order.currencySymbol(),
                        .discount = order.discount(),
                        .paymentTerm = order.paymentTerm(),
                        .paymentMode = order.paymentMode(),
                        .invoiceStatus = InvoiceStatus::draft,
                        .invoiceLines = lines});
    const qint64 id = co_await _invoices.addInvoice(draft, in);
    const InvoiceModel invoice = draft.copyWith({.id = id});
    SaleAccountingMoves moves(_accounting, _taxes, _database);
    const std::optional<PaymentMode> mode = invoice.paymentMode();
    const InvoicePostingOptions options;
    const QString source = QStringLiteral("INVOICE_SALE");
    // Sales and purchases have their own postings; an order of another type gets no move here.
    if (order.orderType() == OrderType::sell)
        co_await moves.postInvoiceSell(order, invoiceRef, now, mode, id, source, options, in);
    else if (order.orderType() == OrderType::buy)
        co_await moves.postInvoiceBuy(order, invoiceRef, now, mode, id, source, options, in);
    co_await _invoices.confirmInvoice(invoice, in);
    co_await _invoices.blockOrder(*order.id(), in);
    // The local value still says draft, so the returned copy is given the status just stored.
    co_return invoice.copyWith({.invoiceStatus = InvoiceStatus::confirmed});
}

// Stores one cash payment on the invoice, posts its move and then sets the invoice's status from
// its payments. The invoice must already be stored, as its id is read without a check.
QCoro::Task<CodRecorded> CashOnDelivery::payCash(const OrderModel& order, InvoiceModel invoice,
                                                 Decimal amount, QString reference, QDateTime now,
                                                 SqlRunner& in) {
    const qint64 invoiceId = *invoice.id();
    const std::optional<PaymentMode> invoiceMode = invoice.paymentMode();
    // The due amount follows the invoice's mode, as in left once an invoice exists, although the
    // payment itself is always cash.
    const Decimal due = SaleAccountingMoves::amountDue(order, invoiceMode);
    PaymentModel payment({.transactionRef = reference,
                          .partnerID = invoice.partnerID().value_or(order.partnerID().value_or(0)),
                          .invoiceID = invoiceId,
                          .amount = amount,
                          .state = PaymentState::confirmed,
                          .paymentDate = now,
                          .paymentMode = PaymentMode::cash});
    const PaymentModel stored = co_await _payments.addPayment(due, std::move(payment), in);
    SaleAccountingMoves moves(_accounting, _taxes, _database);
    const std::optional<PaymentMode> cash = PaymentMode::cash;
    if (order.orderType() == OrderType::sell)
        co_await moves.postPaymentSell(invoice.invoiceRef(), amount, now, cash, *stored.id(),
                                       QStringLiteral("INVOICE_PAYMENT"), in);
    else if (order.orderType() == OrderType::buy)
        co_await moves.postPaymentBuy(invoice.invoiceRef(), amount, now, cash, *stored.id(),
                                      QStringLiteral("INVOICE_PAYMENT"), in);
    // The payments are read back after the insert, so the total includes the new one as well as
    // earlier ones.
    Decimal paid;
    for (const PaymentModel& p : co_await _payments.listPaymentsByInvoice(invoiceId, in))
        if (p.state() != PaymentState::canceled) paid += p.amount();
    // With 120 due, a total of 0 leaves the invoice confirmed, 50 makes it partially paid, and 120
    // or more makes it paid. Zero is tested first, so an invoice with nothing due and nothing paid
    // stays confirmed.
    const InvoiceStatus status = paid <= Decimal() ? InvoiceStatus::confirmed
                                 : paid >= due     ? InvoiceStatus::paid
                                                   : InvoiceStatus::partiallyPaid;
    co_await _invoices.updateInvoiceStatus(invoiceId, status, in);
    co_return CodRecorded{stored, invoice.copyWith({.invoiceStatus = status})};
}

// Marks the delivery as handed to the platform's carrier. The tracking reference set here is the
// one orderOfShipment later uses to get from a report back to the order.
QCoro::Task<void> CashOnDelivery::attachShipment(qint64 deliveryId,
                                                 std::optional<Decimal> transportCost,
                                                 QString trackingReference) {
    const std::optional<DeliveryModel> delivery = co_await _deliveries.getDelivery(deliveryId);
    // Leaving before the carrier lookup means an unknown delivery does not create a carrier
    // partner.
    if (!delivery) co_return;
    const std::optional<qint64> carrier = co_await deliveryCarrierId();
    DeliveryModel attached =
        delivery->copyWith({.deliveryLines = QList<DeliveryLineModel>{},
                            .deliveryMethod = DeliveryMethod::externalTransport,
                            .trackingRef = trackingReference,
                            .transportCost = transportCost,
                            .transportProviderID = carrier});
    co_await _deliveries.updateDelivery(std::move(attached));
}

}  // namespace kordavel
