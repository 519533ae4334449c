/*
 * Keeps amounts and quantities within a fixed number of digits before the decimal point. The
 * requireWithin overloads walk through a document and its lines and throw AmountRangeError at the
 * first value out of bounds, naming the field and, for a line, its number. They all end in
 * withinDigits, the one place where the limit is tested; isMoney and isQuantity ask the same
 * question without throwing. No value is changed or rounded.
 */
#include "core/models/business/amount_bounds.h"

#include "core/models/business/delivery_model.h"
#include "core/models/business/invoice_model.h"
#include "core/models/business/order_line_model.h"
#include "core/models/business/order_model.h"
#include "core/models/business/payment_model.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/quote_model.h"
#include "core/models/business/stock_recipe_model.h"
#include "core/models/business/stock_transformation_model.h"
#include "core/models/business/ticket_model.h"

namespace kordavel::bounds {

namespace {

// Knows two limits only: whatever is not kMoneyDigits gets the quantity limit, so a further digit
// count would need its own case here. The powers are built once because this runs for each value
// checked.
const Decimal& powerOfTen(int digits) {
    static const Decimal money = Decimal(1'000'000'000'000'000LL);  // 10^15
    static const Decimal quantity = Decimal(1'000'000'000'000LL);   // 10^12
    return digits == kMoneyDigits ? money : quantity;
}

// The limit itself is excluded and the sign ignored: 999999999999999.99 is a valid amount, while
// 10^15 and -10^15 are not. Decimals after the point are not counted.
bool withinDigits(const Decimal& value, int digits) {
    return value.abs() < powerOfTen(digits);
}

// Returns quietly for a value within bounds. The error carries the digit count as well as the
// text, so a handler need not parse the message.
void require(const Decimal& value, const QString& field, int digits, const char* what) {
    if (withinDigits(value, digits)) return;
    throw AmountRangeError(
        QStringLiteral("%1 is too large: %2 holds at most %3 digits before the decimal point (%4).")
            .arg(field, QLatin1String(what))
            .arg(digits)
            .arg(quotedInput(value.toString())),
        digits);
}

QString ofLine(const char* field, qsizetype index) {
    return QStringLiteral("The %1 of line %2").arg(QLatin1String(field)).arg(index + 1);
}

// Together with the overload below, lets the line templates take getters that return either a
// Decimal or an optional one. The pointer refers to the argument itself and must not outlive it.
const Decimal* present(const Decimal& value) {
    return &value;
}

// Null stands for an absent value, which the callers skip rather than treat as an error.
const Decimal* present(const std::optional<Decimal>& value) {
    return value ? &*value : nullptr;
}

// A line's field is named only when it is out of bounds: a sale checks hundreds of them.
template <typename Value>
void lineMoney(const Value& value, const char* field, qsizetype index) {
    // The pointer stays valid through the call even if the getter returned a temporary, because
    // `value` is bound to it until the full expression ends.
    const Decimal* amount = present(value);
    if (amount && !withinDigits(*amount, kMoneyDigits))
        require(*amount, ofLine(field, index), kMoneyDigits, "an amount");
}

// The counterpart of lineMoney with the smaller quantity limit.
template <typename Value>
void lineQuantity(const Value& value, const char* field, qsizetype index) {
    const Decimal* quantity = present(value);
    if (quantity && !withinDigits(*quantity, kQuantityDigits))
        require(*quantity, ofLine(field, index), kQuantityDigits, "a quantity");
}

// The fields every kind of document line has.
template <typename Line>
void requireLine(const Line& line, qsizetype index) {
    // The order decides which field is reported when several are out of bounds: the quantity comes
    // first, the total last.
    lineQuantity(line.quantity(), "quantity", index);
    lineMoney(line.unitPrice(), "unit price", index);
    lineMoney(line.discount(), "discount", index);
    lineMoney(line.totalAmount(), "total", index);
}

// For order and quote lines, which also carry a total before tax and a tax; invoice and ticket
// lines go through requireLine alone.
template <typename Line>
void requireTaxedLine(const Line& line, qsizetype index) {
    requireLine(line, index);
    lineMoney(line.totalHT(), "total before tax", index);
    lineMoney(line.totalTax(), "tax", index);
}

}  // namespace

bool isMoney(const Decimal& value) {
    return withinDigits(value, kMoneyDigits);
}

bool isQuantity(const Decimal& value) {
    return withinDigits(value, kQuantityDigits);
}

void requireMoney(const Decimal& value, const QString& field) {
    require(value, field, kMoneyDigits, "an amount");
}

// An absent amount passes: whether a field is mandatory is not decided here.
void requireMoney(const std::optional<Decimal>& value, const QString& field) {
    if (value) requireMoney(*value, field);
}

void requireQuantity(const Decimal& value, const QString& field) {
    require(value, field, kQuantityDigits, "a quantity");
}

// An absent quantity passes, as for amounts.
void requireQuantity(const std::optional<Decimal>& value, const QString& field) {
    if (value) requireQuantity(*value, field);
}

void requireWithin(const OrderModel& order) {
    requireMoney(order.discount(), QStringLiteral("The discount"));
    requireMoney(order.totalAmount(), QStringLiteral("The total"));
    requireMoney(order.totalHT(), QStringLiteral("The total before tax"));
    requireMoney(order.totalTax(), QStringLiteral("The tax"));
    // A rate is not money, so it gets the quantity limit, below 10^12.
    requireQuantity(order.exchangeRate(), QStringLiteral("The exchange rate"));
    // Without a line list, the checks on the order's own fields are all there is to do.
    if (!order.orderLines()) return;
    for (qsizetype i = 0; i < order.orderLines()->size(); ++i) {
        const OrderLineModel& line = order.orderLines()->at(i);
        requireTaxedLine(line, i);
        // Checked here and not in requireTaxedLine, because that template also serves quote lines.
        lineQuantity(line.cancelledQuantity(), "cancelled quantity", i);
    }
}

void requireWithin(const InvoiceModel& invoice) {
    requireMoney(invoice.discount(), QStringLiteral("The discount"));
    // Ends the check after the discount: the total below is only looked at when the invoice has a
    // line list.
    if (!invoice.invoiceLines()) return;
    for (qsizetype i = 0; i < invoice.invoiceLines()->size(); ++i)
        requireLine(invoice.invoiceLines()->at(i), i);
    // Comes after the lines, so an oversized line is reported by its number before the total is.
    requireMoney(invoice.totalAmount(), QStringLiteral("The total"));
}

// The quote's own totals are checked before its lines, so an oversized total is the one reported.
// An empty list simply skips the loop.
void requireWithin(const QuoteModel& quote) {
    requireMoney(quote.discount(), QStringLiteral("The discount"));
    requireMoney(quote.totalAmount(), QStringLiteral("The total"));
    requireMoney(quote.totalHT(), QStringLiteral("The total before tax"));
    requireMoney(quote.totalTax(), QStringLiteral("The tax"));
    for (qsizetype i = 0; i < quote.quoteLines().size(); ++i)
        requireTaxedLine(quote.quoteLines().at(i), i);
}

void requireWithin(const TicketModel& ticket) {
    // Lines first, as for invoices: the message then points to the line at fault instead of the
    // total.
    for (qsizetype i = 0; i < ticket.ticketLines().size(); ++i)
        requireLine(ticket.ticketLines().at(i), i);
    requireMoney(ticket.totalAmount(), QStringLiteral("The total"));
}

void requireWithin(const PaymentModel& payment) {
    requireMoney(payment.amount(), QStringLiteral("The amount"));
}

// Only the transport cost is money here; the weight and the three figures of each line are held to
// the quantity limit.
void requireWithin(const DeliveryModel& delivery) {
    requireMoney(delivery.transportCost(), QStringLiteral("The transport cost"));
    requireQuantity(delivery.weight(), QStringLiteral("The weight"));
    for (qsizetype i = 0; i < delivery.deliveryLines().size(); ++i) {
        const DeliveryLineModel& line = delivery.deliveryLines().at(i);
        lineQuantity(line.quantityToDeliver(), "quantity to deliver", i);
        lineQuantity(line.delivredQuantity(), "delivered quantity", i);
        lineQuantity(line.quantityToReturned(), "quantity to return", i);
    }
}

void requireWithin(const ProductModel& product) {
    requireMoney(product.buyPrice(), QStringLiteral("The purchase price"));
    requireMoney(product.sellPrice(), QStringLiteral("The sale price"));
    requireQuantity(product.quantity(), QStringLiteral("The quantity in stock"));
    requireQuantity(product.reservedQuantity(), QStringLiteral("The reserved quantity"));
    // The user reads "incoming quantity" for what the code calls previewQuantity.
    requireQuantity(product.previewQuantity(), QStringLiteral("The incoming quantity"));
}

void requireWithin(const ProductCatalogModel& catalog) {
    requireQuantity(catalog.weight(), QStringLiteral("The weight"));
    if (!catalog.products()) return;
    // Calls the ProductModel overload for each variant; the first one out of bounds stops the
    // whole catalogue entry.
    for (const ProductModel& variant : *catalog.products()) requireWithin(variant);
}

// Quantities and unit costs are checked separately; their product is not, so each can pass while
// the multiplied cost exceeds the amount limit.
void requireWithin(const StockTransformationModel& transformation) {
    for (qsizetype i = 0; i < transformation.lines().size(); ++i) {
        const StockTransformationLineModel& line = transformation.lines().at(i);
        lineQuantity(line.quantity(), "quantity", i);
        lineMoney(line.unitCost(), "unit cost", i);
    }
}

// Recipe lines are checked for their quantity only; a recipe without lines passes.
void requireWithin(const StockRecipeModel& recipe) {
    for (qsizetype i = 0; i < recipe.lines().size(); ++i)
        lineQuantity(recipe.lines().at(i).quantity(), "quantity", i);
}

}  // namespace kordavel::bounds
