/*
 * Keeps an order as a value that is filled once and then read. A caller fills a Fields struct, the
 * constructor moves it into the single private member, and the const accessors hand out its parts
 * by reference or by value. There are no setters: withState copies the whole content and returns a
 * second order. Nothing is checked or computed here, so totals, discount and lines are whatever
 * the caller supplied and must already agree with each other.
 */
#pragma once

#include "core/models/business/order_line_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kordavel {

// A declaration is enough here because the shared_ptr only stores and copies the pointer; code
// that reads through it needs the full type.
class PartnerData;  // the partner table's row

// An order: a sale, a purchase, or the hidden order behind a till ticket.
class OrderModel {
  public:
    // An aggregate, so it can be filled by designated initialisers, which must follow the
    // declaration order; moving a member can break such callers. Members left out take the
    // defaults given here: a cash, immediate, draft order with no type.
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> orderRef{};
        std::optional<qint64> partnerID{};
        // Null unless the caller supplies the row. It is separate from partnerID, so an id may be
        // present without the data and the pointer must be tested before use.
        std::shared_ptr<const PartnerData> partnerData{};
        std::optional<QDateTime> orderDate{};
        std::optional<qint64> invoiceAddressID{};
        std::optional<qint64> deliveryAddressID{};
        std::optional<QString> currencySymbol{};
        Decimal discount{};
        Decimal totalAmount{};
        Decimal totalHT{};
        Decimal totalTax{};
        PaymentTerm paymentTerm = PaymentTerm::immediat;
        PaymentMode paymentMode = PaymentMode::cash;
        OrderStatus orderState = OrderStatus::draft;
        std::optional<OrderType> orderType{};
        // No value and an empty list are different states, so test the optional before reading the
        // lines.
        std::optional<QList<OrderLineModel>> orderLines{};
        std::optional<QString> origin{};
        std::optional<QString> foreignCurrency{};
        // Dinars per unit of the foreign currency.
        std::optional<Decimal> exchangeRate{};
        bool noStampDuty = false;
    };

    explicit OrderModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& orderRef() const { return _f.orderRef; }
    const std::optional<qint64>& partnerID() const { return _f.partnerID; }
    const std::shared_ptr<const PartnerData>& partnerData() const { return _f.partnerData; }
    const std::optional<QDateTime>& orderDate() const { return _f.orderDate; }
    const std::optional<qint64>& invoiceAddressID() const { return _f.invoiceAddressID; }
    const std::optional<qint64>& deliveryAddressID() const { return _f.deliveryAddressID; }
    const std::optional<QString>& currencySymbol() const { return _f.currencySymbol; }
    const Decimal& discount() const { return _f.discount; }
    const Decimal& totalAmount() const { return _f.totalAmount; }
    const Decimal& totalHT() const { return _f.totalHT; }
    const Decimal& totalTax() const { return _f.totalTax; }
    PaymentTerm paymentTerm() const { return _f.paymentTerm; }
    PaymentMode paymentMode() const { return _f.paymentMode; }
    OrderStatus orderState() const { return _f.orderState; }
    const std::optional<OrderType>& orderType() const { return _f.orderType; }
    const std::optional<QList<OrderLineModel>>& orderLines() const { return _f.orderLines; }
    const std::optional<QString>& origin() const { return _f.origin; }
    const std::optional<QString>& foreignCurrency() const { return _f.foreignCurrency; }
    const std::optional<Decimal>& exchangeRate() const { return _f.exchangeRate; }
    bool noStampDuty() const { return _f.noStampDuty; }

    // A marketplace order cannot be edited.
    bool isLocked() const { return _f.origin == QStringLiteral("tamsira"); }

    // The same order in another state.
    OrderModel withState(OrderStatus state) const {
        // _f is const in this method, so the change is made on a copy; id, lines, totals and the
        // rest carry over unchanged.
        Fields fields = _f;
        fields.orderState = state;
        return OrderModel(std::move(fields));
    }

  private:
    Fields _f;
};

}  // namespace kordavel
