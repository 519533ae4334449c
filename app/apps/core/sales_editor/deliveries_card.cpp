/*
 * Shows the deliveries of an order with the buttons for packing it, handing it over without a
 * delivery and making a credit note. sync() builds a key from the provider's state and calls
 * rebuild() when it differs from the last one. rebuild() clears the card and, if there are
 * deliveries, reads in the background which of them have returns before adding the rows and
 * buttons. A generation counter discards the answer to an earlier rebuild. The three actions share
 * one busy flag: each sets it, starts a coroutine, and clears it and syncs again when the
 * coroutine ends.
 */
#include "apps/core/sales_editor/deliveries_card.h"

#include "apps/core/sales_editor/order_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/errors/error_text.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/ticket/ticket_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace kordavel {

// Decides what a credit note would be made against; in the result either the invoice id or the
// ticket id is set. The invoice goes first, but a draft, canceled or unsaved one is passed over,
// so an order with a draft invoice and a live ticket yields the ticket. Nothing means that no
// credit note is offered.
std::optional<CreditTarget> creditTargetOf(const OrderState& state) {
    if (const std::optional<InvoiceModel>& invoice = state.invoice();
        invoice && invoice->id() && invoice->invoiceStatus() != InvoiceStatus::draft &&
        invoice->invoiceStatus() != InvoiceStatus::canceled)
        return CreditTarget{invoice->paymentMode(), invoice->id(), std::nullopt};
    if (const std::optional<TicketModel>& ticket = state.ticket();
        ticket && ticket->id() && ticket->ticketStatus() != TicketStatus::canceled)
        return CreditTarget{ticket->paymentMode(), std::nullopt, ticket->id()};
    return std::nullopt;
}

namespace {

struct DeliveryRow {
    qint64 id = 0;
    qint64 orderId = 0;
    QString reference;
    DeliveryStatus state = DeliveryStatus::draft;
    bool returned = false;
};

// Every delivery asked at once whether it has a returned line; the rows when all answered.
QCoro::Task<QList<DeliveryRow>> rowsOf(DeliveryService& deliveries, QList<DeliveryModel> list) {
    // The calls are started in one loop and awaited in a second, so the waits overlap. Awaiting in
    // list order keeps the rows in the order of the deliveries, whichever answer comes first.
    std::vector<QCoro::Task<bool>> asked;
    asked.reserve(list.size());
    for (const DeliveryModel& d : list)
        asked.push_back(deliveries.deliveryHasReturnedLine(d.deliveryId().value_or(0)));
    QList<DeliveryRow> rows;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A failed read is thrown from here and ends the whole task, so the caller gets either all
        // rows or an error. The list was taken by value, so its entries stay valid across this
        // await.
        const bool returned = co_await std::move(asked[size_t(i)]);
        const DeliveryModel& d = list[i];
        rows.append(DeliveryRow{d.deliveryId().value_or(0), d.orderId(), d.deliveryRef(), d.state(),
                                returned});
    }
    co_return rows;
}

// An order without a status counts as not past its draft, and a canceled one is excluded as well.
bool pastDraft(const std::optional<OrderStatus>& status) {
    return status && *status != OrderStatus::draft && *status != OrderStatus::canceled;
}

}  // namespace

DetailCard::DetailCard(DetailCardServices services, DeviceSize size, QWidget* parent)
    : QFrame(parent), _s(std::move(services)) {
    setObjectName(QStringLiteral("detail-card"));
    setFrameShape(QFrame::StyledPanel);
    // Other sizes leave the width to the surrounding layout.
    if (size == DeviceSize::desktop) setFixedWidth(220);
    _body = new QVBoxLayout(this);
    _body->setSpacing(8);
    connect(&_s.editor, &OrderProvider::changed, this, &DetailCard::sync);
    sync();
}

void DetailCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Captions are not part of the key, so it is emptied to make sync() rebuild in the new
        // language.
        _shown.clear();
        sync();
    }
    QFrame::changeEvent(event);
}

void DetailCard::sync() {
    const OrderState& s = _s.editor.state();
    // Shown once the order left its draft (a new order shows its title), never for a quote.
    setVisible(s.orderState() != OrderStatus::draft && !s.isQuote());
    // Holds what decides between keeping and rebuilding the card. The busy flag is included so
    // that the buttons are redrawn disabled when an action starts and enabled when it ends.
    QStringList key{QString::number(s.id().value_or(0)),
                    s.orderState() ? enumName(*s.orderState()) : QString(),
                    enumName(s.type().value_or(OrderType::sell)), _busy ? "busy" : ""};
    for (const DeliveryModel& d : s.deliveries())
        key << QStringLiteral("%1:%2:%3")
                   .arg(d.deliveryId().value_or(0))
                   .arg(enumName(d.state()), d.deliveryRef());
    const std::optional<CreditTarget> target = creditTargetOf(s);
    // Invoice 40 gives "40/0", ticket 9 gives "0/9" and no target gives an empty entry, so moving
    // from one to another changes the key.
    key << (target ? QStringLiteral("%1/%2")
                         .arg(target->invoiceId.value_or(0))
                         .arg(target->ticketId.value_or(0))
                   : QString());
    const QString joined = key.join(QLatin1Char('|'));
    // The provider also signals changes that do not concern this card; stopping here spares a new
    // read of all the deliveries.
    if (joined == _shown) return;
    _shown = joined;
    rebuild();
}

void DetailCard::clearBody() {
    while (QLayoutItem* item = _body->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // An action's sync() can reach this from within the click of a button in this body, so
            // the widget is hidden now and deleted once control is back in the event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void DetailCard::rebuild() {
    clearBody();
    // Each rebuild takes a new number, and its background read carries that number along. If
    // rebuild 3 is still waiting when rebuild 4 starts, the answer for 3 no longer matches and is
    // dropped, so rows are not added twice.
    const int generation = ++_generation;
    auto* title = new PlainLabel(translate(QStringLiteral("doc.detail")), this);
    title->setObjectName(QStringLiteral("detail-title"));
    AppFonts::apply(title, 16, QFont::Bold);
    _body->addWidget(title);
    // A copy, since the buttons may be built after the read has finished, when the provider's
    // state can be a different one.
    const OrderState s = _s.editor.state();
    // An unsaved order has neither deliveries nor actions, so the card stops at its title.
    if (!s.id()) return;
    const bool purchase = s.type() == OrderType::buy;
    // Used by both paths below: at once when there are no deliveries, or after the rows have been
    // read. The second runs when this method has long returned, hence the captures by value.
    const auto buttons = [this, purchase, s](bool hasDeliveries) {
        if (pastDraft(s.orderState())) {
            const QString add = hasDeliveries ? QStringLiteral("doc.add_package")
                                              : QStringLiteral("doc.add_shipping");
            auto* addButton = new QPushButton(translate(add), this);
            addButton->setObjectName(hasDeliveries ? QStringLiteral("detail-add-package")
                                                   : QStringLiteral("detail-add-shipping"));
            addButton->setAccessibleName(addButton->text());
            addButton->setEnabled(!_busy);
            connect(addButton, &QPushButton::clicked, this, &DetailCard::addPackage);
            _body->addWidget(addButton);
            auto* handOverButton = new QPushButton(
                translate(purchase ? QStringLiteral("doc.receive_without_delivery")
                                   : QStringLiteral("doc.hand_over_without_delivery")),
                this);
            handOverButton->setObjectName(QStringLiteral("detail-hand-over"));
            handOverButton->setAccessibleName(handOverButton->text());
            handOverButton->setEnabled(!_busy);
            connect(handOverButton, &QPushButton::clicked, this, &DetailCard::handOver);
            _body->addWidget(handOverButton);
        }
        // Does not depend on pastDraft(): a valid target and a configured opener are enough to
        // show this button.
        if (creditTargetOf(s) && _s.creditNote) {
            auto* credit = new QPushButton(translate(QStringLiteral("credit.action")), this);
            credit->setObjectName(QStringLiteral("detail-credit"));
            credit->setAccessibleName(credit->text());
            credit->setEnabled(!_busy);
            connect(credit, &QPushButton::clicked, this, &DetailCard::creditNote);
            _body->addWidget(credit);
        }
    };
    if (s.deliveries().isEmpty()) {
        // An earlier rebuild may have set this and then had its answer dropped by the generation
        // check, which returns before clearing it, so it is reset here.
        _loading = false;
        buttons(false);
        return;
    }
    _loading = true;
    auto* waiting = new BusyIndicator(20, {}, this);
    waiting->setObjectName(QStringLiteral("detail-loading"));
    _body->addWidget(waiting, 0, Qt::AlignHCenter);
    startDetached(
        this, rowsOf(_s.deliveries, s.deliveries()), QStringLiteral("Reading the deliveries"),
        [this, generation, waiting, buttons](Outcome<QList<DeliveryRow>> outcome) {
            // This has to come before waiting is touched: a later rebuild has already cleared the
            // body, and the indicator may be deleted by now.
            if (generation != _generation) return;
            _loading = false;
            waiting->hide();
            waiting->deleteLater();
            // On failure the error takes the place of the rows, and the return also leaves out the
            // buttons.
            if (!outcome.ok()) {
                auto* error = new PlainLabel(translate(QStringLiteral("common.error"),
                                                       {{"error", errorText(outcome.failure())}}),
                                             this);
                error->setObjectName(QStringLiteral("detail-error"));
                error->setWordWrap(true);
                _body->addWidget(error);
                return;
            }
            for (const DeliveryRow& row : outcome.value()) {
                auto* line = new QWidget(this);
                auto* across = new QHBoxLayout(line);
                across->setContentsMargins(0, 0, 0, 0);
                across->setSpacing(12);
                auto* link = new QPushButton(row.reference, line);
                link->setObjectName(QStringLiteral("delivery-link-%1").arg(row.id));
                link->setAccessibleName(row.reference);
                link->setProperty("variant", "text");
                link->setCursor(Qt::PointingHandCursor);
                // Copied out because row refers into the outcome, which does not outlive this
                // callback, while the link can be clicked much later.
                const qint64 order = row.orderId;
                const qint64 delivery = row.id;
                connect(link, &QPushButton::clicked, this, [this, order, delivery] {
                    if (_s.goNamed)
                        _s.goNamed(QStringLiteral("delivery_edit"),
                                   {{QStringLiteral("orderId"), QString::number(order)},
                                    {QStringLiteral("deliveryId"), QString::number(delivery)}});
                });
                const QString status = label(row.state);
                auto* state = new PlainLabel(
                    row.returned ? translate(QStringLiteral("doc.with_return"), {{"state", status}})
                                 : status,
                    line);
                state->setObjectName(QStringLiteral("delivery-status-%1").arg(row.id));
                state->setWordWrap(true);
                across->addWidget(link);
                across->addWidget(state, 1);
                _body->addWidget(line);
            }
            // Added after the rows so that the buttons stand below them.
            buttons(true);
        });
}

namespace {

// The order read again before each action: one that is gone makes the button do nothing.
QCoro::Task<std::optional<bool>> withOrder(OrderProvider* editor, bool handOver) {
    QPointer<OrderProvider> holder(editor);
    const std::optional<qint64> id = holder->state().id();
    if (!id) co_return std::nullopt;
    const std::optional<OrderModel> order = co_await holder->getOrder(*id);
    if (!order || !holder) co_return std::nullopt;
    if (handOver) co_return co_await holder->handOverWithoutDelivery(*order);
    co_return co_await holder->addShippingToOrder(*order);
}

}  // namespace

void DetailCard::addPackage() {
    if (_busy) return;
    // Set before the work starts, and sync() redraws the buttons disabled, so a second click
    // cannot begin another action in the meantime.
    _busy = true;
    sync();
    startDetached(
        this, withOrder(&_s.editor, false), QStringLiteral("Packing the order"),
        [this](Outcome<std::optional<bool>> outcome) {
            // Cleared before the outcome is looked at, so the buttons come back after a failure
            // too.
            _busy = false;
            sync();
            if (!outcome.ok()) {
                UIHelper::showErrorSnackBar(errorText(outcome.failure()));
                return;
            }
            // An empty optional does not equal false, so this warns only when the provider
            // answered false; an order that is gone stays silent.
            if (outcome.value() == false)
                UIHelper::showWarningSnackBar(translate(QStringLiteral("doc.all_packed")));
        });
}

void DetailCard::handOver() {
    if (_busy) return;
    _busy = true;
    sync();
    // Read before the work starts, so the closing message fits the order that was clicked even if
    // the editor has changed since.
    const bool purchase = _s.editor.state().type() == OrderType::buy;
    startDetached(this, withOrder(&_s.editor, true), QStringLiteral("Handing the order over"),
                  [this, purchase](Outcome<std::optional<bool>> outcome) {
                      _busy = false;
                      sync();
                      if (!outcome.ok()) {
                          UIHelper::showErrorSnackBar(errorText(outcome.failure()));
                          return;
                      }
                      // This tests whether there is an answer at all; the dereference below reads
                      // the answer itself. No answer shows nothing, true shows received or handed
                      // over, and false shows that all was packed already.
                      if (!outcome.value()) return;
                      UIHelper::showSuccessSnackBar(translate(
                          *outcome.value() ? (purchase ? QStringLiteral("doc.received_ok")
                                                       : QStringLiteral("doc.handed_over_ok"))
                                           : QStringLiteral("doc.all_packed")));
                  });
}

namespace {

// After a credit note: the open order compared with the stored one, then its invoice and ticket
// read again (one that cannot be read keeps the value shown).
QCoro::Task<void> afterCreditNote(OrderProvider* editor, InvoiceService& invoices,
                                  TicketService& tickets, qint64 orderId) {
    QPointer<OrderProvider> holder(editor);
    // The provider is checked after this and each following await, because the editor can be
    // closed while a read is under way.
    co_await holder->refreshOpenOrder();
    if (!holder) co_return;
    const std::optional<InvoiceModel> invoice = co_await invoices.getInvoiceByOrderId(orderId);
    if (!holder) co_return;
    if (invoice) holder->setInvoice(invoice);
    const std::optional<TicketModel> ticket = co_await tickets.getTicketByOrderId(orderId);
    if (holder && ticket) holder->setTicket(ticket);
}

QCoro::Task<void> creditFlow(CreditNoteOpener open, QWidget* context, CreditTarget target,
                             OrderProvider* editor, InvoiceService& invoices,
                             TicketService& tickets) {
    QPointer<OrderProvider> holder(editor);
    const bool made = co_await open(context, target);
    // No note made ends the flow without an error and without reading anything again. The id is
    // taken from the editor at this point, not from before the dialog, so the refresh concerns the
    // order open now.
    if (!made || !holder || !holder->state().id()) co_return;
    co_await afterCreditNote(holder, invoices, tickets, *holder->state().id());
}

}  // namespace

void DetailCard::creditNote() {
    // Worked out again at the press rather than taken from the button, since the invoice or ticket
    // may have changed after it was drawn.
    const std::optional<CreditTarget> target = creditTargetOf(_s.editor.state());
    if (!target || !_s.creditNote || _busy) return;
    _busy = true;
    sync();
    // The opener and the target go in as copies and stay valid while the coroutine is suspended;
    // the services go in as references and must outlive it.
    startDetached(this,
                  creditFlow(_s.creditNote, this, *target, &_s.editor, _s.invoices, _s.tickets),
                  QStringLiteral("Making a credit note"), [this](const Outcome<void>& outcome) {
                      _busy = false;
                      sync();
                      if (!outcome.ok()) UIHelper::showErrorSnackBar(errorText(outcome.failure()));
                  });
}

}  // namespace kordavel
