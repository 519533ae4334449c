/*
 * Holds one order line as a value without setters: Fields goes in through the constructor, getters
 * read it, and copyWith returns a changed copy. Amounts are stored, not calculated, so the code
 * that changes a quantity, price, discount or tax must also supply the matching totals.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// One stored line of an order; `discount` is the discount percentage.
class OrderLineModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        std::optional<qint64> orderId{};
        qint64 productId = 0;
        QString description{};
        Decimal quantity{};
        Decimal discount{};
        std::optional<UnitOfMesure> unitOfMesure{};
        // None means no price is recorded, which is distinct from a price of 0.
        std::optional<Decimal> unitPrice{};
        std::optional<QList<qint64>> taxIds{};
        // The three totals start at 0 and are independent fields; nothing here enforces that the
        // net and the tax add up to the total.
        Decimal totalAmount{};
        Decimal totalHT{};
        Decimal totalTax{};
        std::optional<Decimal> cancelledQuantity{};
    };

    // The id, the order id and the cancelled quantity are always carried over.
    struct Changes {
        std::optional<QString> description{};
        std::optional<Decimal> discount{};
        std::optional<qint64> productId{};
        std::optional<Decimal> quantity{};
        // A set but empty list replaces the old taxes with no taxes, whereas an unset optional
        // keeps them.
        std::optional<QList<qint64>> taxIds{};
        std::optional<Decimal> totalAmount{};
        std::optional<Decimal> totalHT{};
        std::optional<Decimal> totalTax{};
        std::optional<UnitOfMesure> unitOfMesure{};
        std::optional<Decimal> unitPrice{};
    };

    explicit OrderLineModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<qint64>& orderId() const { return _f.orderId; }
    qint64 productId() const { return _f.productId; }
    const QString& description() const { return _f.description; }
    const Decimal& quantity() const { return _f.quantity; }
    const Decimal& discount() const { return _f.discount; }
    const std::optional<UnitOfMesure>& unitOfMesure() const { return _f.unitOfMesure; }
    const std::optional<Decimal>& unitPrice() const { return _f.unitPrice; }
    const std::optional<QList<qint64>>& taxIds() const { return _f.taxIds; }
    const Decimal& totalAmount() const { return _f.totalAmount; }
    const Decimal& totalHT() const { return _f.totalHT; }
    const Decimal& totalTax() const { return _f.totalTax; }
    const std::optional<Decimal>& cancelledQuantity() const { return _f.cancelledQuantity; }

    // Going from quantity 2 to 3 at a price of 10 with only the quantity set leaves totalHT at 20;
    // pass totalHT 30, with the tax and total to match, in the same change.
    OrderLineModel copyWith(const Changes& changes) const {
        Fields f = _f;
        if (changes.description) f.description = *changes.description;
        if (changes.discount) f.discount = *changes.discount;
        if (changes.productId) f.productId = *changes.productId;
        if (changes.quantity) f.quantity = *changes.quantity;
        if (changes.taxIds) f.taxIds = changes.taxIds;
        if (changes.totalAmount) f.totalAmount = *changes.totalAmount;
        if (changes.totalHT) f.totalHT = *changes.totalHT;
        if (changes.totalTax) f.totalTax = *changes.totalTax;
        // Assigned whole because the field is itself optional. This branch runs only for a set
        // value, so a copy cannot lose its unit, and the same holds for the price.
        if (changes.unitOfMesure) f.unitOfMesure = changes.unitOfMesure;
        if (changes.unitPrice) f.unitPrice = changes.unitPrice;
        return OrderLineModel(std::move(f));
    }

  private:
    Fields _f;
};

}  // namespace kordavel
