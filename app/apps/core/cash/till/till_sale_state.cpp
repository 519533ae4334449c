/*
 * Keeps the state of one cashier's sale at the till and carries it from product search through
 * cart, pricing and payment to the stored ticket or invoice and its printout. A change copies the
 * state, edits the copy and passes it to replace(), which stores it and emits changed() for the
 * views. Cart edits then call reprice(), whose answer arrives later and fills in the line totals
 * and the subtotal. Searches and pricings carry a generation number, so an answer that has been
 * overtaken is dropped. confirm() stores the sale under a request key and then calls clear(),
 * which leaves the last document in place for print().
 */
#include "apps/core/cash/till/till_sale_state.h"

#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/cash/money.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_ticket_link.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/ticket/ticket_service.h"
#include "core/services/management/till/till_sale.h"
#include "core/services/pdf/invoice_pdf_builder.h"
#include "core/services/pdf/layout/pdf_layout.h"
#include "core/services/pdf/ticket_pdf_builder.h"

#include <QPointer>
#include <QPrinter>
#include <QUuid>

namespace kordavel {

// A product whose catalogue entry names no unit is sold by the piece.
UnitOfMesure TillCartLine::unit() const {
    return product.catalogue().unitOfMesure().value_or(UnitOfMesure::unit);
}

// Goods sold by the piece show the bare figure; other units add their label after a space.
QString tillQuantityText(const Decimal& quantity, UnitOfMesure unit) {
    const QString figure = formatQuantity(quantity);
    if (unit == UnitOfMesure::unit) return figure;
    return figure + u' ' + label(unit);
}

QString tillPerUnit(UnitOfMesure unit) {
    if (unit == UnitOfMesure::unit) return {};
    return QStringLiteral(" / ") + label(unit);
}

// Turns the exception for an amount that cannot be expressed in minor units into an empty result,
// so the callers can test for it instead of catching.
std::optional<qint64> tillMinor(const Decimal& amount) {
    try {
        return CashTicketLink::toMinor(amount);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TillSaleHolder::TillSaleHolder(ScreenServices& services, CashRegister cashRegister,
                               CashSession session, CashActor actor, QObject* parent)
    : QObject(parent),
      _services(services),
      _register(std::move(cashRegister)),
      _session(std::move(session)),
      _actor(std::move(actor)),
      _catalog(std::make_shared<CashCatalog>(services.database, services.products, services.files,
                                             services.cash.services().store())) {
    // Totals over an empty movement list give the session's starting figures, so the views have
    // something to show until the movement watch in start() delivers. If even those cannot be
    // computed, default totals stand in, since an exception here would stop the holder from being
    // built.
    try {
        _state.totals = CashRegisterService::totalsOf(_session, {});
    } catch (const std::exception&) {
        _state.totals = SessionTotals{};
    }
    start();
}

TillSaleHolder::~TillSaleHolder() {
    // The listener captures this, so the watch must end before the holder goes away.
    _movements.cancel();
}

QString TillSaleHolder::currency() const {
    return _services.cash.currency();
}

// Starts three independent reads: the cash settings, the first product list and the watch on the
// session's movements. They may answer in any order, so each answer edits a fresh copy of the
// current state and keeps what the others have already written.
void TillSaleHolder::start() {
    // The settings are read once: a change takes effect with the next sale view.
    CashStationService& station = _services.cash.services().station();
    // Taken as pointers so that the nested delivery read below can run without reaching through
    // the holder.
    DatabaseService* database = &_services.database;
    Clock* clock = &_services.seams.clock;
    startDetached(this, station.settings(), QStringLiteral("Reading the till's cash settings"),
                  [this, database, clock](Outcome<CashSettingsData> outcome) {
                      if (!outcome.ok()) return;
                      const CashSettingsData settings = std::move(outcome).value();
                      TillSaleState next = _state;
                      // stampDefault remembers the setting and applyStamp is the choice for the
                      // current sale; clear() sets the second back from the first.
                      next.stampDefault = settings.saleStampDuty;
                      next.applyStamp = settings.saleStampDuty;
                      replace(std::move(next));
                      // The platform's access is read only when the settings allow delivery.
                      // Without a usable integration, delivery stays empty, setDeliver() does
                      // nothing and kind() cannot become delivery.
                      if (!settings.saleDelivery) return;
                      startDetached(
                          this,
                          [database, clock]() -> QCoro::Task<std::optional<DeliveryIntegration>> {
                              DeliveryIntegrationStore store(*database, *clock);
                              co_return co_await store.get();
                          },
                          QStringLiteral("Reading the delivery platform's access"),
                          [this](Outcome<std::optional<DeliveryIntegration>> found) {
                              if (!found.ok()) return;
                              std::optional<DeliveryIntegration> integration =
                                  std::move(found).value();
                              if (!integration || !integration->usable()) return;
                              TillSaleState next = _state;
                              next.delivery = std::move(integration);
                              replace(std::move(next));
                          });
                  });
    // An empty text loads the featured products, so the product area is filled before anything is
    // typed.
    runSearch(QString(), ++_search);
    _movements = _services.cash.services()
                     .registers()
                     .watchSessionMovements(_session.uuid)
                     .listen([this](const QList<CashMovement>& movements) {
                         TillSaleState next = _state;
                         try {
                             next.totals = CashRegisterService::totalsOf(_session, movements);
                         } catch (const std::exception&) {
                             return;  // a sum beyond the till's bound keeps the last figures
                         }
                         replace(std::move(next));
                     });
}

// The way state changes once the holder is built. The new state is in place before changed() is
// emitted, so a slot that reads the holder sees the new values. Copies of _state taken before this
// call are out of date after it.
void TillSaleHolder::replace(TillSaleState next) {
    _state = std::move(next);
    emit changed();
}

// ---- derived figures ----

TillSaleKind TillSaleHolder::kind() const {
    // Delivery wins over a chosen customer: with both set, the sale is a delivery and confirm()
    // will not store it. The integration is tested as well as the flag.
    if (_state.deliver && _state.delivery) return TillSaleKind::delivery;
    if (_state.customer) return TillSaleKind::invoice;
    return TillSaleKind::walkIn;
}

Decimal TillSaleHolder::stamp() const {
    if (!_state.applyStamp) return Decimal();
    // Worked out anew on each call from the subtotal, payment mode and current time, so switching
    // the mode changes the amount due without a repricing.
    return StampDuty::forMode(_state.subtotal, _state.mode, _services.seams.clock.now());
}

Decimal TillSaleHolder::due() const {
    return _state.subtotal + stamp();
}

std::optional<qint64> TillSaleHolder::dueMinor() const {
    const std::optional<qint64> minor = tillMinor(due());
    // Empty when the amount does not convert or lies outside what Money accepts. confirm() reports
    // both cases as an amount that is too large.
    if (!minor || !Money::isAmount(*minor)) return std::nullopt;
    return minor;
}

// Empty until a paid amount can be read and the total is valid. The result is negative while the
// customer has given too little: 1500 paid on 2000 due gives -500.
std::optional<qint64> TillSaleHolder::change() const {
    const std::optional<qint64> paid = Money::parse(_state.paidText);
    const std::optional<qint64> total = dueMinor();
    if (!paid || !total) return std::nullopt;
    return Money::subtract(*paid, *total);  // both within the till's bound: no overflow
}

bool TillSaleHolder::canPrint() const {
    return _state.lastTicket.has_value() || _state.lastInvoice.has_value();
}

// The stamp choice is offered only for cash, when the settings charge it by default and the duty
// is in force now. Turning it off for one sale does not hide it, since stampDefault is tested and
// not applyStamp.
bool TillSaleHolder::stampShown() const {
    return _state.mode == PaymentMode::cash && _state.stampDefault &&
           StampDuty::enabledAt(_services.seams.clock.now());
}

// ---- products ----

void TillSaleHolder::setSearchText(const QString& text) {
    if (text == _state.searchText) return;
    TillSaleState next = _state;
    next.searchText = text;
    replace(std::move(next));
    // Raising the generation now, before the pause, outdates both a waiting timer and a query
    // already running. Typing "ca" and then "caf" within the pause gives generations n and n + 1;
    // the first timer finds n + 1 and runs nothing, so only "caf" is searched.
    const int generation = ++_search;
    UIHelper::timer().after(kSearchPause, this, [this, generation, text] {
        if (generation == _search) runSearch(text, generation);
    });
}

void TillSaleHolder::runSearch(const QString& text, int generation) {
    ++_searchesRun;
    const QString trimmed = text.trimmed();
    // The query holds its own reference to the catalogue, so the catalogue stays alive until the
    // query ends even if the holder does not.
    std::shared_ptr<CashCatalog> catalog = _catalog;
    startDetached(
        this,
        [catalog, trimmed]() -> QCoro::Task<QList<TillProduct>> {
            if (trimmed.isEmpty()) co_return co_await catalog->featured();
            co_return co_await catalog->search(trimmed);
        },
        QStringLiteral("Searching the till's products"),
        [this, generation](Outcome<QList<TillProduct>> outcome) {
            // A slower answer to an earlier text must not overwrite the products of the current
            // one.
            if (generation != _search) return;
            TillSaleState next = _state;
            // A failed query leaves the area waiting for the next one.
            if (outcome.ok())
                next.products = std::move(outcome).value();
            else
                next.products.reset();
            // Raised for failed queries too, so a view comparing versions also notices that the
            // list was withdrawn.
            ++next.productsVersion;
            replace(std::move(next));
        });
}

// ---- cart ----

int TillSaleHolder::indexOfVariant(std::optional<qint64> variantId) const {
    // Matches on the variant and not the product, so two variants of one product stay separate
    // lines.
    for (int i = 0; i < _state.cart.size(); ++i)
        if (_state.cart.at(i).variant.id() == variantId) return i;
    return -1;
}

void TillSaleHolder::add(const TillProduct& product, const ProductModel& variant,
                         const Decimal& quantity) {
    // Zero and negative quantities are ignored; lowering a line goes through changeQuantity().
    if (quantity.sign() <= 0) return;
    TillSaleState next = _state;
    const int found = indexOfVariant(variant.id());
    // A variant already in the cart grows its line instead of adding another: 2 in the cart plus 3
    // added gives one line of 5. The touched line becomes the selected one.
    if (found >= 0) {
        TillCartLine& line = next.cart[found];
        line.quantity = line.quantity + quantity;
        // The old total belongs to the old quantity, so the line shows none until the new pricing
        // arrives.
        line.total.reset();
        next.selected = found;
    } else {
        next.cart.append(
            TillCartLine{.product = product, .variant = variant, .quantity = quantity});
        next.selected = int(next.cart.size()) - 1;
    }
    replace(std::move(next));
    reprice();
}

void TillSaleHolder::changeQuantity(int index, int delta) {
    if (index < 0 || index >= _state.cart.size()) return;
    TillSaleState next = _state;
    const Decimal quantity = next.cart.at(index).quantity + Decimal(static_cast<long long>(delta));
    // Reaching zero or less removes the line: 1 with a delta of -1 goes, and so does 0.5. The
    // selection stays at the same position, or moves to the new last line. Removing index 2 of
    // three lines leaves two, and min(2, 1) selects index 1.
    if (quantity.sign() <= 0) {
        next.cart.removeAt(index);
        if (next.cart.isEmpty())
            next.selected.reset();
        else
            next.selected = std::min(index, int(next.cart.size()) - 1);
    } else {
        next.cart[index].quantity = quantity;
        next.cart[index].total.reset();
    }
    replace(std::move(next));
    reprice();
}

// Sets an exact quantity. Unlike changeQuantity(), a zero or negative value is refused and the
// line stays as it was.
void TillSaleHolder::setQuantity(int index, const Decimal& quantity) {
    if (index < 0 || index >= _state.cart.size() || quantity.sign() <= 0) return;
    TillSaleState next = _state;
    next.cart[index].quantity = quantity;
    next.cart[index].total.reset();
    replace(std::move(next));
    reprice();
}

void TillSaleHolder::remove(int index) {
    if (index < 0 || index >= _state.cart.size()) return;
    TillSaleState next = _state;
    next.cart.removeAt(index);
    if (next.cart.isEmpty())
        next.selected.reset();
    else
        next.selected = 0;
    replace(std::move(next));
    reprice();
}

void TillSaleHolder::select(int index) {
    // Selecting the line that is already selected returns early, which spares the views a needless
    // changed().
    if (index < 0 || index >= _state.cart.size() || _state.selected == index) return;
    TillSaleState next = _state;
    next.selected = index;
    replace(std::move(next));
}

void TillSaleHolder::reprice() {
    // Raised even when the cart turns out empty, so a pricing still under way for the earlier
    // contents cannot put its subtotal back.
    const int generation = ++_pricing;
    QList<TicketCartLine> lines;
    lines.reserve(_state.cart.size());
    for (const TillCartLine& line : _state.cart) lines.append(line.cartLine());
    // An empty cart needs no pricing request; its subtotal is zero at once.
    if (lines.isEmpty()) {
        TillSaleState next = _state;
        next.subtotal = Decimal();
        replace(std::move(next));
        return;
    }
    startDetached(this, _services.tillSale.checkout().price(std::move(lines)),
                  QStringLiteral("Pricing the till's cart"),
                  [this, generation](Outcome<PricedCart> outcome) {
                      // An answer for a cart that changed since belongs to no cart shown.
                      if (generation != _pricing) {
                          ++_droppedPricings;
                          return;
                      }
                      if (!outcome.ok()) return;  // the last totals stay
                      const PricedCart priced = std::move(outcome).value();
                      // Totals are matched to cart lines by position, so the counts must agree
                      // before priced.lines is indexed below.
                      if (priced.lines.size() != _state.cart.size()) return;
                      ++_pricedAnswers;
                      TillSaleState next = _state;
                      for (int i = 0; i < next.cart.size(); ++i)
                          next.cart[i].total = priced.lines.at(i).totalAmount();
                      next.subtotal = priced.total;
                      replace(std::move(next));
                  });
}

// ---- payment ----

void TillSaleHolder::setMode(PaymentMode mode) {
    if (mode == _state.mode) return;
    TillSaleState next = _state;
    next.mode = mode;
    replace(std::move(next));
}

void TillSaleHolder::setPaidText(const QString& text) {
    if (text == _state.paidText) return;
    TillSaleState next = _state;
    next.paidText = text;
    replace(std::move(next));
}

void TillSaleHolder::setApplyStamp(bool apply) {
    // The choice is frozen while a sale is being stored, as are the customer and the delivery
    // switch.
    if (_state.busy || apply == _state.applyStamp) return;
    TillSaleState next = _state;
    next.applyStamp = apply;
    replace(std::move(next));
}

// An empty value takes the customer off, which turns the sale back into a walk-in ticket.
void TillSaleHolder::setCustomer(std::optional<PartnerModel> customer) {
    if (_state.busy) return;
    TillSaleState next = _state;
    next.customer = std::move(customer);
    replace(std::move(next));
}

void TillSaleHolder::setDeliver(bool deliver) {
    if (_state.busy || !_state.delivery || deliver == _state.deliver) return;
    TillSaleState next = _state;
    next.deliver = deliver;
    // Turning delivery on switches the payment to cash. Turning it off again leaves the mode at
    // cash and does not bring back the earlier one.
    if (deliver) next.mode = PaymentMode::cash;
    replace(std::move(next));
}

void TillSaleHolder::setBusy(bool busy) {
    if (busy == _state.busy) return;
    TillSaleState next = _state;
    next.busy = busy;
    replace(std::move(next));
}

// Prepares the next sale. The product list, search text, session totals, delivery access and last
// printed document stay as they are.
void TillSaleHolder::clear() {
    // A pricing still running belongs to the cart being emptied; without this its answer could be
    // taken for a later cart.
    ++_pricing;
    // The next sale must get a key of its own, or it would be taken for a retry of the one just
    // stored.
    _requestKey.clear();
    TillSaleState next = _state;
    next.cart.clear();
    next.selected.reset();
    next.subtotal = Decimal();
    next.paidText.clear();
    next.mode = PaymentMode::cash;
    next.applyStamp = next.stampDefault;
    next.customer.reset();
    next.deliver = false;
    replace(std::move(next));
}

// Takes over an invoice made outside confirm(). The last ticket is dropped because print() prefers
// a ticket when both are set.
void TillSaleHolder::setLastInvoice(InvoiceModel invoice) {
    TillSaleState next = _state;
    next.lastInvoice = std::move(invoice);
    next.lastTicket.reset();
    replace(std::move(next));
}

QCoro::Task<void> TillSaleHolder::confirm() {
    // Returns without a message while a sale is being stored, for an empty cart and for a
    // delivery, which this path does not store.
    if (_state.busy || _state.cart.isEmpty() || kind() == TillSaleKind::delivery) co_return;
    const std::optional<qint64> paid = Money::parse(_state.paidText);
    const std::optional<qint64> total = dueMinor();
    if (!total) {
        UIHelper::showErrorSnackBar(translate(QStringLiteral("cash.err.amount_too_large")));
        co_return;
    }
    // Only cash is checked, and only when an amount was entered: an empty field counts as paid
    // exactly. With 2000 due, 1500 is refused and 2000 passes.
    if (_state.mode == PaymentMode::cash && paid && *paid < *total) {
        UIHelper::showErrorSnackBar(translate(QStringLiteral("cash.pos.paid_too_low")));
        co_return;
    }
    // One key for this sale until it is stored: a retry finds what an earlier attempt stored.
    if (_requestKey.isEmpty()) _requestKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setBusy(true);

    // The holder can be destroyed while the sale is being stored. What the sale needs is copied
    // into locals first, so storing it does not depend on the holder.
    QPointer<TillSaleHolder> self(this);
    TillSale& till = _services.tillSale;
    const CashActor actor = _actor;
    const QString registerUuid = _register.uuid;
    const QString key = _requestKey;
    const PaymentMode mode = _state.mode;
    const bool stampDuty = _state.applyStamp;
    const std::optional<PartnerModel> customer = _state.customer;
    const QString symbol = currency();
    QList<TicketCartLine> lines;
    for (const TillCartLine& line : _state.cart) lines.append(line.cartLine());

    std::optional<TicketModel> ticket;
    std::optional<InvoiceModel> invoice;
    qint64 charged = 0;
    // The captured references point into this coroutine's frame, which stays alive while runCash
    // is awaited. Exactly one of ticket and invoice is filled when the sale succeeds, depending on
    // whether a customer was chosen.
    const std::function<QCoro::Task<void>()> sell = [&]() -> QCoro::Task<void> {
        if (customer) {
            const TillInvoiceSale sale = co_await till.sellToCustomer(
                actor, registerUuid, lines, customer->id().value_or(0), mode, stampDuty, key);
            invoice = sale.invoice;
            charged = sale.movement.amount;
        } else {
            const TillTicketSale sale =
                co_await till.sellTicket(actor, registerUuid, lines, mode, stampDuty, key);
            ticket = sale.ticket;
            charged = sale.movement.amount;
        }
    };
    const bool done = co_await runCash(sell);
    if (!self) co_return;
    if (!done) {
        // The cart, payment and request key stay as they were, so the cashier can press confirm
        // again.
        setBusy(false);
        co_return;
    }
    // Both documents are assigned, so the one from the previous sale is cleared. Only the newest
    // sale can be printed.
    TillSaleState next = _state;
    next.lastTicket = ticket;
    next.lastInvoice = invoice;
    next.busy = false;
    replace(std::move(next));
    // The amount charged is the stored sale's; a card or cheque sale charges no stamp duty.
    qint64 change = paid ? Money::subtract(*paid, charged) : 0;
    // Holds the announced change at zero or more. 5000 paid on 4200 charged announces 800; with
    // nothing entered it is 0.
    if (change < 0) change = 0;
    const QString reference = ticket ? ticket->ticketRef() : invoice->invoiceRef();
    UIHelper::showSuccessSnackBar(
        translate(QStringLiteral("cash.pos.done"),
                  {{QStringLiteral("ref"), reference},
                   {QStringLiteral("change"), Money::format(change, false, symbol)}}));
    // Comes last because it empties the cart and the paid text. The message above works from local
    // copies, and lastTicket or lastInvoice survives for printing.
    clear();
}

// Prints the last ticket, or the last invoice when there is no ticket. The document to print is
// copied before the first wait, so a sale confirmed meanwhile does not change what comes out.
QCoro::Task<void> TillSaleHolder::print(QWidget* parent) {
    if (!canPrint()) co_return;
    QPointer<TillSaleHolder> self(this);
    // The parent widget may be closed while the document is being built; the guarded pointer is
    // then null instead of dangling.
    QPointer<QWidget> where(parent);
    ScreenServices& s = _services;
    const std::optional<TicketModel> ticket = _state.lastTicket;
    const std::optional<InvoiceModel> invoice = _state.lastInvoice;
    bool printed = false;
    const std::function<QCoro::Task<void>()> printIt = [&]() -> QCoro::Task<void> {
        std::shared_ptr<pdf::PdfDocument> document;
        QString name;
        if (ticket) {
            std::optional<TicketModel> fresh;
            // The stored ticket is read again so the paper shows its present content. The copy in
            // hand is used when it has no id or the read finds nothing.
            if (ticket->id()) fresh = co_await s.tickets.getTicket(*ticket->id());
            const TicketModel kept = fresh.value_or(*ticket);
            TicketPdfBuilder builder(s.companies, s.database);
            pdf::PdfDocument built = co_await builder.build(kept);
            document = std::make_shared<pdf::PdfDocument>(std::move(built));
            name = TicketPdfBuilder::fileName(kept);
        } else {
            std::optional<InvoiceModel> fresh;
            if (invoice->id()) fresh = co_await s.invoices.getInvoice(*invoice->id());
            const InvoiceModel kept = fresh.value_or(*invoice);
            InvoicePdfBuilder builder(s.companies, s.database);
            pdf::PdfDocument built = co_await builder.build(kept);
            document = std::make_shared<pdf::PdfDocument>(std::move(built));
            name = InvoicePdfBuilder::pointOfSaleFileName(kept);
        }
        // The painter shares ownership of the document, so the pages exist for as long as any copy
        // of the painter does.
        const PrintDialog::Painter paint = [document](QPrinter& printer) {
            document->paint(printer);
        };
        printed = co_await s.seams.print.print(where, name, paint);
    };
    const bool done = co_await runCash(printIt);
    // The print time is recorded only when the print step reports that it printed; an error or a
    // cancelled dialog leaves the state untouched.
    if (!self || !done || !printed) co_return;
    TillSaleState next = _state;
    next.printedAt = s.seams.clock.now();
    replace(std::move(next));
}

}  // namespace kordavel
