/*
 * Turns a till's cart into stored documents: priceCart builds taxed order lines, saleOrder stores
 * them as a draft sale order, and one of three roads then completes the sale. The anonymous road
 * ends in finalizedIn, which also serves orders stored earlier; the customer road hands the goods
 * over, then creates, confirms and pays an invoice; the delivery road invoices and packages but
 * takes no payment. Methods ending in In work inside a transaction that their caller has opened,
 * and they stop the sale by throwing. The services and the clock are reached through the shared
 * member _c.
 */
#include "core/services/management/checkout/ticket_checkout_impl.h"

#include "core/errors/app_exception.h"
#include "core/helpers/clock/clock.h"
#include "core/models/business/line_totals.h"
#include "core/models/business/order_model.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/company/company_model.h"
#include "core/models/errors/model_errors.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/accounting/sale_accounting_moves.h"
#include "core/services/management/checkout/invoice_checkout.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/stock_move/order_stock.h"
#include "core/services/management/ticket/ticket_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QSet>

namespace kordavel {

namespace {

// Raised inside the delivery's savepoint when nothing was left to package or hand over, so that
// the delivery number taken for it is given back.
class NothingToPackage : public std::exception {
  public:
    const char* what() const noexcept override { return "nothing to package"; }
};

// A ticket bills the sale of its order: an order already invoiced would be posted twice.
QCoro::Task<void> refuseInvoicedOrder(qint64 orderId, SqlRunner& in) {
    // Existence is all that matters, hence SELECT 1 with LIMIT 1. A cancelled invoice does not
    // count, nor does a row of another kind, so an order whose only invoice was cancelled can
    // still get a ticket. The query runs on the caller's runner and so sees what that transaction
    // has already written.
    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT 1 FROM \"Invoice\" WHERE \"Order_ID\" = ? AND \"Kind\" = 'invoice' "
                       "AND \"Invoice_state\" <> 'canceled' LIMIT 1"),
        orderId);
    if (!rows.isEmpty())
        throw StateError::refusal(QStringLiteral("checkout.already_invoiced"),
                                  QStringLiteral("Order %1 is already invoiced").arg(orderId));
}

// A stock shortfall is logged, not thrown, so the sale still goes through when the stock does not
// cover it.
void logShortfalls(const QList<StockOutcome>& outcomes, const QString& reference) {
    for (const QString& warning : warningsOf(outcomes))
        Logger::warning(QStringLiteral("Till sale %1: %2").arg(reference, warning));
}

}  // namespace

QString TicketCartLine::description() const {
    const std::shared_ptr<const ProductCatalogModel>& catalogue = _product.productCatalog();
    // Options on the catalogue are not enough: the variant must also have a label. With the name
    // "Shirt" and the label "Red" the result is "Shirt — Red"; with an empty label it falls
    // through to plain "Shirt".
    if (catalogue && !catalogue->withoutOptions() && catalogue->options() &&
        !catalogue->options()->isEmpty()) {
        const QString label = _product.variantLabel();
        if (!label.isEmpty())
            return catalogue->name().value_or(QString()) + QStringLiteral(" \u2014 ") + label;
    }
    if (catalogue && catalogue->name()) return *catalogue->name();
    return _product.description().value_or(QString());
}

OrderLineModel TicketCheckout::pricedLine(const TicketCartLine& line,
                                          const QList<TaxModel>& taxes) {
    const ProductModel& product = line.product();
    // The id is dereferenced below as the line's productId, so a product not yet stored is refused
    // before anything is computed.
    if (!product.id()) throw ArgumentError(QStringLiteral("A cart line's product has no id."));
    const std::shared_ptr<const ProductCatalogModel>& catalogue = product.productCatalog();
    // The totals are worked out once here and stored on the line; priceCart and saleOrder only add
    // them up and never recompute them from price and quantity.
    const LineTotals totals =
        LineTotals::compute(line.quantity(), product.sellPrice(), std::nullopt, taxes);
    QList<qint64> taxIds;
    for (const TaxModel& tax : taxes) taxIds.append(tax.id());
    // A product without a catalogue, or whose catalogue names no unit, is counted in plain units.
    const UnitOfMesure unit =
        catalogue && catalogue->unitOfMesure() ? *catalogue->unitOfMesure() : UnitOfMesure::unit;
    return OrderLineModel({.productId = *product.id(),
                           .description = line.description(),
                           .quantity = line.quantity(),
                           .discount = Decimal(),
                           .unitOfMesure = unit,
                           .unitPrice = product.sellPrice(),
                           .taxIds = taxIds,
                           .totalAmount = totals.totalAmount(),
                           .totalHT = totals.totalHT(),
                           .totalTax = totals.totalTax()});
}

// With no company recorded this answers false, so the cart is priced with its catalogues' taxes.
QCoro::Task<bool> TicketCheckoutImpl::underFlatRate() {
    const std::optional<CompanyModel> company = co_await _c.companies.getCompany();
    co_return company && company->taxRegime() == TaxRegime::ifu;
}

QCoro::Task<PricedCart> TicketCheckoutImpl::priceCart(const QList<TicketCartLine>& cart, bool ifu) {
    // The taxes of the whole cart in one read; each line keeps those of its catalogue, in the
    // order read.
    QList<TaxModel> read;
    // Under the flat-rate regime nothing is read and the tax lists below stay empty, so the lines
    // are priced without tax.
    if (!ifu) {
        QList<qint64> wanted;
        // The set drops duplicates while the list keeps the order of first appearance: two lines
        // with taxes 1, 2 and 2, 3 ask for 1, 2, 3.
        QSet<qint64> seen;
        for (const TicketCartLine& line : cart) {
            const std::shared_ptr<const ProductCatalogModel>& catalogue =
                line.product().productCatalog();
            if (!catalogue || !catalogue->taxIds()) continue;
            for (qint64 id : *catalogue->taxIds())
                if (!seen.contains(id)) {
                    seen.insert(id);
                    wanted.append(id);
                }
        }
        // A cart whose catalogues name no tax costs no query.
        if (!wanted.isEmpty()) read = co_await _c.products.getTaxsByIds(wanted);
    }
    PricedCart priced;
    for (const TicketCartLine& line : cart) {
        QList<TaxModel> taxes;
        const std::shared_ptr<const ProductCatalogModel>& catalogue =
            line.product().productCatalog();
        // Walking the taxes read, not the catalogue's ids, gives the lines one common order: if 3
        // then 1 was read, a catalogue listing 1, 3 gets 3, 1. An id that the read did not return
        // adds no tax to the line.
        if (!ifu && catalogue && catalogue->taxIds())
            for (const TaxModel& tax : read)
                if (catalogue->taxIds()->contains(tax.id())) taxes.append(tax);
        OrderLineModel priced1 = pricedLine(line, taxes);
        // The total is the sum of the line totals, so lines of 10.00 and 5.50 give 15.50.
        // saleOrder stores this same figure as the order's total.
        priced.total += priced1.totalAmount();
        priced.lines.append(std::move(priced1));
    }
    co_return priced;
}

// Unlike pricedSale this accepts an empty cart, which gives no lines and a zero total, so the till
// can show a total before anything is added.
QCoro::Task<PricedCart> TicketCheckoutImpl::price(QList<TicketCartLine> cart) {
    const bool ifu = co_await underFlatRate();
    co_return co_await priceCart(cart, ifu);
}

// The caller passes the regime, which spares a company read for a single line. One cart line gives
// exactly one order line, so first() has an element to return.
QCoro::Task<OrderLineModel> TicketCheckoutImpl::lineOf(TicketCartLine line, bool ifu) {
    const QList<TicketCartLine> cart{line};
    const PricedCart priced = co_await priceCart(cart, ifu);
    co_return priced.lines.first();
}

// The entry for the roads that receive a raw cart. The empty check comes before any read, and the
// pricing is finished before the road opens its transaction.
QCoro::Task<PricedCart> TicketCheckoutImpl::pricedSale(const QList<TicketCartLine>& cart) {
    if (cart.isEmpty()) throw ArgumentError(QStringLiteral("empty cart"));
    const bool ifu = co_await underFlatRate();
    co_return co_await priceCart(cart, ifu);
}

QCoro::Task<qint64> TicketCheckoutImpl::saleOrder(const SaleOrder& sale, SqlRunner& in) {
    // The number is taken on the same runner that stores the order, so a rollback gives it back
    // along with the order.
    const QString reference = co_await _c.context.takeReference(DocumentCounter::order, in);
    Decimal totalHT;
    Decimal totalTax;
    // PricedCart carries only the total with tax; the amounts before tax and of tax are summed
    // here from the same lines.
    for (const OrderLineModel& line : sale.priced.lines) {
        totalHT += line.totalHT();
        totalTax += line.totalTax();
    }
    // The context may be null, in which case the order is stored without a currency.
    const CompanyContext* context = _c.context.context();
    const std::optional<QString> currency =
        context ? context->preferredCurrency : std::optional<QString>();
    // One address serves for both invoicing and delivery, and it is empty on the roads that
    // deliver nothing later. The order starts as a draft because confirming is a separate step,
    // done by confirmed or by finalizedIn. The stamp-duty flag is stored inverted: stampDuty true
    // becomes noStampDuty false.
    const OrderModel order({.orderRef = reference,
                            .partnerID = sale.partnerId,
                            .orderDate = sale.date,
                            .invoiceAddressID = sale.addressId,
                            .deliveryAddressID = sale.addressId,
                            .currencySymbol = currency,
                            .discount = Decimal(),
                            .totalAmount = sale.priced.total,
                            .totalHT = totalHT,
                            .totalTax = totalTax,
                            .paymentTerm = PaymentTerm::immediat,
                            .paymentMode = sale.mode,
                            .orderState = OrderStatus::draft,
                            .orderType = OrderType::sell,
                            .orderLines = sale.priced.lines,
                            .noStampDuty = !sale.stampDuty});
    co_return co_await _c.invoices.addOrder(order, in);
}

// The order is read back after being stored, because the model built in saleOrder has no id; the
// steps that follow work on the confirmed model returned here.
QCoro::Task<OrderModel> TicketCheckoutImpl::confirmed(qint64 orderId, SqlRunner& in) {
    const std::optional<OrderModel> order = co_await _c.invoices.getOrder(orderId, in);
    if (!order) throw AppException(QStringLiteral("Order not found: %1").arg(orderId));
    co_return co_await _c.invoices.confirmReadOrder(*order, in);
}

QCoro::Task<TicketModel> TicketCheckoutImpl::checkout(QList<TicketCartLine> cart, PaymentMode mode,
                                                      bool stampDuty) {
    PricedCart priced = co_await pricedSale(cart);
    // The date is taken once, in local time, and travels with the sale, so the order, the ticket
    // and the postings bear the same moment.
    SaleOrder sale{.priced = std::move(priced),
                   .date = _c.clock.now().toLocalTime(),
                   .partnerId = std::nullopt,
                   .mode = mode,
                   .stampDuty = stampDuty,
                   .addressId = std::nullopt};
    const SaleOrder& s = sale;
    // The lambda is not a coroutine: it only returns the task of anonymousIn, which keeps a
    // reference to the sale. The sale lives in this coroutine's frame, so the task must be awaited
    // here and not handed on unfinished.
    co_return co_await _c.database.database().flatTransaction(
        [this, &s](Transaction& tx) { return anonymousIn(s, tx); });
}

QCoro::Task<TicketModel> TicketCheckoutImpl::anonymousIn(const SaleOrder& sale, Transaction& tx) {
    const qint64 orderId = co_await saleOrder(sale, tx);
    co_return co_await finalizeIn(orderId, sale.date, sale.mode, tx);
}

// The same steps as anonymousIn, but the amount due is kept for a caller that also has to record
// the money.
QCoro::Task<CheckedOutTicket> TicketCheckoutImpl::anonymousDueIn(const SaleOrder& sale,
                                                                 Transaction& tx) {
    const qint64 orderId = co_await saleOrder(sale, tx);
    co_return co_await finalizedIn(orderId, sale.date, sale.mode, tx);
}

QCoro::Task<CheckedOutTicket> TicketCheckoutImpl::checkout(PricedCart priced, PaymentMode mode,
                                                           bool stampDuty, SqlRunner& in) {
    // A cart priced by the caller has not been through pricedSale, so the empty check is made
    // again here.
    if (priced.lines.isEmpty()) throw ArgumentError(QStringLiteral("empty cart"));
    SaleOrder sale{.priced = std::move(priced),
                   .date = _c.clock.now().toLocalTime(),
                   .partnerId = std::nullopt,
                   .mode = mode,
                   .stampDuty = stampDuty,
                   .addressId = std::nullopt};
    const SaleOrder& s = sale;
    // The transaction is opened on the caller's runner, not on the database, so that the sale
    // stands or falls with the caller's own work.
    co_return co_await in.flatTransaction(
        [this, &s](Transaction& tx) { return anonymousDueIn(s, tx); });
}

QCoro::Task<InvoicedSale> TicketCheckoutImpl::checkoutForCustomer(PricedCart priced,
                                                                  qint64 partnerId,
                                                                  PaymentMode mode, bool stampDuty,
                                                                  SqlRunner& in) {
    if (priced.lines.isEmpty()) throw ArgumentError(QStringLiteral("empty cart"));
    SaleOrder sale{.priced = std::move(priced),
                   .date = _c.clock.now().toLocalTime(),
                   .partnerId = partnerId,
                   .mode = mode,
                   .stampDuty = stampDuty,
                   .addressId = std::nullopt};
    const SaleOrder& s = sale;
    co_return co_await in.flatTransaction(
        [this, &s](Transaction& tx) { return customerIn(s, tx); });
}

QCoro::Task<TicketModel> TicketCheckoutImpl::finalize(qint64 orderId, QDateTime ticketDate,
                                                      PaymentMode mode) {
    // The database itself serves as the runner, so the overload below opens the transaction in
    // both cases.
    co_return co_await finalize(orderId, std::move(ticketDate), mode, _c.database.database());
}

QCoro::Task<TicketModel> TicketCheckoutImpl::finalize(qint64 orderId, QDateTime ticketDate,
                                                      PaymentMode mode, SqlRunner& in) {
    // The date is a by-value parameter held in this coroutine's frame, so the reference stays
    // valid until the awaited transaction ends.
    const QDateTime& date = ticketDate;
    co_return co_await in.flatTransaction([this, orderId, &date, mode](Transaction& tx) {
        return finalizeIn(orderId, date, mode, tx);
    });
}

QCoro::Task<TicketModel> TicketCheckoutImpl::finalizeIn(qint64 orderId, const QDateTime& date,
                                                        PaymentMode mode, Transaction& tx) {
    CheckedOutTicket done = co_await finalizedIn(orderId, date, mode, tx);
    co_return std::move(done.ticket);
}

QCoro::Task<CheckedOutTicket> TicketCheckoutImpl::finalizedIn(qint64 orderId, const QDateTime& date,
                                                              PaymentMode mode, Transaction& tx) {
    // The refusals come before any write and before a ticket number is taken: an unknown order,
    // one with a customer, then one already invoiced.
    std::optional<OrderModel> order = co_await _c.invoices.getOrder(orderId, tx);
    if (!order) throw AppException(QStringLiteral("Order not found: %1").arg(orderId));
    if (order->partnerID())
        throw StateError::refusal(QStringLiteral("ticket.known_customer"),
                                  QStringLiteral("Order %1 has a customer").arg(orderId));
    co_await refuseInvoicedOrder(orderId, tx);
    // Only a draft is confirmed here; an order in another state goes on as read. The confirmed
    // model replaces the one read, so the ticket lines, the stock and the postings below all work
    // from it.
    if (order->orderState() == OrderStatus::draft) {
        OrderModel confirmedOrder = co_await _c.invoices.confirmReadOrder(*order, tx);
        order = std::move(confirmedOrder);
    }
    QList<TicketLineModel> lines;
    // Ticket lines are copied from the order with its figures unchanged, and orderLineID ties them
    // back to their source. An order without lines gives an empty list; a missing unit becomes
    // plain units and a missing price becomes zero.
    for (const OrderLineModel& line : order->orderLines().value_or(QList<OrderLineModel>()))
        lines.append(
            TicketLineModel({.productId = line.productId(),
                             .description = line.description(),
                             .quantity = line.quantity(),
                             .discount = line.discount(),
                             .unitOfMesure = line.unitOfMesure().value_or(UnitOfMesure::unit),
                             .unitPrice = line.unitPrice().value_or(Decimal()),
                             .taxIds = line.taxIds(),
                             .totalAmount = line.totalAmount(),
                             .orderLineID = line.id()}));
    const QString reference = co_await _c.context.takeReference(DocumentCounter::ticket, tx);
    const TicketModel ticket({.ticketRef = reference,
                              .orderId = orderId,
                              .ticketDate = date,
                              .currencySymbol = order->currencySymbol(),
                              .paymentMode = mode,
                              .ticketStatus = TicketStatus::confirmed,
                              .ticketLines = lines});
    const qint64 ticketId = co_await _c.tickets.addTicket(ticket, tx);
    // Stock follows the order, not the ticket: what the order still has to ship leaves now, and
    // shortfalls are logged under the ticket's number.
    OrderStock stock(_c.database, _c.stock, _c.deliveries, _c.invoices);
    const QList<StockOutcome> shipped = co_await stock.shipRemaining(*order, tx);
    logShortfalls(shipped, reference);
    co_await _c.invoices.blockOrder(orderId, tx);
    const std::optional<PaymentMode> paidIn = mode;
    // The payment mode is part of the calculation because stamp duty depends on it. The same
    // figure is posted as the payment and returned to the caller, so the books and the till cannot
    // differ.
    const Decimal due = SaleAccountingMoves::amountDue(*order, paidIn);
    // An order without a type posts nothing, yet its ticket is still stored and its amount due
    // returned.
    if (order->orderType()) {
        SaleAccountingMoves moves(_c.accounting, _c.taxes, _c.database);
        const QString sale = QString::fromLatin1(kSaleSource);
        const QString payment = QString::fromLatin1(kPaymentSource);
        const InvoicePostingOptions options;
        if (*order->orderType() == OrderType::sell) {
            // The sale and its payment are two postings with the same reference, date and ticket
            // id; the source label tells them apart. A buy order takes the same two steps through
            // the buy forms, with the same labels.
            co_await moves.postInvoiceSell(*order, reference, date, paidIn, ticketId, sale, options,
                                           tx);
            co_await moves.postPaymentSell(reference, due, date, paidIn, ticketId, payment, tx);
        } else if (*order->orderType() == OrderType::buy) {
            co_await moves.postInvoiceBuy(*order, reference, date, paidIn, ticketId, sale, options,
                                          tx);
            co_await moves.postPaymentBuy(reference, due, date, paidIn, ticketId, payment, tx);
        }
    }
    // The model was built before the row existed, so the id given by the insert is added on a
    // copy.
    co_return CheckedOutTicket{ticket.copyWith({.id = ticketId}), due};
}

QCoro::Task<InvoicedSale> TicketCheckoutImpl::checkoutForCustomer(QList<TicketCartLine> cart,
                                                                  qint64 partnerId,
                                                                  PaymentMode mode,
                                                                  bool stampDuty) {
    PricedCart priced = co_await pricedSale(cart);
    SaleOrder sale{.priced = std::move(priced),
                   .date = _c.clock.now().toLocalTime(),
                   .partnerId = partnerId,
                   .mode = mode,
                   .stampDuty = stampDuty,
                   .addressId = std::nullopt};
    const SaleOrder& s = sale;
    co_return co_await _c.database.database().flatTransaction(
        [this, &s](Transaction& tx) { return customerIn(s, tx); });
}

// The confirmed order is read once and passed to the hand-over, the invoice, its confirmation and
// its payment, so they all rest on the same lines and totals.
QCoro::Task<InvoicedSale> TicketCheckoutImpl::customerIn(const SaleOrder& sale, Transaction& tx) {
    const qint64 orderId = co_await saleOrder(sale, tx);
    const OrderModel order = co_await confirmed(orderId, tx);
    // The goods leave before the invoice is created, but in the same transaction: if invoicing or
    // payment throws, the stock movement is undone too.
    co_await handedOver(order, tx);
    const InvoiceModel draft = co_await _c.invoiceCheckout.createFrom(order, sale.date, tx);
    const InvoiceModel invoice = co_await _c.invoiceCheckout.confirmWith(draft, order, tx);
    const std::optional<PaymentMode> paidIn = sale.mode;
    // The full amount owed in this payment mode is paid at once, which leaves no part payment on
    // this road.
    const Decimal amount = SaleAccountingMoves::amountDue(order, paidIn);
    const std::optional<QString> noReference;
    const InvoicePayment paid = co_await _c.invoiceCheckout.payWith(
        invoice, amount, sale.date, sale.mode, noReference, order, tx);
    // The invoice returned is the one payWith gives back, not the local one, which still shows the
    // state before payment.
    co_return InvoicedSale{paid.invoice, paid.payment, amount};
}

QCoro::Task<DeliveredSale> TicketCheckoutImpl::checkoutForDelivery(QList<TicketCartLine> cart,
                                                                   std::optional<qint64> addressId,
                                                                   qint64 partnerId,
                                                                   bool stampDuty) {
    PricedCart priced = co_await pricedSale(cart);
    // The money is collected on delivery, so the order is stored as paid in cash; deliveryIn uses
    // the same mode to work out the amount.
    SaleOrder sale{.priced = std::move(priced),
                   .date = _c.clock.now().toLocalTime(),
                   .partnerId = partnerId,
                   .mode = PaymentMode::cash,
                   .stampDuty = stampDuty,
                   .addressId = addressId};
    const SaleOrder& s = sale;
    co_return co_await _c.database.database().flatTransaction(
        [this, &s](Transaction& tx) { return deliveryIn(s, tx); });
}

QCoro::Task<DeliveredSale> TicketCheckoutImpl::deliveryIn(const SaleOrder& sale, Transaction& tx) {
    const qint64 orderId = co_await saleOrder(sale, tx);
    // The stock stays reserved for the delivery: nothing is shipped here.
    const OrderModel order = co_await confirmed(orderId, tx);
    const InvoiceModel draft = co_await _c.invoiceCheckout.createFrom(order, sale.date, tx);
    // This road stops at a confirmed invoice: payWith is not called, and the amount returned is
    // what remains to be collected.
    const InvoiceModel invoice = co_await _c.invoiceCheckout.confirmWith(draft, order, tx);
    // An empty id does not fail the sale: the order and the invoice are kept, and the caller
    // learns that there is nothing to deliver.
    const std::optional<qint64> deliveryId = co_await packaged(order, tx);
    const std::optional<PaymentMode> cash = PaymentMode::cash;
    const Decimal amount = SaleAccountingMoves::amountDue(order, cash);
    co_return DeliveredSale{invoice, deliveryId, amount};
}

QCoro::Task<std::optional<qint64>> TicketCheckoutImpl::packaged(const OrderModel& order,
                                                                Transaction& tx) {
    std::optional<qint64> id;
    try {
        // The savepoint limits the undo to packageIn. Only NothingToPackage is caught; another
        // exception passes through and ends the whole sale. When it is caught, id was never
        // assigned and stays empty.
        id = co_await tx.savepoint(
            [this, &order](Transaction& savepoint) { return packageIn(order, savepoint); });
    } catch (const NothingToPackage&) {
        // The savepoint's rollback gave the delivery number back.
    }
    co_return id;
}

QCoro::Task<void> TicketCheckoutImpl::handedOver(const OrderModel& order, Transaction& tx) {
    // The same savepoint pattern as packaged, but with no id to return: for the customer road,
    // having nothing to hand over is a normal outcome and the invoice follows either way.
    try {
        co_await tx.savepoint(
            [this, &order](Transaction& savepoint) { return handOverIn(order, savepoint); });
    } catch (const NothingToPackage&) {
        // Services only: the savepoint's rollback gave the delivery number back.
    }
}

QCoro::Task<void> TicketCheckoutImpl::handOverIn(const OrderModel& order, Transaction& tx) {
    // The number has to be taken first because handOver needs it, and only handOver can tell
    // whether there is anything to deliver. Throwing is what gives the number back; a plain return
    // would keep the savepoint's work and leave a gap in the numbering.
    const QString reference = co_await _c.context.takeReference(DocumentCounter::delivery, tx);
    OrderStock stock(_c.database, _c.stock, _c.deliveries, _c.invoices);
    const std::optional<HandOverResult> handed = co_await stock.handOver(order, reference, tx);
    if (!handed) throw NothingToPackage();
    // Shortfalls are logged under the order's number, not the delivery's, with an empty text if
    // the order has none.
    logShortfalls(handed->shortfalls, order.orderRef().value_or(QString()));
}

QCoro::Task<std::optional<qint64>> TicketCheckoutImpl::packageIn(const OrderModel& order,
                                                                 Transaction& tx) {
    const QString reference = co_await _c.context.takeReference(DocumentCounter::delivery, tx);
    OrderStock stock(_c.database, _c.stock, _c.deliveries, _c.invoices);
    // On a normal return the id is set, since the empty case throws. The optional type is kept so
    // that packaged can assign the result straight to its own id.
    const std::optional<qint64> id = co_await stock.package(order, reference, tx);
    if (!id) throw NothingToPackage();
    co_return id;
}

}  // namespace kordavel
