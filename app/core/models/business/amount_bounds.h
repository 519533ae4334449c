#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/errors/model_errors.h"

#include <QString>

#include <optional>

namespace kordavel {

class DeliveryModel;
class InvoiceModel;
class OrderModel;
class PaymentModel;
class ProductCatalogModel;
class ProductModel;
class QuoteModel;
class StockRecipeModel;
class StockTransformationModel;
class TicketModel;

// An amount, a price or a quantity beyond what the application stores; its message (for the
// log) names the field, `digits` the whole digits the value may hold (what the user is told).
class AmountRangeError : public ArgumentError {
  public:
    AmountRangeError(const QString& message, int digits)
        : ArgumentError(message), _digits(digits) {}
    int digits() const { return _digits; }

  private:
    int _digits;
};

// The bounds of the amounts, prices and quantities that documents, lines, payments, stock
// figures and transformations hold, checked where they enter. Within them every total and every
// sum stays exact in decimals and finite where SQLite reads the stored text as a double (the
// stock-delta triggers, the reports' sums).
namespace bounds {

// Money: at most 15 digits before the decimal point, as the till reads its amounts. A double
// holds every such whole amount exactly.
inline constexpr int kMoneyDigits = 15;
// Quantities, stock figures among them: at most 12 digits before the decimal point, so that a
// quantity times a price stays far within what a double holds.
inline constexpr int kQuantityDigits = 12;

bool isMoney(const Decimal& value);
bool isQuantity(const Decimal& value);

// Throw AmountRangeError "<field> is too large: ..." (`field` as the sentence starts it: "The
// unit price of line 2").
void requireMoney(const Decimal& value, const QString& field);
void requireMoney(const std::optional<Decimal>& value, const QString& field);
void requireQuantity(const Decimal& value, const QString& field);
void requireQuantity(const std::optional<Decimal>& value, const QString& field);

// Every amount, price and quantity of the document and of its lines.
void requireWithin(const OrderModel& order);
void requireWithin(const InvoiceModel& invoice);
void requireWithin(const QuoteModel& quote);
void requireWithin(const TicketModel& ticket);
void requireWithin(const PaymentModel& payment);
void requireWithin(const DeliveryModel& delivery);
// A variant's prices and stock figures.
void requireWithin(const ProductModel& product);
// Its weight and every variant's prices and figures.
void requireWithin(const ProductCatalogModel& catalog);
void requireWithin(const StockTransformationModel& transformation);
void requireWithin(const StockRecipeModel& recipe);

}  // namespace bounds

}  // namespace kordavel
