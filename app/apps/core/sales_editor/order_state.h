#pragma once

#include "core/models/business/delivery_model.h"
#include "core/models/business/invoice_model.h"
#include "core/models/business/order_line_display_dto.h"
#include "core/models/business/order_line_model.h"
#include "core/models/business/order_model.h"
#include "core/models/business/ticket_model.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace kordavel {

class CurrentContextService;

// A line of the editor is an object: two line lists are equal only when they hold the very same
// line objects in the same order, so an edit (which makes a new object) always shows as a change.
using LineRef = std::shared_ptr<const OrderLineModel>;
using DisplayLineRef = std::shared_ptr<const OrderLineDisplayDto>;

// For the copy of a record: a field not given keeps its value; given, it takes the given value,
// which for an optional field may be "no value" (`cleared<T>()`).
template <typename T>
using Given = std::optional<std::optional<T>>;
template <typename T>
Given<T> cleared() {
    return Given<T>(std::optional<T>());
}

// What is known to have happened elsewhere to the document open in the editor.
enum class ElsewhereChange { none, changed, deleted };

// The one immutable record of the document open in the sales document editor (and of the page
// of the order list that shares its holder). Replaced whole on every change.
class OrderState {
  public:
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> orderRef{};
        std::optional<qint64> partnerID{};
        std::optional<QDateTime> orderDate{};
        std::optional<qint64> invoiceAddressID{};
        std::optional<qint64> deliveryAddressID{};
        std::optional<QString> currencySymbol{};
        std::optional<QString> foreignCurrency{};
        std::optional<Decimal> exchangeRate{};
        std::optional<Decimal> discount{};
        std::optional<Decimal> totalAmount{};
        std::optional<Decimal> totalHT{};
        std::optional<Decimal> totalTax{};
        std::optional<PaymentTerm> paymentTerm{};
        std::optional<PaymentMode> paymentMode{};
        std::optional<OrderStatus> orderState{};
        std::optional<OrderType> type{};
        bool isQuote = false;
        std::optional<QString> quoteRef{};
        std::optional<QDateTime> quoteDate{};
        std::optional<QDateTime> validUntil{};
        std::optional<QuoteStatus> quoteStatus{};
        std::optional<qint64> quoteOrderId{};
        std::optional<QString> quoteOrderRef{};
        std::optional<InvoiceModel> invoice{};
        std::optional<TicketModel> ticket{};
        QList<OrderModel> orderList{};
        QList<OrderModel> orderSelectedList{};
        int orderListIndex = 0;
        int orderListpageSize = 0;
        int orderListTotalCount = 0;
        QList<LineRef> orderLines{};
        QList<DisplayLineRef> displayOrderLines{};
        QList<QVariantMap> itemsInfoCard{};
        bool isLoading = true;
        bool isButtonEnabled = true;
        bool isEditMode = false;
        QList<DeliveryModel> deliveries{};
    };

    struct Changes {
        Given<qint64> id{};
        Given<QString> orderRef{};
        Given<qint64> partnerID{};
        Given<QDateTime> orderDate{};
        Given<qint64> invoiceAddressID{};
        Given<qint64> deliveryAddressID{};
        Given<QString> currencySymbol{};
        Given<QString> foreignCurrency{};
        Given<Decimal> exchangeRate{};
        Given<Decimal> discount{};
        Given<Decimal> totalAmount{};
        Given<Decimal> totalHT{};
        Given<Decimal> totalTax{};
        Given<PaymentTerm> paymentTerm{};
        Given<PaymentMode> paymentMode{};
        Given<OrderStatus> orderState{};
        Given<OrderType> type{};
        std::optional<bool> isQuote{};
        Given<QString> quoteRef{};
        Given<QDateTime> quoteDate{};
        Given<QDateTime> validUntil{};
        Given<QuoteStatus> quoteStatus{};
        Given<qint64> quoteOrderId{};
        Given<QString> quoteOrderRef{};
        Given<InvoiceModel> invoice{};
        Given<TicketModel> ticket{};
        std::optional<QList<OrderModel>> orderList{};
        std::optional<QList<OrderModel>> orderSelectedList{};
        std::optional<int> orderListIndex{};
        std::optional<int> orderListpageSize{};
        std::optional<int> orderListTotalCount{};
        std::optional<QList<LineRef>> orderLines{};
        std::optional<QList<DisplayLineRef>> displayOrderLines{};
        std::optional<QList<QVariantMap>> itemsInfoCard{};
        std::optional<bool> isLoading{};
        std::optional<bool> isButtonEnabled{};
        std::optional<bool> isEditMode{};
        std::optional<QList<DeliveryModel>> deliveries{};
    };

    // The default record.
    OrderState() = default;
    explicit OrderState(Fields fields) : _f(std::move(fields)) {}

    // The record of a new document from the company context: the reference the next order takes
    // (a preview: the number is taken when the document is stored), now, the preferred currency,
    // the default payment term and mode. Throws when no company context is loaded.
    static OrderState initial(const CurrentContextService& context, const QDateTime& now);

    OrderState copyWith(const Changes& changes) const;

    const Fields& f() const { return _f; }
    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& orderRef() const { return _f.orderRef; }
    const std::optional<qint64>& partnerID() const { return _f.partnerID; }
    const std::optional<QDateTime>& orderDate() const { return _f.orderDate; }
    const std::optional<qint64>& invoiceAddressID() const { return _f.invoiceAddressID; }
    const std::optional<qint64>& deliveryAddressID() const { return _f.deliveryAddressID; }
    const std::optional<QString>& currencySymbol() const { return _f.currencySymbol; }
    const std::optional<QString>& foreignCurrency() const { return _f.foreignCurrency; }
    const std::optional<Decimal>& exchangeRate() const { return _f.exchangeRate; }
    const std::optional<Decimal>& discount() const { return _f.discount; }
    const std::optional<Decimal>& totalAmount() const { return _f.totalAmount; }
    const std::optional<Decimal>& totalHT() const { return _f.totalHT; }
    const std::optional<Decimal>& totalTax() const { return _f.totalTax; }
    const std::optional<PaymentTerm>& paymentTerm() const { return _f.paymentTerm; }
    const std::optional<PaymentMode>& paymentMode() const { return _f.paymentMode; }
    const std::optional<OrderStatus>& orderState() const { return _f.orderState; }
    const std::optional<OrderType>& type() const { return _f.type; }
    bool isQuote() const { return _f.isQuote; }
    const std::optional<QString>& quoteRef() const { return _f.quoteRef; }
    const std::optional<QDateTime>& quoteDate() const { return _f.quoteDate; }
    const std::optional<QDateTime>& validUntil() const { return _f.validUntil; }
    const std::optional<QuoteStatus>& quoteStatus() const { return _f.quoteStatus; }
    const std::optional<qint64>& quoteOrderId() const { return _f.quoteOrderId; }
    const std::optional<QString>& quoteOrderRef() const { return _f.quoteOrderRef; }
    const std::optional<InvoiceModel>& invoice() const { return _f.invoice; }
    const std::optional<TicketModel>& ticket() const { return _f.ticket; }
    const QList<OrderModel>& orderList() const { return _f.orderList; }
    const QList<OrderModel>& orderSelectedList() const { return _f.orderSelectedList; }
    int orderListIndex() const { return _f.orderListIndex; }
    int orderListpageSize() const { return _f.orderListpageSize; }
    int orderListTotalCount() const { return _f.orderListTotalCount; }
    const QList<LineRef>& orderLines() const { return _f.orderLines; }
    const QList<DisplayLineRef>& displayOrderLines() const { return _f.displayOrderLines; }
    const QList<QVariantMap>& itemsInfoCard() const { return _f.itemsInfoCard; }
    bool isLoading() const { return _f.isLoading; }
    bool isButtonEnabled() const { return _f.isButtonEnabled; }
    bool isEditMode() const { return _f.isEditMode; }
    const QList<DeliveryModel>& deliveries() const { return _f.deliveries; }

    // The lines a save keeps: those that name a product, whatever their total (a free item or a
    // line discounted to nothing still reserves its stock).
    QList<LineRef> keptLines() const;
    bool hasKeptLine() const;

    bool operator==(const OrderState& other) const;
    bool operator!=(const OrderState& other) const { return !(*this == other); }
    // Agrees with equality; found by argument lookup only.
    size_t hash(size_t seed = 0) const;
    friend size_t qHash(const OrderState& state, size_t seed = 0) { return state.hash(seed); }

  private:
    Fields _f;
};

// A line is kept by a save when it names a product.
bool isKeptLine(const OrderLineModel& line);

}  // namespace kordavel
