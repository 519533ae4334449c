#pragma once

#include "core/models/business/invoice_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/ticket_model.h"
#include "core/models/cash/cash_actor.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/partner/partner_model.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/queries/table_watch.h"
#include "core/services/management/cash/cash_catalog.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/checkout/ticket_checkout.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace kordavel {

struct ScreenServices;

// One line of the till's cart: the tile it came from, the variant sold and its quantity in the
// catalogue's unit (always above 0); its total as last priced, none until the line is priced
// again after a change.
struct TillCartLine {
    TillProduct product;
    ProductModel variant;
    Decimal quantity;
    std::optional<Decimal> total{};

    TicketCartLine cartLine() const { return TicketCartLine(variant, quantity); }
    UnitOfMesure unit() const;
};

enum class TillSaleKind { walkIn, invoice, delivery };

// The sale being composed at the till, replaced whole at every change.
struct TillSaleState {
    // None until a first list has arrived; a newer query keeps the older list until it answers.
    std::optional<QList<TillProduct>> products{};
    int productsVersion = 0;
    QString searchText{};
    QList<TillCartLine> cart{};
    std::optional<int> selected{};
    PaymentMode mode = PaymentMode::cash;
    Decimal subtotal{};
    QString paidText{};
    bool busy = false;
    std::optional<PartnerModel> customer{};
    std::optional<TicketModel> lastTicket{};
    std::optional<InvoiceModel> lastInvoice{};
    std::optional<QDateTime> printedAt{};
    bool stampDefault = true;
    bool applyStamp = true;
    std::optional<DeliveryIntegration> delivery{};
    bool deliver = false;
    // The drawer's figures from the session's movements (none read yet counts as none made).
    SessionTotals totals{};
};

// The state of the till's sale for one session and its cashier. The till page keeps it while the
// till is locked, so the same cashier finds the cart, the customer and the last sale on unlock;
// another session or cashier gets a holder of their own. Every change of the cart is drawn at
// once and priced after; a pricing or a search overtaken by a newer one is dropped. A
// confirmation works on a copy of the sale taken when it starts, and carries one request key
// from its first attempt until a sale is stored, so a retry after any failure finds the stored
// sale or stores one.
class TillSaleHolder : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kSearchPause{300};

    TillSaleHolder(ScreenServices& services, CashRegister cashRegister, CashSession session,
                   CashActor actor, QObject* parent = nullptr);
    ~TillSaleHolder() override;

    const TillSaleState& state() const { return _state; }
    const CashRegister& cashRegister() const { return _register; }
    const CashSession& session() const { return _session; }
    const CashActor& actor() const { return _actor; }
    void setActor(CashActor actor) { _actor = std::move(actor); }
    QString currency() const;

    // Derived figures of the sale.
    TillSaleKind kind() const;
    Decimal stamp() const;
    Decimal due() const;
    // None when the total is beyond what the till counts.
    std::optional<qint64> dueMinor() const;
    // Received minus the total to pay; none without a readable amount or a total.
    std::optional<qint64> change() const;
    bool canPrint() const;
    bool stampShown() const;

    void setSearchText(const QString& text);
    // Appends the variant, or adds the quantity to its line; the line is selected.
    void add(const TillProduct& product, const ProductModel& variant, const Decimal& quantity);
    void changeQuantity(int index, int delta);
    void setQuantity(int index, const Decimal& quantity);
    void remove(int index);
    void select(int index);
    // The line holding that variant, or -1.
    int indexOfVariant(std::optional<qint64> variantId) const;

    void setMode(PaymentMode mode);
    void setPaidText(const QString& text);
    void setApplyStamp(bool apply);
    void setCustomer(std::optional<PartnerModel> customer);
    void setDeliver(bool deliver);
    void setBusy(bool busy);
    // After a sale: the cart, the payment and the customer start again; the search, the
    // product list and the last sale stay.
    void clear();
    void setLastInvoice(InvoiceModel invoice);

    // The walk-in and invoice roads: the register's check, the documents and the drawer's
    // movement in one step; the outcome in a snack bar.
    QCoro::Task<void> confirm();
    // Prints the last sale through the print dialog.
    QCoro::Task<void> print(QWidget* parent);

    // How many pricings and searches were answered and how many dropped as overtaken (tests
    // and the benchmark read them).
    int pricedAnswers() const { return _pricedAnswers; }
    int droppedPricings() const { return _droppedPricings; }
    int searchesRun() const { return _searchesRun; }

  signals:
    void changed();

  private:
    void start();
    void replace(TillSaleState next);
    void reprice();
    void runSearch(const QString& text, int generation);

    ScreenServices& _services;
    CashRegister _register;
    CashSession _session;
    CashActor _actor;
    // Shared with the searches in flight, which may end after the holder.
    std::shared_ptr<CashCatalog> _catalog;
    TillSaleState _state;
    TableSubscription _movements;
    QString _requestKey;
    int _pricing = 0;
    int _search = 0;
    int _pricedAnswers = 0;
    int _droppedPricings = 0;
    int _searchesRun = 0;
};

// The quantity as the till writes it: rounded to 3 places, then the unit's label for a unit
// other than the piece.
QString tillQuantityText(const Decimal& quantity, UnitOfMesure unit);
// " / <unit>" for a unit other than the piece, else nothing.
QString tillPerUnit(UnitOfMesure unit);
// The decimal in minor units, none beyond what 64 bits hold.
std::optional<qint64> tillMinor(const Decimal& amount);

}  // namespace kordavel
