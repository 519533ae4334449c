#pragma once

#include "apps/core/sales_editor/order_state.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/quote_model.h"
#include "core/models/business/tax_model.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kordavel {

class Clock;
class CurrentContextService;
class DatabaseService;
class DeliveryService;
class InvoiceService;
class ProductService;
class ProductStock;
class QuoteService;

// What the editor's holder reads and writes through.
struct EditorServices {
    InvoiceService& invoices;
    QuoteService& quotes;
    DeliveryService& deliveries;
    CurrentContextService& context;
    ProductService& products;
    DatabaseService& database;
    Clock& clock;
    ProductStock& stock;
};

// The state holder of the sales document editor: the current record, the snapshot it is
// compared with, what happened elsewhere to the open document, and the operations that load,
// edit and save it. Operations that wait on the database end early, doing nothing more, when the
// holder is destroyed meanwhile.
class OrderProvider : public QObject {
    Q_OBJECT

  public:
    explicit OrderProvider(EditorServices services, QObject* parent = nullptr);

    const OrderState& state() const { return _state; }
    const OrderState& initialState() const { return _initialState; }
    ElsewhereChange elsewhere() const { return _elsewhere; }
    bool saving() const { return _saving; }
    bool quoteMode() const { return _quoteMode; }
    const QObject* editorPage() const { return _editorPage; }
    const std::optional<QString>& documentOrigin() const { return _documentOrigin; }
    const std::optional<QString>& openFingerprint() const { return _openFingerprint; }
    const std::optional<QuoteModel>& loadedQuote() const { return _loadedQuote; }
    // A marketplace document is read-only in the editor.
    bool isLocked() const { return _documentOrigin == QStringLiteral("tamsira"); }
    // The last load asked for a document that is not stored (any more).
    bool documentMissing() const { return _documentMissing; }

    // The editor page that edits a quote sets the mode while it is open.
    void setQuoteMode(bool quote, const QObject* page);
    // The page that set the mode gives it back; a page that replaced it keeps its own.
    void releaseEditorPage(const QObject* page);

    // Loading.
    void resetState(std::optional<OrderType> type = std::nullopt);
    QCoro::Task<std::optional<OrderModel>> getOrder(qint64 id);
    QCoro::Task<void> loadData(qint64 id);
    void editMode(const OrderModel& order);
    QCoro::Task<void> getDeliveries(qint64 orderId);
    static OrderModel quoteAsOrder(const QuoteModel& quote);

    // Setters.
    void setOrderState(std::optional<OrderStatus> status);
    void setInvoice(std::optional<InvoiceModel> invoice);
    void setInvoiceAddressID(std::optional<qint64> id);
    void setDeliveryAddressID(std::optional<qint64> id);
    void setPartnerID(std::optional<qint64> id);
    void setOrderDetail(const QDateTime& date, const QString& reference,
                        std::optional<PaymentMode> mode);
    void clearLoading();
    void setId(std::optional<qint64> id);
    void updateType(OrderType type);
    void setTicket(std::optional<TicketModel> ticket);
    void setValidUntil(std::optional<QDateTime> date);
    // The document discount; none when it was taken, else the key of the refusal: a negative
    // discount, or one larger than the sum of the lines (no document total goes below zero).
    std::optional<QString> setDiscount(std::optional<Decimal> discount);

    // Saving.
    QCoro::Task<void> addOrEditNewOrder();
    void quoteMoved(QuoteStatus status, std::optional<qint64> orderId = std::nullopt,
                    std::optional<QString> orderRef = std::nullopt);

    // Change detection.
    static QString fingerprint(const OrderModel& order);
    void isStateModified();
    bool currencyChanged() const;
    bool hasUnsavedChanges() const;
    // True when the caller must reload the editor.
    QCoro::Task<bool> refreshOpenOrder();

    // Line operations.
    struct LineUpdate {
        std::optional<QString> description{};
        std::optional<Decimal> discount{};
        std::optional<qint64> prodId{};
        std::optional<ProductModel> product{};
        std::optional<ProductCatalogModel> productCatalog{};
        std::optional<Decimal> quantity{};
        std::optional<QList<TaxModel>> taxOptions{};
        std::optional<Decimal> totalAmount{};
        std::optional<Decimal> totalHT{};
        std::optional<Decimal> totalTax{};
        std::optional<UnitOfMesure> unit{};
        std::optional<Decimal> unitPrice{};
    };
    void addOrderLine(const OrderLineModel& line);
    void addDisplayOrderLines(const OrderLineDisplayDto& line);
    void updateOrderLine(qsizetype index, const LineUpdate& update);
    void selectCatalogForLine(qsizetype index, const ProductCatalogModel& catalog);
    void clearDisplayLineControllers(qsizetype index);
    void addTaxToDisplayLine(qsizetype index, const TaxModel& tax);
    void removeTaxFromDisplayLine(qsizetype index, const TaxModel& tax);
    void updateDiscountDisplayLine(qsizetype index, const Decimal& percent);
    void updatequantityLine(qsizetype index, const Decimal& quantity);
    void updateUnitDisplayLine(qsizetype index, const QString& unit);
    void removeLineAt(qsizetype index);
    void updateDisplayOrderLines(QList<DisplayLineRef> lines);
    void setOrderLines(QList<LineRef> lines);

    // Totals.
    void recalculateTotal();
    void updateInfoCard(QList<QVariantMap> rows, const Decimal& totalHT, const Decimal& total,
                        const Decimal& totalTax);
    // The summary rows, totals and stamp duty computed from the display lines, stored at once.
    void initializeInfoCard();

    // The order list's page and selection.
    void setOrderList(QList<OrderModel> orders, int pageIndex, int pageSize, int totalCount);
    void setOrderSelectedList(QList<OrderModel> orders);

    // Purchase currency.
    void setForeignCurrency(std::optional<QString> currency, std::optional<Decimal> rate);

    // Deliveries of the open order. Each takes its delivery reference in the transaction that
    // stores the delivery, then reloads the order's deliveries.
    // One pending delivery of what is not packed yet (services never are); false when nothing is
    // left to pack.
    QCoro::Task<bool> addShippingToOrder(OrderModel order);
    // What is not packed yet delivered at once, the stock moved and the order blocked; false when
    // nothing was left.
    QCoro::Task<bool> handOverWithoutDelivery(OrderModel order);

  signals:
    void changed();
    void elsewhereChanged();

  private:
    void publish(OrderState next);
    void setElsewhere(ElsewhereChange value);
    QCoro::Task<void> saveOrder();
    QCoro::Task<void> saveQuote();
    QCoro::Task<QList<DisplayLineRef>> displayLinesOf(QList<LineRef> lines);

    EditorServices _s;
    OrderState _state;
    OrderState _initialState;
    ElsewhereChange _elsewhere = ElsewhereChange::none;
    std::optional<QString> _openFingerprint;
    bool _saving = false;
    bool _quoteMode = false;
    const QObject* _editorPage = nullptr;
    std::optional<QString> _documentOrigin;
    std::optional<QuoteModel> _loadedQuote;
    bool _documentMissing = false;
};

// The summary card's rows and figures for a record: the total before tax, one row per tax in
// the order first met, and the stamp duty when due; the total floors at zero like the
// recalculation after a discount.
struct EditorSummary {
    QList<QVariantMap> rows;
    Decimal totalHT;
    Decimal total;
    Decimal totalTax;
    Decimal stampDuty;
};
EditorSummary summaryOf(const OrderState& state);

}  // namespace kordavel
