/*
 * Holds the state of the open sales document, an order or, in quote mode, a quote presented as an
 * order, and publishes a new OrderState with changed() when something in it is set. resetState or
 * loadData also sets the baseline _initialState, and isStateModified compares the two to switch
 * the save button. Order lines and display rows are two lists paired by index. saveOrder writes
 * the kept lines and makes the result the new baseline, while refreshOpenOrder uses a fingerprint
 * to notice changes stored elsewhere. Quote mode must be set before a document is reset or loaded,
 * because both depend on it.
 */
#include "apps/core/sales_editor/order_provider.h"

#include "core/errors/app_exception.h"
#include "core/helpers/clock/clock.h"
#include "core/models/business/line_totals.h"
#include "core/services/database/db_definition/tables/quote.g.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/invoice/numbered_order.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/product/product_stock.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/management/stock_move/order_deliveries.h"
#include "core/services/management/stock_move/order_stock.h"
#include "core/services/management/tax_service/stamp_duty.h"

#include <QHash>

namespace kordavel {

namespace {

const QString kImagePath = QStringLiteral("content/images/file.png");

// These overloads feed the fingerprint. An absent value becomes the word null, so a missing
// discount and a discount of zero give different texts.
QString text(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("null");
}
QString text(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}
QString text(const std::optional<QDateTime>& value) {
    // Converted to UTC, so the same instant gives the same text in every time zone: 10:00 at
    // +01:00 and 09:00 UTC both end in T09:00:00.000Z.
    return value ? value->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("null");
}
QString text(const std::optional<Decimal>& value) {
    return value ? value->toString() : QStringLiteral("null");
}
QString text(const Decimal& value) {
    return value.toString();
}
template <typename E>
QString enumText(E value) {
    return enumName(value);
}

// Turns a missing company into an exception, so that callers can read its fields without a null
// check.
const CompanyContext& requireContext(const CurrentContextService& context) {
    const CompanyContext* company = context.context();
    if (!company) throw AppException(QStringLiteral("No company context is loaded."));
    return *company;
}

QList<OrderLineModel> plainLines(const QList<LineRef>& lines) {
    QList<OrderLineModel> plain;
    plain.reserve(lines.size());
    for (const LineRef& line : lines) plain.append(*line);
    return plain;
}

// Each line gets a newly allocated object, so the result never shares pointers with lines already
// in a state, even when the contents are equal.
QList<LineRef> refsOf(const QList<OrderLineModel>& lines) {
    QList<LineRef> refs;
    refs.reserve(lines.size());
    for (const OrderLineModel& line : lines)
        refs.append(std::make_shared<const OrderLineModel>(line));
    return refs;
}

// Guards the line methods: an index of -1, or one equal to the size, makes them return without
// touching that list.
bool inside(qsizetype index, qsizetype size) {
    return index >= 0 && index < size;
}

}  // namespace

OrderProvider::OrderProvider(EditorServices services, QObject* parent)
    : QObject(parent), _s(services) {}

// The state is replaced before the signal goes out, so a handler reads the new one. A method that
// publishes twice also notifies twice, and handlers may see the state between the two steps.
void OrderProvider::publish(OrderState next) {
    _state = std::move(next);
    emit changed();
}

void OrderProvider::setElsewhere(ElsewhereChange value) {
    // Setting the same value again sends no signal, so repeated refreshes do not announce the same
    // change twice.
    if (_elsewhere == value) return;
    _elsewhere = value;
    emit elsewhereChanged();
}

// The page is kept only as a mark of who set the mode; it is compared in releaseEditorPage and
// never dereferenced here.
void OrderProvider::setQuoteMode(bool quote, const QObject* page) {
    _quoteMode = quote;
    _editorPage = page;
}

void OrderProvider::releaseEditorPage(const QObject* page) {
    // When page B opens before page A is gone, B has already set its own mode. A's late release
    // then finds another page recorded and must leave that mode alone.
    if (_editorPage != page) return;
    _quoteMode = false;
    _editorPage = nullptr;
}

// Loading

void OrderProvider::resetState(std::optional<OrderType> type) {
    // What belongs to the previous document goes first: its origin, the fingerprint it was opened
    // with, its quote, and the notices that it was missing or changed elsewhere.
    _documentOrigin.reset();
    _openFingerprint.reset();
    _loadedQuote.reset();
    _documentMissing = false;
    setElsewhere(ElsewhereChange::none);
    const QDateTime now = _s.clock.now();
    OrderState next = OrderState::initial(_s.context, now);
    // A quote is a sale whatever type is asked for. Otherwise the requested type wins, then the
    // type of the document shown before, then sell.
    const OrderType chosen =
        _quoteMode ? OrderType::sell : type.value_or(_state.type().value_or(OrderType::sell));
    next = next.copyWith({.type = Given<OrderType>(chosen)});
    if (_quoteMode) {
        // A new quote is open and valid for 2592000 seconds, which is 30 days of 86400 seconds.
        // The company must be loaded here, since its last quote number is read and a missing
        // context throws.
        next =
            next.copyWith({.isQuote = true,
                           .quoteRef = Given<QString>(requireContext(_s.context).lastQuoteNumber),
                           .validUntil = Given<QDateTime>(now.addSecs(2592000)),
                           .quoteStatus = Given<QuoteStatus>(QuoteStatus::open)});
    }
    // The baseline is set before publishing, so handlers of changed() that ask for unsaved changes
    // compare against the new document and not the previous one.
    _initialState = next;
    publish(std::move(next));
}

// Gives a quote the shape of a sell order, so that loading, display and fingerprinting run the
// same code for both. An open quote becomes a draft and one in another state becomes blocked. What
// only a quote has, such as its validity date, is left out here and added by editMode from
// _loadedQuote.
OrderModel OrderProvider::quoteAsOrder(const QuoteModel& quote) {
    QList<OrderLineModel> lines;
    lines.reserve(quote.quoteLines().size());
    for (const QuoteLineModel& line : quote.quoteLines())
        lines.append(OrderLineModel({.id = line.id(),
                                     .productId = line.productId(),
                                     .description = line.description(),
                                     .quantity = line.quantity(),
                                     .discount = line.discount(),
                                     .unitOfMesure = line.unitOfMesure(),
                                     .unitPrice = line.unitPrice(),
                                     .taxIds = line.taxIds(),
                                     .totalAmount = line.totalAmount(),
                                     .totalHT = line.totalHT(),
                                     .totalTax = line.totalTax()}));
    return OrderModel({.id = quote.id(),
                       .partnerID = quote.partnerID(),
                       .orderDate = quote.quoteDate(),
                       .invoiceAddressID = quote.invoiceAddressID(),
                       .deliveryAddressID = quote.deliveryAddressID(),
                       .currencySymbol = quote.currencySymbol(),
                       .discount = quote.discount(),
                       .totalAmount = quote.totalAmount(),
                       .totalHT = quote.totalHT(),
                       .totalTax = quote.totalTax(),
                       .paymentTerm = quote.paymentTerm(),
                       .paymentMode = quote.paymentMode(),
                       .orderState = quote.quoteState() == QuoteStatus::open ? OrderStatus::draft
                                                                             : OrderStatus::blocked,
                       .orderType = OrderType::sell,
                       .orderLines = std::move(lines)});
}

QCoro::Task<std::optional<OrderModel>> OrderProvider::getOrder(qint64 id) {
    if (_quoteMode) {
        QPointer<OrderProvider> self(this);
        std::optional<QuoteModel> quote = co_await _s.quotes.get(id);
        if (!self) co_return std::nullopt;
        // Kept beside the converted order because editMode needs the quote's own fields. A quote
        // that is not found clears the previous one too.
        _loadedQuote = quote;
        if (!quote) co_return std::nullopt;
        co_return quoteAsOrder(*quote);
    }
    co_return co_await _s.invoices.getOrder(id);
}

QCoro::Task<QList<DisplayLineRef>> OrderProvider::displayLinesOf(QList<LineRef> lines) {
    // Taken before the first await: from here on the coroutine uses this reference and its own
    // lines, not the provider, which may be destroyed while the reads run.
    ProductService& products = _s.products;
    // A document repeats its catalogues and tax sets: each is read once.
    QHash<qint64, std::optional<ProductCatalogModel>> catalogues;
    // Keyed by the joined ids in their order, so lines taxed 3 and 7 share the key 3,7 and one
    // read, while a line with 7 and 3 makes its own.
    QHash<QString, QList<TaxModel>> taxSets;
    QList<DisplayLineRef> rows;
    rows.reserve(lines.size());
    for (const LineRef& line : lines) {
        QList<qint64> taxIds = line->taxIds().value_or(QList<qint64>());
        QStringList key;
        for (qint64 id : taxIds) key.append(QString::number(id));
        const QString taxKey = key.join(QLatin1Char(','));
        if (!taxSets.contains(taxKey)) {
            // Awaited in a statement of its own (a co_await inside a conditional corrupts the
            // heap under g++ 12).
            QList<TaxModel> taxes;
            if (!taxIds.isEmpty()) taxes = co_await products.getTaxsByIds(taxIds);
            taxSets.insert(taxKey, taxes);
        }
        std::optional<ProductModel> product;
        std::optional<ProductCatalogModel> catalog;
        // A product id of 0 marks a line without a product, such as a free line, so nothing is
        // looked up and the row has neither product nor catalogue.
        if (line->productId() != 0) {
            product = co_await products.getProduct(line->productId());
            if (product && product->productCatalogId()) {
                const qint64 catalogId = *product->productCatalogId();
                if (!catalogues.contains(catalogId)) {
                    std::optional<ProductCatalogModel> read =
                        co_await products.getProductCatalog(catalogId);
                    // A catalogue that was not found is stored as well, so that other lines
                    // pointing to it do not ask for it again.
                    catalogues.insert(catalogId, read);
                }
                catalog = catalogues.value(catalogId);
            }
            // The catalogue carried by the product itself serves only when the lookup by id gave
            // none.
            if (!catalog && product && product->productCatalog())
                catalog = *product->productCatalog();
        }
        // One row is appended for each line, in the same order, which keeps the two lists paired
        // by index.
        rows.append(std::make_shared<const OrderLineDisplayDto>(OrderLineDisplayDto::Fields{
            .discountPer = line->discount(),
            .quantity = line->quantity(),
            .unit = line->unitOfMesure() ? enumName(*line->unitOfMesure()) : QString(),
            .unitPrice = line->unitPrice().value_or(Decimal()),
            .taxSelected = taxSets.value(taxKey),
            .amount = line->totalAmount(),
            .productCatalog = catalog,
            .product = product}));
    }
    co_return rows;
}

// The order of steps matters: the lines go in first, the rows are built from them, editMode then
// sets the other fields and the baseline, and the fingerprint comes last. After each await the
// guard is tested, since the provider may be gone.
QCoro::Task<void> OrderProvider::loadData(qint64 id) {
    QPointer<OrderProvider> self(this);
    const std::optional<OrderModel> order = co_await getOrder(id);
    if (!self) co_return;
    // A document that is not found is flagged and leaves an empty list of lines; editMode is
    // skipped, so the state is not switched to editing.
    _documentMissing = !order;
    setOrderLines(order && order->orderLines() ? refsOf(*order->orderLines()) : QList<LineRef>());
    if (!_state.orderLines().isEmpty()) {
        QList<DisplayLineRef> rows = co_await displayLinesOf(_state.orderLines());
        if (!self) co_return;
        updateDisplayOrderLines(std::move(rows));
    }
    if (order) {
        editMode(*order);
        co_await getDeliveries(id);
        if (!self) co_return;
        // Taken from the order as it was read, not from the state, because refreshOpenOrder
        // compares it with another reading of the stored document.
        _openFingerprint = fingerprint(*order);
    }
    setElsewhere(ElsewhereChange::none);
}

// Puts a stored document into the state and makes the result the baseline. Total fields come from
// the document, replacing the total that setOrderLines worked out from the lines.
void OrderProvider::editMode(const OrderModel& order) {
    _documentOrigin = order.origin();
    OrderState next = _state.copyWith({
        .id = Given<qint64>(order.id()),
        .orderRef = Given<QString>(order.orderRef()),
        .partnerID = Given<qint64>(order.partnerID()),
        .orderDate = Given<QDateTime>(order.orderDate()),
        .invoiceAddressID = Given<qint64>(order.invoiceAddressID()),
        .deliveryAddressID = Given<qint64>(order.deliveryAddressID()),
        .currencySymbol = Given<QString>(order.currencySymbol()),
        .foreignCurrency = Given<QString>(order.foreignCurrency()),
        .exchangeRate = Given<Decimal>(order.exchangeRate()),
        .discount = Given<Decimal>(order.discount()),
        .totalAmount = Given<Decimal>(order.totalAmount()),
        .totalHT = Given<Decimal>(order.totalHT()),
        .totalTax = Given<Decimal>(order.totalTax()),
        .paymentTerm = Given<PaymentTerm>(order.paymentTerm()),
        .paymentMode = Given<PaymentMode>(order.paymentMode()),
        .orderState = Given<OrderStatus>(order.orderState()),
        .type = Given<OrderType>(order.orderType()),
        .isEditMode = true,
    });
    // The loaded lines stay the very objects the lines setter put in, so that the snapshot
    // holds them too; only a document read with other lines takes its own.
    if (next.orderLines().size() != (order.orderLines() ? order.orderLines()->size() : 0))
        next = next.copyWith(
            {.orderLines = refsOf(order.orderLines().value_or(QList<OrderLineModel>()))});
    // The ids are compared so that a quote read for another document never lends its reference,
    // dates or status to this one.
    if (_quoteMode && _loadedQuote && _loadedQuote->id() == order.id()) {
        const QuoteModel& quote = *_loadedQuote;
        next = next.copyWith({.isQuote = true,
                              .quoteRef = Given<QString>(quote.quoteRef()),
                              .quoteDate = Given<QDateTime>(quote.quoteDate()),
                              .validUntil = Given<QDateTime>(quote.validUntil()),
                              .quoteStatus = Given<QuoteStatus>(quote.quoteState()),
                              .quoteOrderId = Given<qint64>(quote.orderID()),
                              .quoteOrderRef = Given<QString>(quote.orderRef())});
    }
    _initialState = next;
    publish(std::move(next));
    // setOrderLines may have switched the save button on against the previous baseline. The state
    // and the baseline are equal now, so this switches it off.
    isStateModified();
}

QCoro::Task<void> OrderProvider::getDeliveries(qint64 orderId) {
    if (_quoteMode) {
        // Quotes have no deliveries here. The list is still published empty, so that those of an
        // order shown before do not remain.
        publish(_state.copyWith({.deliveries = QList<DeliveryModel>()}));
        co_return;
    }
    QPointer<OrderProvider> self(this);
    QList<DeliveryModel> deliveries =
        co_await _s.deliveries.getDeliveriesAndReturnsByOrderId(orderId);
    if (!self) co_return;
    publish(_state.copyWith({.deliveries = std::move(deliveries)}));
    const std::optional<QuoteData> quote = co_await _s.quotes.quoteOfOrder(orderId);
    if (!self) co_return;
    // For an order, quoteRef names the quote recorded for it. An order without one clears the
    // reference, and the second publish is skipped when nothing changes.
    std::optional<QString> reference;
    if (quote) reference = quote->quoteRef;
    if (reference != _state.quoteRef())
        publish(_state.copyWith({.quoteRef = Given<QString>(reference)}));
}

// Setters

void OrderProvider::setOrderState(std::optional<OrderStatus> status) {
    // The status is not among the values isStateModified compares, so setting it does not by
    // itself offer a save.
    publish(_state.copyWith({.orderState = Given<OrderStatus>(status)}));
}
void OrderProvider::setInvoice(std::optional<InvoiceModel> invoice) {
    publish(_state.copyWith({.invoice = Given<InvoiceModel>(std::move(invoice))}));
}
// An address is part of the document: a change of it is a change to save.
void OrderProvider::setInvoiceAddressID(std::optional<qint64> id) {
    publish(_state.copyWith({.invoiceAddressID = Given<qint64>(id)}));
    isStateModified();
}
void OrderProvider::setDeliveryAddressID(std::optional<qint64> id) {
    publish(_state.copyWith({.deliveryAddressID = Given<qint64>(id)}));
    isStateModified();
}
void OrderProvider::setPartnerID(std::optional<qint64> id) {
    publish(_state.copyWith({.partnerID = Given<qint64>(id)}));
    isStateModified();
}
void OrderProvider::setOrderDetail(const QDateTime& date, const QString& reference,
                                   std::optional<PaymentMode> mode) {
    // A missing mode keeps the present one. The save button is not recomputed here;
    // hasUnsavedChanges compares the reference, date and payment mode on its own.
    publish(
        _state.copyWith({.orderRef = Given<QString>(reference),
                         .orderDate = Given<QDateTime>(date),
                         .paymentMode = Given<PaymentMode>(mode ? mode : _state.paymentMode())}));
}
void OrderProvider::clearLoading() {
    publish(_state.copyWith({.isLoading = false}));
}
void OrderProvider::setId(std::optional<qint64> id) {
    publish(_state.copyWith({.id = Given<qint64>(id)}));
}
void OrderProvider::updateType(OrderType type) {
    publish(_state.copyWith({.type = Given<OrderType>(type)}));
}
void OrderProvider::setTicket(std::optional<TicketModel> ticket) {
    publish(_state.copyWith({.ticket = Given<TicketModel>(std::move(ticket))}));
}
void OrderProvider::setValidUntil(std::optional<QDateTime> date) {
    publish(_state.copyWith({.validUntil = Given<QDateTime>(date)}));
    isStateModified();
}

// Returns nothing when the discount is accepted, or the key of the message to show when it is
// refused, in which case the state stays as it was. With lines of 100, a discount of 120 is
// refused, 100 is allowed and 20 leaves a total of 80. No discount at all is accepted and clears
// the present one.
std::optional<QString> OrderProvider::setDiscount(std::optional<Decimal> discount) {
    if (discount && discount->sign() < 0) return QStringLiteral("doc.discount_invalid");
    Decimal lines;
    for (const LineRef& line : _state.orderLines()) lines += line->totalAmount();
    if (discount && *discount > lines) return QStringLiteral("doc.discount_exceeds");
    publish(_state.copyWith({.discount = Given<Decimal>(discount)}));
    recalculateTotal();
    return std::nullopt;
}

// Saving

QCoro::Task<void> OrderProvider::addOrEditNewOrder() {
    // Saves, then reads the document back to renew the fingerprint, so that the provider's own
    // write does not look like a change made elsewhere.
    QPointer<OrderProvider> self(this);
    // While this is set refreshOpenOrder gives up, both at its start and after its read, so a
    // refresh cannot compare a half-finished save with the old fingerprint.
    _saving = true;
    try {
        co_await saveOrder();
        if (!self) co_return;
        if (_state.id()) {
            const std::optional<OrderModel> stored = co_await getOrder(*_state.id());
            if (!self) co_return;
            if (stored) _openFingerprint = fingerprint(*stored);
        }
    } catch (...) {
        // The flag must fall on failure too, or refreshOpenOrder would stay off. It is touched
        // only if the provider still exists, and the exception goes on to the caller.
        if (self) _saving = false;
        throw;
    }
    setElsewhere(ElsewhereChange::none);
    _saving = false;
}

QCoro::Task<void> OrderProvider::saveOrder() {
    QPointer<OrderProvider> self(this);
    // Lines that isKeptLine turns down, such as unfilled ones, leave the document at the moment of
    // saving.
    QList<LineRef> kept = _state.keptLines();
    QList<DisplayLineRef> rows;
    // The rows are filtered by the same test on the line at the same index, so both lists stay
    // paired: with three lines and the middle one dropped, rows 0 and 2 become 0 and 1.
    for (qsizetype i = 0; i < _state.orderLines().size(); ++i)
        if (isKeptLine(*_state.orderLines()[i]) && i < _state.displayOrderLines().size())
            rows.append(_state.displayOrderLines()[i]);
    // Published before the write, so the screen shows what is being stored and the save button is
    // off while it runs.
    publish(
        _state.copyWith({.orderLines = kept, .displayOrderLines = rows, .isButtonEnabled = false}));
    if (_quoteMode) {
        co_await saveQuote();
        if (!self) co_return;
    } else if (!_state.isEditMode()) {
        const CompanyContext& company = requireContext(_s.context);
        // A new order is a draft dated by the clock at the moment of saving, with the currency,
        // payment term and mode of the company. The defaults are immediate payment and cash when
        // the company sets none.
        OrderModel::Fields fields{
            .partnerID = _state.partnerID(),
            .orderDate = _s.clock.now(),
            .invoiceAddressID = _state.invoiceAddressID(),
            .deliveryAddressID = _state.deliveryAddressID(),
            .currencySymbol = company.preferredCurrency,
            .discount = _state.discount().value_or(Decimal()),
            .totalAmount = _state.totalAmount().value_or(Decimal()),
            .totalHT = _state.totalHT().value_or(Decimal()),
            .totalTax = _state.totalTax().value_or(Decimal()),
            .paymentTerm = company.paymentTerm.value_or(PaymentTerm::immediat),
            .paymentMode = company.paymentMode.value_or(PaymentMode::cash),
            .orderState = OrderStatus::draft,
            .orderType = _state.type(),
            .orderLines = plainLines(kept),
            .foreignCurrency = _state.foreignCurrency(),
            .exchangeRate = _state.exchangeRate(),
        };
        // Stores the order and answers with its id and reference. Both are unknown until then, so
        // they are copied into the state together with the values chosen above.
        const std::pair<qint64, QString> stored =
            co_await addNumberedOrder(_s.database, _s.invoices, _s.context, fields);
        if (!self) co_return;
        // Edit mode goes on with the id, so that the next save takes the update branch and does
        // not create a second order.
        publish(_state.copyWith({.id = Given<qint64>(stored.first),
                                 .orderRef = Given<QString>(stored.second),
                                 .orderDate = Given<QDateTime>(fields.orderDate),
                                 .currencySymbol = Given<QString>(fields.currencySymbol),
                                 .paymentTerm = Given<PaymentTerm>(fields.paymentTerm),
                                 .paymentMode = Given<PaymentMode>(fields.paymentMode),
                                 .orderState = Given<OrderStatus>(OrderStatus::draft),
                                 .isEditMode = true}));
    } else {
        // An existing order keeps its own id, reference, date, currency and status from the state;
        // the company's settings are not consulted.
        OrderModel order({
            .id = _state.id(),
            .orderRef = _state.orderRef(),
            .partnerID = _state.partnerID(),
            .orderDate = _state.orderDate(),
            .invoiceAddressID = _state.invoiceAddressID(),
            .deliveryAddressID = _state.deliveryAddressID(),
            .currencySymbol = _state.currencySymbol(),
            .discount = _state.discount().value_or(Decimal()),
            .totalAmount = _state.totalAmount().value_or(Decimal()),
            .totalHT = _state.totalHT().value_or(Decimal()),
            .totalTax = _state.totalTax().value_or(Decimal()),
            .paymentTerm = _state.paymentTerm().value_or(PaymentTerm::immediat),
            .paymentMode = _state.paymentMode().value_or(PaymentMode::cash),
            .orderState = _state.orderState().value_or(OrderStatus::draft),
            .orderType = _state.type(),
            .orderLines = plainLines(kept),
            .foreignCurrency = _state.foreignCurrency(),
            .exchangeRate = _state.exchangeRate(),
        });
        co_await _s.invoices.updateOrder(std::move(order));
        if (!self) co_return;
    }
    // All three branches end here: what was just stored becomes the baseline, so the same values
    // no longer count as a change.
    _initialState = _state;
}

// saveOrder has already reduced the lines to the kept ones, so they are taken as they stand. The
// status written is open for new and existing quotes alike.
QCoro::Task<void> OrderProvider::saveQuote() {
    QPointer<OrderProvider> self(this);
    const CompanyContext* company = _s.context.context();
    // The company is needed only for a currency, payment term or mode the state lacks. A quote
    // that has all three is saved without a loaded context; otherwise needContext throws before
    // anything is written.
    auto needContext = [company]() -> const CompanyContext& {
        if (!company) throw AppException(QStringLiteral("No company context is loaded."));
        return *company;
    };
    QList<QuoteLineModel> lines;
    for (const LineRef& line : _state.orderLines())
        lines.append(QuoteLineModel({.productId = line->productId(),
                                     .description = line->description(),
                                     .quantity = line->quantity(),
                                     .discount = line->discount(),
                                     .unitOfMesure = line->unitOfMesure(),
                                     .unitPrice = line->unitPrice(),
                                     .taxIds = line->taxIds(),
                                     .totalAmount = line->totalAmount(),
                                     .totalHT = line->totalHT(),
                                     .totalTax = line->totalTax()}));
    const bool existing = _state.isEditMode();
    QuoteModel quote({
        .id = existing ? _state.id() : std::nullopt,
        .quoteRef = existing ? _state.quoteRef().value_or(QString()) : QString(),
        .partnerID = _state.partnerID(),
        .quoteDate = _state.quoteDate().value_or(_s.clock.now()),
        .validUntil = _state.validUntil(),
        .invoiceAddressID = _state.invoiceAddressID(),
        .deliveryAddressID = _state.deliveryAddressID(),
        .currencySymbol =
            _state.currencySymbol() ? _state.currencySymbol() : needContext().preferredCurrency,
        .discount = _state.discount().value_or(Decimal()),
        .totalAmount = _state.totalAmount().value_or(Decimal()),
        .totalHT = _state.totalHT().value_or(Decimal()),
        .totalTax = _state.totalTax().value_or(Decimal()),
        .paymentTerm = _state.paymentTerm()
                           ? *_state.paymentTerm()
                           : needContext().paymentTerm.value_or(PaymentTerm::immediat),
        .paymentMode = _state.paymentMode() ? *_state.paymentMode()
                                            : needContext().paymentMode.value_or(PaymentMode::cash),
        .quoteState = QuoteStatus::open,
        .quoteLines = std::move(lines),
    });
    const qint64 id = co_await _s.quotes.save(std::move(quote));
    if (!self) co_return;
    // Read back because save answers only with the id; the reference, date and status shown
    // afterwards are those stored. If the reading finds nothing, the three are cleared.
    const std::optional<QuoteModel> stored = co_await _s.quotes.get(id);
    if (!self) co_return;
    _loadedQuote = stored;
    publish(_state.copyWith({
        .id = Given<qint64>(id),
        .orderState = Given<OrderStatus>(OrderStatus::draft),
        .quoteRef = stored ? Given<QString>(stored->quoteRef()) : cleared<QString>(),
        .quoteDate = stored ? Given<QDateTime>(stored->quoteDate()) : cleared<QDateTime>(),
        .quoteStatus = stored ? Given<QuoteStatus>(stored->quoteState()) : cleared<QuoteStatus>(),
        .isEditMode = true,
    }));
}

// Follows a quote whose status changed outside the editor's save. An order id or reference left
// out keeps the one already known.
void OrderProvider::quoteMoved(QuoteStatus status, std::optional<qint64> orderId,
                               std::optional<QString> orderRef) {
    const OrderStatus shown =
        status == QuoteStatus::open ? OrderStatus::draft : OrderStatus::blocked;
    publish(_state.copyWith(
        {.orderState = Given<OrderStatus>(shown),
         .quoteStatus = Given<QuoteStatus>(status),
         .quoteOrderId = Given<qint64>(orderId ? orderId : _state.quoteOrderId()),
         .quoteOrderRef = Given<QString>(orderRef ? orderRef : _state.quoteOrderRef())}));
    // Only the two statuses enter the baseline, so edits to the lines or the partner that were not
    // saved still differ from it.
    _initialState = _initialState.copyWith(
        {.orderState = Given<OrderStatus>(shown), .quoteStatus = Given<QuoteStatus>(status)});
}

// Change detection

QString OrderProvider::fingerprint(const OrderModel& order) {
    // One text for the saved content, in a fixed order, so two readings can be compared with a
    // plain string comparison. The order's status is left out on purpose of that comparison:
    // refreshOpenOrder takes it over separately, without a reload.
    QStringList items{text(order.orderRef()),          text(order.partnerID()),
                      text(order.orderDate()),         text(order.discount()),
                      text(order.totalAmount()),       text(order.totalHT()),
                      text(order.totalTax()),          enumText(order.paymentTerm()),
                      enumText(order.paymentMode()),   text(order.invoiceAddressID()),
                      text(order.deliveryAddressID()), text(order.foreignCurrency()),
                      text(order.exchangeRate())};
    // Lines are added in their order and each brings its id, so a line that is replaced or moved
    // changes the text. Taxes 1 and 2 of a line end its part as 1,2.
    for (const OrderLineModel& line : order.orderLines().value_or(QList<OrderLineModel>())) {
        QStringList taxes;
        for (qint64 id : line.taxIds().value_or(QList<qint64>())) taxes.append(QString::number(id));
        items << text(line.id()) << QString::number(line.productId()) << line.description()
              << text(line.quantity()) << text(line.unitPrice()) << text(line.discount())
              << text(line.totalAmount()) << taxes.join(QLatin1Char(','));
    }
    return items.join(QLatin1Char('|'));
}

bool OrderProvider::currencyChanged() const {
    // Covers the validity date of a quote as well as the currency and its rate, so all three count
    // as changes to save.
    return _state.foreignCurrency() != _initialState.foreignCurrency() ||
           _state.exchangeRate() != _initialState.exchangeRate() ||
           _state.validUntil() != _initialState.validUntil();
}

// Compares the state with the baseline and decides whether the save button is on. Absent and zero
// totals or discounts count as equal. The kept lines are shared pointers compared by identity, so
// a line rebuilt with its old quantity still counts as changed.
void OrderProvider::isStateModified() {
    bool enabled = true;
    // A document with nothing to keep has nothing to save: a free line still counts.
    if (!_state.hasKeptLine()) {
        enabled = false;
    } else if (_state.totalAmount().value_or(Decimal()) ==
                   _initialState.totalAmount().value_or(Decimal()) &&
               _state.partnerID() == _initialState.partnerID() && !currencyChanged() &&
               _state.invoiceAddressID() == _initialState.invoiceAddressID() &&
               _state.deliveryAddressID() == _initialState.deliveryAddressID() &&
               _state.discount().value_or(Decimal()) ==
                   _initialState.discount().value_or(Decimal()) &&
               _state.keptLines() == _initialState.keptLines()) {
        enabled = false;
    }
    // Publishing only on a real switch spares a second notification after most edits, since the
    // setters have already published the new value.
    if (enabled != _state.isButtonEnabled()) publish(_state.copyWith({.isButtonEnabled = enabled}));
}

bool OrderProvider::hasUnsavedChanges() const {
    // Wider than the save button: it also catches a changed reference, date or payment mode, and
    // currency or address changes in a document with no line to keep. refreshOpenOrder relies on
    // it to avoid replacing unsaved work.
    return _state.isButtonEnabled() || _state.orderRef() != _initialState.orderRef() ||
           _state.orderDate() != _initialState.orderDate() ||
           _state.paymentMode() != _initialState.paymentMode() ||
           _state.invoiceAddressID() != _initialState.invoiceAddressID() ||
           _state.deliveryAddressID() != _initialState.deliveryAddressID() || currencyChanged();
}

// Answers true when the stored document changed and nothing unsaved is in the way, so the caller
// can load it again; it does not reload by itself. When there are unsaved changes it answers false
// and reports the change through setElsewhere instead.
QCoro::Task<bool> OrderProvider::refreshOpenOrder() {
    if (!_state.isEditMode() || !_state.id() || _saving) co_return false;
    QPointer<OrderProvider> self(this);
    const qint64 id = *_state.id();
    const std::optional<OrderModel> stored = co_await getOrder(id);
    // A save may have begun during the read. What was read could then predate that save, so it is
    // thrown away.
    if (!self || _saving) co_return false;
    if (!stored) {
        setElsewhere(ElsewhereChange::deleted);
        co_return false;
    }
    co_await getDeliveries(id);
    if (!self) co_return false;
    // A new status is taken over in both the state and the baseline, and the edits in progress are
    // kept.
    if (stored->orderState() != _state.orderState()) {
        const Given<OrderStatus> status(stored->orderState());
        _initialState = _initialState.copyWith({.orderState = status});
        publish(_state.copyWith({.orderState = status}));
    }
    // If the total went from 100 to 120 elsewhere, the texts differ: an untouched editor answers
    // true here, while one with edits keeps them and announces the change.
    if (fingerprint(*stored) != _openFingerprint) {
        if (!hasUnsavedChanges()) co_return true;
        setElsewhere(ElsewhereChange::changed);
    }
    co_return false;
}

// Line operations

void OrderProvider::addOrderLine(const OrderLineModel& line) {
    // Appends only the document line. Its display row comes from addDisplayOrderLines, and both
    // are needed for the indexes to match.
    QList<LineRef> lines = _state.orderLines();
    lines.append(std::make_shared<const OrderLineModel>(line));
    publish(_state.copyWith({.orderLines = std::move(lines)}));
    isStateModified();
}

void OrderProvider::addDisplayOrderLines(const OrderLineDisplayDto& line) {
    QList<DisplayLineRef> lines = _state.displayOrderLines();
    lines.append(std::make_shared<const OrderLineDisplayDto>(line));
    publish(_state.copyWith({.displayOrderLines = std::move(lines)}));
}

// Applies one set of changes to the document line and to its display row. A field left unset keeps
// its present value, as copyWith does for every field when given nothing.
void OrderProvider::updateOrderLine(qsizetype index, const LineUpdate& u) {
    if (!inside(index, _state.orderLines().size())) return;
    // Left unset when no taxes are given, which keeps the line's taxes; an empty list, by
    // contrast, removes them all.
    std::optional<QList<qint64>> taxIds;
    if (u.taxOptions) {
        taxIds = QList<qint64>();
        for (const TaxModel& tax : *u.taxOptions) taxIds->append(tax.id());
    }
    QList<LineRef> lines = _state.orderLines();
    // The lines in a state are const and shared with the baseline, so an edit puts a new object in
    // the list. Changing the old one in place would alter the baseline too and hide the edit.
    lines[index] = std::make_shared<const OrderLineModel>(lines[index]->copyWith({
        .description = u.description,
        .discount = u.discount,
        .productId = u.prodId,
        .quantity = u.quantity,
        .taxIds = taxIds,
        .totalAmount = u.totalAmount,
        .totalHT = u.totalHT,
        .totalTax = u.totalTax,
        .unitOfMesure = u.unit,
        .unitPrice = u.unitPrice,
    }));
    publish(_state.copyWith({.orderLines = std::move(lines)}));
    if (!inside(index, _state.displayOrderLines().size())) return;
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    rows[index] = std::make_shared<const OrderLineDisplayDto>(rows[index]->copyWith({
        .amount = u.totalAmount,
        .discountPer = u.discount,
        .product = u.product,
        .productCatalog = u.productCatalog,
        .quantity = u.quantity,
        .taxOptions = u.taxOptions,
        .taxSelected = u.taxOptions,
        .unit = u.unit ? std::optional<QString>(enumName(*u.unit)) : std::nullopt,
        .unitPrice = u.unitPrice,
    }));
    publish(_state.copyWith({.displayOrderLines = std::move(rows)}));
    isStateModified();
}

// Choosing a catalogue comes before choosing one of its products: the line takes the catalogue's
// name as description and product id 0, which means no product yet.
void OrderProvider::selectCatalogForLine(qsizetype index, const ProductCatalogModel& catalog) {
    if (!inside(index, _state.orderLines().size()) ||
        !inside(index, _state.displayOrderLines().size()))
        return;
    QList<LineRef> lines = _state.orderLines();
    lines[index] = std::make_shared<const OrderLineModel>(lines[index]->copyWith(
        {.description = catalog.name().value_or(QString()), .productId = qint64(0)}));
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    // Built field by field because copyWith cannot empty the product. The new row starts at
    // quantity 1 with no price, taxes or amount. The reference stays valid, as the old row is
    // released only when the new one is assigned.
    const OrderLineDisplayDto& old = *rows[index];
    rows[index] = std::make_shared<const OrderLineDisplayDto>(
        OrderLineDisplayDto::Fields{.discountPer = old.discountPer(),
                                    .quantity = Decimal(1),
                                    .unit = old.unit(),
                                    .unitPrice = Decimal(),
                                    .taxSelected = {},
                                    .taxOptions = old.taxOptions(),
                                    .amount = Decimal(),
                                    .productCatalog = catalog,
                                    .product = std::nullopt});
    // Both lists go out in one publish, so no handler sees the new line beside the old row.
    publish(
        _state.copyWith({.orderLines = std::move(lines), .displayOrderLines = std::move(rows)}));
    isStateModified();
}

void OrderProvider::clearDisplayLineControllers(qsizetype index) {
    if (!inside(index, _state.displayOrderLines().size())) return;
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    // The controllers are cleared on a copy, which then takes the row's place, so the list
    // receives a new pointer as it does after other edits.
    auto copy = std::make_shared<const OrderLineDisplayDto>(rows[index]->copyWith({}));
    copy->clearControllers();
    rows[index] = std::move(copy);
    publish(_state.copyWith({.displayOrderLines = std::move(rows)}));
}

// Adds the tax to the line's ids and to the row's selection. Nothing checks for a tax already
// there: adding 3 to a line with 3 gives 3 twice, and summaryOf counts it twice. Amounts are not
// recomputed here.
void OrderProvider::addTaxToDisplayLine(qsizetype index, const TaxModel& tax) {
    if (!inside(index, _state.orderLines().size())) return;
    QList<LineRef> lines = _state.orderLines();
    QList<qint64> ids = lines[index]->taxIds().value_or(QList<qint64>());
    ids.append(tax.id());
    lines[index] = std::make_shared<const OrderLineModel>(lines[index]->copyWith({.taxIds = ids}));
    publish(_state.copyWith({.orderLines = std::move(lines)}));
    if (!inside(index, _state.displayOrderLines().size())) return;
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    QList<TaxModel> selected = rows[index]->taxSelected();
    selected.append(tax);
    rows[index] = std::make_shared<const OrderLineDisplayDto>(
        rows[index]->copyWith({.taxSelected = selected}));
    publish(_state.copyWith({.displayOrderLines = std::move(rows)}));
}

void OrderProvider::removeTaxFromDisplayLine(qsizetype index, const TaxModel& tax) {
    if (!inside(index, _state.orderLines().size())) return;
    QList<LineRef> lines = _state.orderLines();
    QList<qint64> ids = lines[index]->taxIds().value_or(QList<qint64>());
    // Takes out one occurrence only, and does nothing if the tax is not there, which mirrors the
    // way addTaxToDisplayLine appends.
    ids.removeOne(tax.id());
    lines[index] = std::make_shared<const OrderLineModel>(lines[index]->copyWith({.taxIds = ids}));
    publish(_state.copyWith({.orderLines = std::move(lines)}));
    if (!inside(index, _state.displayOrderLines().size())) return;
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    QList<TaxModel> selected = rows[index]->taxSelected();
    selected.removeOne(tax);
    rows[index] = std::make_shared<const OrderLineDisplayDto>(
        rows[index]->copyWith({.taxSelected = selected}));
    publish(_state.copyWith({.displayOrderLines = std::move(rows)}));
}

// Changes the percentage on the display row alone. summaryOf reads it from there, while the
// document line gets its discount through updateOrderLine.
void OrderProvider::updateDiscountDisplayLine(qsizetype index, const Decimal& percent) {
    if (!inside(index, _state.displayOrderLines().size())) return;
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    rows[index] = std::make_shared<const OrderLineDisplayDto>(
        rows[index]->copyWith({.discountPer = percent}));
    publish(_state.copyWith({.displayOrderLines = std::move(rows)}));
}

// Writes the quantity to both lists but leaves the line's amount as it was; the amount has to be
// priced and set separately, for example through updateOrderLine.
void OrderProvider::updatequantityLine(qsizetype index, const Decimal& quantity) {
    if (!inside(index, _state.orderLines().size())) return;
    QList<LineRef> lines = _state.orderLines();
    lines[index] =
        std::make_shared<const OrderLineModel>(lines[index]->copyWith({.quantity = quantity}));
    publish(_state.copyWith({.orderLines = std::move(lines)}));
    if (!inside(index, _state.displayOrderLines().size())) return;
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    rows[index] =
        std::make_shared<const OrderLineDisplayDto>(rows[index]->copyWith({.quantity = quantity}));
    publish(_state.copyWith({.displayOrderLines = std::move(rows)}));
    isStateModified();
}

void OrderProvider::updateUnitDisplayLine(qsizetype index, const QString& unit) {
    // Only the row's text changes; the unit stored with the document line is set by
    // updateOrderLine.
    if (!inside(index, _state.displayOrderLines().size())) return;
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    rows[index] =
        std::make_shared<const OrderLineDisplayDto>(rows[index]->copyWith({.unit = unit}));
    publish(_state.copyWith({.displayOrderLines = std::move(rows)}));
}

void OrderProvider::removeLineAt(qsizetype index) {
    // Both lists must hold the index, or nothing is removed: taking it from one alone would pair
    // each later line with the wrong row.
    if (!inside(index, _state.orderLines().size()) ||
        !inside(index, _state.displayOrderLines().size()))
        return;
    QList<LineRef> lines = _state.orderLines();
    QList<DisplayLineRef> rows = _state.displayOrderLines();
    lines.removeAt(index);
    rows.removeAt(index);
    publish(
        _state.copyWith({.orderLines = std::move(lines), .displayOrderLines = std::move(rows)}));
}

void OrderProvider::updateDisplayOrderLines(QList<DisplayLineRef> lines) {
    publish(_state.copyWith({.displayOrderLines = std::move(lines)}));
}

// Replaces the lines and the total that follows from them, but not the display rows, which the
// caller supplies through updateDisplayOrderLines.
void OrderProvider::setOrderLines(QList<LineRef> lines) {
    publish(_state.copyWith({.orderLines = std::move(lines)}));
    recalculateTotal();
}

// Totals

void OrderProvider::recalculateTotal() {
    // Adds up the line amounts and takes off the document's discount, never going below zero:
    // lines of 80 and 40 with a discount of 20 give 100. The totals before tax and of tax are left
    // alone; updateInfoCard sets those.
    Decimal total;
    for (const LineRef& line : _state.orderLines()) total += line->totalAmount();
    total -= _state.discount().value_or(Decimal());
    if (total.sign() < 0) total = Decimal();
    publish(_state.copyWith({.totalAmount = Given<Decimal>(total)}));
    isStateModified();
}

void OrderProvider::updateInfoCard(QList<QVariantMap> rows, const Decimal& totalHT,
                                   const Decimal& total, const Decimal& totalTax) {
    // The three totals and the card's rows go out together, so the card and the document total
    // always come from the same calculation.
    publish(_state.copyWith({.totalAmount = Given<Decimal>(total),
                             .totalHT = Given<Decimal>(totalHT),
                             .totalTax = Given<Decimal>(totalTax),
                             .itemsInfoCard = std::move(rows)}));
    isStateModified();
}

void OrderProvider::initializeInfoCard() {
    // Works from the display rows, whereas recalculateTotal adds up the document lines. The two
    // agree on the total only while both lists carry the same amounts.
    EditorSummary summary = summaryOf(_state);
    updateInfoCard(std::move(summary.rows), summary.totalHT, summary.total, summary.totalTax);
}

// Computes the summary from the state without changing it. Rows come out as the total before tax,
// then one for each tax, then the stamp duty if there is one.
EditorSummary summaryOf(const OrderState& state) {
    EditorSummary summary;
    // A QHash has no fixed order, so this list remembers the order in which taxes first appear and
    // the card shows them that way.
    QList<qint64> taxOrder;
    QHash<qint64, QString> taxNames;
    QHash<qint64, Decimal> taxTotals;
    Decimal amounts;
    for (const DisplayLineRef& line : state.displayOrderLines()) {
        // Takes off the line's own discount but not the document's, which is subtracted only from
        // the final total below.
        summary.totalHT +=
            LineTotals::compute(line->quantity(), line->unitPrice(), line->discountPer()).totalHT();
        amounts += line->amount();
        for (const TaxModel& tax : line->taxSelected()) {
            const qint64 id = tax.id();
            // The first line with a tax gives the row its name, and lines with the same tax id add
            // to that row.
            if (!taxTotals.contains(id)) {
                taxOrder.append(id);
                taxNames.insert(
                    id, tax.name().value_or(translate(QStringLiteral("table.unknown_tax"))));
                taxTotals.insert(id, Decimal());
            }
            // Each tax is computed alone on the line, which yields its own share rather than the
            // line's combined tax.
            taxTotals[id] +=
                LineTotals::compute(line->quantity(), line->unitPrice(), line->discountPer(), {tax})
                    .totalTax();
        }
    }
    // Amounts of 119 and 60 with a document discount of 20 give 159. A discount of 200 would give
    // -21, so the total stops at zero.
    summary.total = amounts - state.discount().value_or(Decimal());
    if (summary.total.sign() < 0) summary.total = Decimal();
    // Depends on the discounted total, the payment mode and the order date. It is shown as a row
    // of its own and is not added to the total.
    summary.stampDuty = StampDuty::forMode(summary.total, state.paymentMode(), state.orderDate());
    summary.rows.append(
        QVariantMap{{QStringLiteral("name"), translate(QStringLiteral("table.total_ht"))},
                    {QStringLiteral("key"), QStringLiteral("table.total_ht")},
                    {QStringLiteral("price"), summary.totalHT.toDouble()},
                    {QStringLiteral("imagePath"), kImagePath}});
    for (qint64 id : taxOrder) {
        // The tax total is the sum of the rows listed here; the doubles in the rows are for
        // display, while the sums stay Decimal.
        summary.totalTax += taxTotals.value(id);
        summary.rows.append(QVariantMap{{QStringLiteral("id"), id},
                                        {QStringLiteral("name"), taxNames.value(id)},
                                        {QStringLiteral("price"), taxTotals.value(id).toDouble()},
                                        {QStringLiteral("imagePath"), kImagePath}});
    }
    if (summary.stampDuty.sign() > 0)
        summary.rows.append(
            QVariantMap{{QStringLiteral("name"), translate(QStringLiteral("table.stamp_duty"))},
                        {QStringLiteral("key"), QStringLiteral("table.stamp_duty")},
                        {QStringLiteral("price"), summary.stampDuty.toDouble()},
                        {QStringLiteral("imagePath"), kImagePath}});
    return summary;
}

// Order list

void OrderProvider::setOrderList(QList<OrderModel> orders, int pageIndex, int pageSize,
                                 int totalCount) {
    // The page and its position arrive in one publish, so the list never shows new orders under an
    // old page number or count.
    publish(_state.copyWith({.orderList = std::move(orders),
                             .orderListIndex = pageIndex,
                             .orderListpageSize = pageSize,
                             .orderListTotalCount = totalCount}));
}

void OrderProvider::setOrderSelectedList(QList<OrderModel> orders) {
    publish(_state.copyWith({.orderSelectedList = std::move(orders)}));
}

// Purchase currency

void OrderProvider::setForeignCurrency(std::optional<QString> currency,
                                       std::optional<Decimal> rate) {
    std::optional<QString> code;
    // The code is trimmed and put in capitals, so that " eur " becomes EUR. Blank text counts as
    // no currency.
    if (currency && !currency->trimmed().isEmpty()) code = currency->trimmed().toUpper();
    // A rate has no meaning without a currency, so clearing one clears the other.
    if (!code) rate.reset();
    publish(_state.copyWith(
        {.foreignCurrency = Given<QString>(code), .exchangeRate = Given<Decimal>(rate)}));
    isStateModified();
}

// Deliveries of the open order

QCoro::Task<bool> OrderProvider::addShippingToOrder(OrderModel order) {
    if (!order.id()) co_return false;
    QPointer<OrderProvider> self(this);
    // Read before the order is moved into the call below, because the id is needed afterwards to
    // reload the deliveries.
    const qint64 id = *order.id();
    const OrderDeliveryServices services{_s.database, _s.deliveries, _s.stock, _s.context};
    const std::optional<qint64> made =
        co_await packRemaining(services, std::move(order), _s.clock.now());
    // No delivery made gives false and the state is left alone.
    if (!made) co_return false;
    // The answer is true even if the editor was closed meanwhile, since the delivery exists; only
    // the reload of the list is skipped.
    if (self) co_await getDeliveries(id);
    co_return true;
}

QCoro::Task<bool> OrderProvider::handOverWithoutDelivery(OrderModel order) {
    if (!order.id()) co_return false;
    QPointer<OrderProvider> self(this);
    const qint64 id = *order.id();
    OrderStock stock(_s.database, _s.stock, _s.deliveries, _s.invoices);
    const OrderDeliveryServices services{_s.database, _s.deliveries, _s.stock, _s.context};
    const std::optional<HandOverResult> done =
        co_await handOverNumbered(services, stock, std::move(order));
    if (!done) co_return false;
    // The hand-over is done by now, so the caller is told true although there is no editor left to
    // update.
    if (!self) co_return true;
    // Shows the order as blocked at once, then loads its deliveries and returns again.
    setOrderState(OrderStatus::blocked);
    co_await getDeliveries(id);
    co_return true;
}

}  // namespace kordavel
