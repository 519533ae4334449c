/*
 * Builds, copies, compares and hashes the immutable record behind the sales document editor. A
 * record starts from the company context, and copyWith derives a new one by laying the given
 * changes over a copy of the fields. Equality compares the documents a record holds through the
 * same overloads, and the hash reads a subset of what equality compares. The fields are written
 * out by hand in both copyWith and operator==, so a field added to Fields must be added to both,
 * or its changes are dropped or go unnoticed.
 */
#include "apps/core/sales_editor/order_state.h"

#include "core/errors/app_exception.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QHash>

namespace kordavel {

namespace {

// The outer optional says whether a change was given and the inner one is the new value, so a
// filled outer with an empty inner clears the field. Both templates accept an optional field;
// overload resolution takes this one as the more specialised.
template <typename T>
void apply(std::optional<T>& field, const Given<T>& given) {
    if (given) field = *given;
}
// For fields that always hold a value, such as isQuote or orderLines: they cannot be cleared, but
// a given empty list does replace the old one.
template <typename T>
void apply(T& field, const std::optional<T>& given) {
    if (given) field = *given;
}

// The documents a record holds compare by what identifies their stored state: their id, their
// reference and their status (the models keep no equality of their own).
bool same(const InvoiceModel& a, const InvoiceModel& b) {
    return a.id() == b.id() && a.invoiceRef() == b.invoiceRef() &&
           a.invoiceStatus() == b.invoiceStatus() && a.totalAmount() == b.totalAmount();
}
bool same(const TicketModel& a, const TicketModel& b) {
    return a.id() == b.id() && a.ticketRef() == b.ticketRef() &&
           a.ticketStatus() == b.ticketStatus();
}
bool same(const DeliveryModel& a, const DeliveryModel& b) {
    return a.deliveryId() == b.deliveryId() && a.deliveryRef() == b.deliveryRef() &&
           a.state() == b.state();
}
bool same(const OrderModel& a, const OrderModel& b) {
    return a.id() == b.id() && a.orderRef() == b.orderRef() && a.orderState() == b.orderState() &&
           a.totalAmount() == b.totalAmount() && a.partnerID() == b.partnerID();
}
// Two empty values are equal, and an empty one never equals a filled one. The contents are
// compared only when both are present.
template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}
// Position counts: the same documents in another sequence make a different list. The size check
// also keeps b[i] in range.
template <typename T>
bool same(const QList<T>& a, const QList<T>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

}  // namespace

bool isKeptLine(const OrderLineModel& line) {
    return line.productId() != 0;
}

// Fields not set here keep their defaults, so the new record has no id, no partner and no lines,
// and isLoading starts true.
OrderState OrderState::initial(const CurrentContextService& context, const QDateTime& now) {
    const CompanyContext* company = context.context();
    if (!company) throw AppException(QStringLiteral("No company context is loaded."));
    Fields f;
    f.orderRef = company->lastOrderNumber;
    f.orderDate = now;
    f.currencySymbol = company->preferredCurrency;
    f.paymentTerm = company->paymentTerm;
    f.paymentMode = company->paymentMode;
    return OrderState(std::move(f));
}

// Each field is applied on its own and nothing is derived: new orderLines leave displayOrderLines
// and the totals as they were, so the caller must give those too. For discount, a change not given
// keeps 5, while cleared<Decimal>() leaves it empty.
OrderState OrderState::copyWith(const Changes& c) const {
    Fields f = _f;
    apply(f.id, c.id);
    apply(f.orderRef, c.orderRef);
    apply(f.partnerID, c.partnerID);
    apply(f.orderDate, c.orderDate);
    apply(f.invoiceAddressID, c.invoiceAddressID);
    apply(f.deliveryAddressID, c.deliveryAddressID);
    apply(f.currencySymbol, c.currencySymbol);
    apply(f.foreignCurrency, c.foreignCurrency);
    apply(f.exchangeRate, c.exchangeRate);
    apply(f.discount, c.discount);
    apply(f.totalAmount, c.totalAmount);
    apply(f.totalHT, c.totalHT);
    apply(f.totalTax, c.totalTax);
    apply(f.paymentTerm, c.paymentTerm);
    apply(f.paymentMode, c.paymentMode);
    apply(f.orderState, c.orderState);
    apply(f.type, c.type);
    apply(f.isQuote, c.isQuote);
    apply(f.quoteRef, c.quoteRef);
    apply(f.quoteDate, c.quoteDate);
    apply(f.validUntil, c.validUntil);
    apply(f.quoteStatus, c.quoteStatus);
    apply(f.quoteOrderId, c.quoteOrderId);
    apply(f.quoteOrderRef, c.quoteOrderRef);
    apply(f.invoice, c.invoice);
    apply(f.ticket, c.ticket);
    apply(f.orderList, c.orderList);
    apply(f.orderSelectedList, c.orderSelectedList);
    apply(f.orderListIndex, c.orderListIndex);
    apply(f.orderListpageSize, c.orderListpageSize);
    apply(f.orderListTotalCount, c.orderListTotalCount);
    apply(f.orderLines, c.orderLines);
    apply(f.displayOrderLines, c.displayOrderLines);
    apply(f.itemsInfoCard, c.itemsInfoCard);
    apply(f.isLoading, c.isLoading);
    apply(f.isButtonEnabled, c.isButtonEnabled);
    apply(f.isEditMode, c.isEditMode);
    apply(f.deliveries, c.deliveries);
    return OrderState(std::move(f));
}

// Keeps the editor's order and shares the line objects instead of copying them. Each pointer is
// dereferenced, so orderLines must hold no null.
QList<LineRef> OrderState::keptLines() const {
    QList<LineRef> kept;
    for (const LineRef& line : _f.orderLines)
        if (isKeptLine(*line)) kept.append(line);
    return kept;
}

// Same rule as keptLines, but it stops at the first match and builds no list; without lines the
// answer is false.
bool OrderState::hasKeptLine() const {
    for (const LineRef& line : _f.orderLines)
        if (isKeptLine(*line)) return true;
    return false;
}

bool OrderState::operator==(const OrderState& o) const {
    const Fields& a = _f;
    const Fields& b = o._f;
    return a.id == b.id && a.orderRef == b.orderRef && a.partnerID == b.partnerID &&
           a.orderDate == b.orderDate && a.invoiceAddressID == b.invoiceAddressID &&
           a.deliveryAddressID == b.deliveryAddressID && a.currencySymbol == b.currencySymbol &&
           a.foreignCurrency == b.foreignCurrency && a.exchangeRate == b.exchangeRate &&
           a.discount == b.discount && a.totalAmount == b.totalAmount && a.totalHT == b.totalHT &&
           a.totalTax == b.totalTax && a.paymentTerm == b.paymentTerm &&
           a.paymentMode == b.paymentMode && a.orderState == b.orderState && a.type == b.type &&
           a.isQuote == b.isQuote && a.quoteRef == b.quoteRef && a.quoteDate == b.quoteDate &&
           a.validUntil == b.validUntil && a.quoteStatus == b.quoteStatus &&
           a.quoteOrderId == b.quoteOrderId && a.quoteOrderRef == b.quoteOrderRef &&
           same(a.invoice, b.invoice) && same(a.ticket, b.ticket) &&
           same(a.orderList, b.orderList) && same(a.orderSelectedList, b.orderSelectedList) &&
           a.orderListIndex == b.orderListIndex && a.orderListpageSize == b.orderListpageSize &&
           a.orderListTotalCount == b.orderListTotalCount && a.orderLines == b.orderLines &&
           a.displayOrderLines == b.displayOrderLines && a.itemsInfoCard == b.itemsInfoCard &&
           a.isLoading == b.isLoading && a.isButtonEnabled == b.isButtonEnabled &&
           a.isEditMode == b.isEditMode && same(a.deliveries, b.deliveries);
}

// Leaving a field out only costs collisions: two records that differ only in discount hash alike,
// and operator== still tells them apart. Adding a field that equality does not compare would break
// the contract.
size_t OrderState::hash(size_t seed) const {
    // Only fields that equality compares by value, so equal records hash alike.
    const Fields& f = _f;
    seed = ::qHash(f.id.value_or(-1), seed);
    seed = ::qHash(f.orderRef.value_or(QString()), seed);
    seed = ::qHash(f.partnerID.value_or(-1), seed);
    seed = ::qHash(f.orderLines.size(), seed);
    // The address is hashed because equality compares these shared pointers by identity, not by
    // content. Chaining the seed makes the order of the lines count.
    for (const LineRef& line : f.orderLines) seed = ::qHash(quintptr(line.get()), seed);
    seed = ::qHash(f.isQuote, seed);
    seed = ::qHash(f.isEditMode, seed);
    return seed;
}

}  // namespace kordavel
