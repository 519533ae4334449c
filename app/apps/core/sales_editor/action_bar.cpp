/*
 * Shows the column of buttons that fits the open quote or order and runs the action behind each.
 * sync() condenses the OrderProvider's state into a key and rebuilds the buttons when that key
 * differs from the last one. A press that starts work goes through run(), which sets the busy
 * flag, starts a coroutine and, when it ends, clears the flag and reports a failure. The
 * coroutines write their results back to the provider, whose changed signal leads to sync() again.
 * They hold the provider and the bar through QPointer, because either may be gone after an await.
 */
#include "apps/core/sales_editor/action_bar.h"

#include "apps/core/sales_editor/delivery_form.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/sales_editor/payment_dialog.h"
#include "core/components/basics/app_icons.h"
#include "core/components/errors/error_text.h"
#include "core/components/seams/print_dialog.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/management/ticket/ticket_service.h"
#include "core/services/pdf/layout/pdf_layout.h"
#include "core/services/pdf/pdf_common.h"
#include "core/services/pdf/sales_document_pdf.h"

#include <QEvent>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

// Building comes first, so a failed build ends the task before the print dialog is asked for. The
// bool that print() yields is dropped: a false does not count as a failure of the action.
QCoro::Task<void> printDocument(PrintDialog& dialog, QWidget* parent,
                                QCoro::Task<pdf::PdfDocument> build, QString name) {
    // No temporary in the awaited expressions: g++ 12 destroyed the painter's copy of the
    // document twice when it was built inside the co_await.
    pdf::PdfDocument built = co_await std::move(build);
    // The painter captures the shared pointer, so copies of the painter share one document, which
    // lives as long as the last of them.
    auto document = std::make_shared<pdf::PdfDocument>(std::move(built));
    PrintDialog::Painter paint = [document](QPrinter& printer) { document->paint(printer); };
    QCoro::Task<bool> printed = dialog.print(parent, name, std::move(paint));
    co_await std::move(printed);
}

}  // namespace

ActionManager::ActionManager(ActionBarServices services, std::optional<qint64> documentId,
                             QWidget* parent)
    : QWidget(parent), _s(std::move(services)), _documentId(documentId) {
    setObjectName(QStringLiteral("action-bar"));
    _column = new QVBoxLayout(this);
    _column->setSpacing(8);
    _column->setContentsMargins(0, 0, 0, 0);
    // Made once per bar and handed to each delivery dialog it opens, so the dialogs work on the
    // same object. The date starts as the day the bar was built.
    _deliveryTexts = std::make_shared<DeliveryFormTexts>();
    _deliveryTexts->date = _s.clock.now().toString(QStringLiteral("yyyy-MM-dd"));
    connect(&_s.editor, &OrderProvider::changed, this, &ActionManager::sync);
    sync();
    // sync() has already drawn the buttons from the state at hand; the reading waits for the event
    // loop, after the constructor has returned. With this as the timer's context, a bar destroyed
    // before then is not called.
    QTimer::singleShot(0, this, &ActionManager::start);
}

namespace {

// What the bar shows of a stored order besides the record: its status, its invoice and ticket
// (both name the invoice button), and its delivery for the delivery form.
QCoro::Task<void> readOrderDocuments(ActionBarServices s, qint64 id) {
    QPointer<OrderProvider> holder(&s.editor);
    const std::optional<OrderModel> order = co_await holder->getOrder(id);
    if (!holder) co_return;
    // An order that is not found clears the status. Its invoice and ticket are still read, but
    // editMode() at the end is skipped.
    holder->setOrderState(order ? std::optional<OrderStatus>(order->orderState()) : std::nullopt);
    const std::optional<InvoiceModel> invoice = co_await s.invoices.getInvoiceByOrder(id);
    if (!holder) co_return;
    holder->setInvoice(invoice);
    const std::optional<TicketModel> ticket = co_await s.tickets.getTicketByOrderId(id);
    if (!holder) co_return;
    holder->setTicket(ticket);
    if (order) co_await s.delivery.editMode(id);
}

}  // namespace

void ActionManager::start() {
    const std::optional<qint64> id = orderId();
    // A new document has no id to read by, and what is read here belongs to an order, so a quote
    // is skipped too.
    if (!id || _s.editor.quoteMode()) return;
    startDetached(this, readOrderDocuments(_s, *id),
                  QStringLiteral("Reading the order's documents"));
}

void ActionManager::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The key holds no translated text, so after a language change it would be equal and
        // sync() would keep the old captions. An empty key matches no built key and forces the
        // rebuild.
        _shown.clear();
        sync();
    }
    QWidget::changeEvent(event);
}

std::optional<qint64> ActionManager::orderId() const {
    // The id given at construction wins over the editor's. A bar built with 12 answers 12 even
    // before the editor has loaded; one built without an id answers nothing until the state has
    // one, for instance after a save.
    return _documentId ? _documentId : _s.editor.state().id();
}

// The button goes to the end of the column, so the order of calls in sync() is the order on
// screen. Callers pass only their own condition in enabled; busy and loading are applied here and
// disable a button whatever the caller asked for.
QPushButton* ActionManager::button(const QString& name, const QString& text, bool enabled,
                                   std::function<void()> press) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setEnabled(enabled && !_busy && !_loading);
    connect(b, &QPushButton::clicked, this, std::move(press));
    _column->addWidget(b);
    return b;
}

void ActionManager::sync() {
    const OrderState& s = _s.editor.state();
    const bool kept = s.hasKeptLine();
    // A state change rebuilds the bar only if it alters this key, so a new condition for a button
    // needs its value added here. A sell order 7 with a partner and a kept line, but no ticket or
    // invoice, gives 0, its status name, -, 1, 0, 1, an empty quote status, 0 and 0 between the
    // bars, then "s7". An unset type counts as "s".
    const QString key =
        QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
            .arg(s.isQuote())
            .arg(s.orderState() ? enumName(*s.orderState()) : QString())
            .arg(s.invoice() ? enumName(s.invoice()->invoiceStatus()) : QStringLiteral("-"))
            .arg(s.partnerID().has_value())
            .arg(s.ticket().has_value())
            .arg(kept)
            .arg(s.quoteStatus() ? enumName(*s.quoteStatus()) : QString())
            .arg(s.quoteOrderId().value_or(0))
            .arg(_busy) +
        (s.isLoading() ? QStringLiteral("l") : QString()) +
        (s.type() == OrderType::buy ? QStringLiteral("b") : QStringLiteral("s")) +
        QString::number(s.id().value_or(0));
    if (key == _shown) return;
    _shown = key;
    // Must be set before the first button() call below, which reads it. It cannot go stale on the
    // early return above, because the loading state is part of the key.
    _loading = s.isLoading();
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // sync() can run inside the click of one of these very buttons, through run(), so the
            // widget is hidden at once but deleted only later. The layout item from takeAt()
            // belongs to the caller and is deleted by hand.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool purchase = s.type() == OrderType::buy;
    if (s.isQuote()) {
        // A quote without a status counts as open, here as in print() and savedQuote().
        const QuoteStatus status = s.quoteStatus().value_or(QuoteStatus::open);
        if (status == QuoteStatus::open) {
            button(QStringLiteral("action-quote-to-order"),
                   translate(QStringLiteral("doc.quote_to_order")), kept,
                   [this] { quoteToOrder(); });
            // Declining needs a stored quote, so a new one does not offer it. Making the order is
            // offered even then, because quoteToOrder() saves the quote first.
            if (orderId())
                button(QStringLiteral("action-quote-decline"),
                       translate(QStringLiteral("doc.quote_decline")), true,
                       [this] { quoteMove(true); });
        } else if (status == QuoteStatus::declined) {
            button(QStringLiteral("action-quote-reopen"),
                   translate(QStringLiteral("doc.quote_reopen")), true,
                   [this] { quoteMove(false); });
        } else if (s.quoteOrderId()) {
            // Copied into the press handler, so the button opens the order it was built for even
            // if the state has moved on.
            const qint64 order = *s.quoteOrderId();
            button(QStringLiteral("action-quote-open-order"),
                   translate(QStringLiteral("doc.quote_open_order"),
                             {{"ref", s.quoteOrderRef().value_or(QString())}}),
                   true, [this, order] {
                       if (_s.openOrder) _s.openOrder(order);
                   });
        }
        QPushButton* p = button(QStringLiteral("action-print"),
                                translate(QStringLiteral("doc.print")), kept, [this] { print(); });
        p->setToolTip(translate(QStringLiteral("doc.quote_print")));
        // A quote ends here; the order buttons below would otherwise be added to its column.
        return;
    }
    // An order without a status, such as one not yet saved, is handled like a draft.
    if (!s.orderState() || s.orderState() == OrderStatus::draft) {
        button(QStringLiteral("action-confirm"),
               QStringLiteral("✓ ") + translate(QStringLiteral("doc.confirm_order")), kept,
               [this] { confirmOrder(); });
    } else {
        QString label;
        bool enabled = true;
        // The order of these tests matters. A ticket without a partner is caught first, so adding
        // an invoice is not offered for it; an order with both a ticket and a partner goes on to
        // the invoice tests.
        if (!s.partnerID() && s.ticket()) {
            label = QStringLiteral("doc.ticket_created");
            enabled = false;
        } else if (!s.invoice()) {
            label = QStringLiteral("doc.add_invoice");
        } else {
            switch (s.invoice()->invoiceStatus()) {
                case InvoiceStatus::draft:
                    label = QStringLiteral("doc.confirm_invoice");
                    break;
                case InvoiceStatus::paid:
                    label = QStringLiteral("doc.paid");
                    enabled = false;
                    break;
                // A canceled invoice keeps the payment caption but its button is disabled.
                case InvoiceStatus::canceled:
                    label = QStringLiteral("doc.record_payment");
                    enabled = false;
                    break;
                // Whatever is neither draft, paid nor canceled can still take a payment, so
                // enabled stays true.
                default:
                    label = QStringLiteral("doc.record_payment");
            }
        }
        // One button serves adding, confirming and paying. Its press does not carry the case
        // chosen here: invoiceAction() decides again from the state at that moment.
        button(QStringLiteral("action-invoice"), translate(label), enabled,
               [this] { invoiceAction(); });
        QPushButton* note = button(QStringLiteral("action-delivery-note"),
                                   translate(QStringLiteral("doc.delivery_note")), true,
                                   [this] { deliveryNote(); });
        note->setIcon(appIcon(AppIcon::receipt, AppColors::primary(), 18));
        note->setIconSize(QSize(18, 18));
        note->setProperty("variant", "outlined");
    }
    QPushButton* p = button(QStringLiteral("action-print"), translate(QStringLiteral("doc.print")),
                            kept, [this] { print(); });
    p->setToolTip(translate(purchase ? QStringLiteral("doc.print_purchase_order")
                                     : QStringLiteral("doc.print_order")));
}

// Runs one action at a time; a second request while busy is dropped. The flag is set and the
// buttons are redrawn disabled before work() is called, because the coroutine may do its first
// steps at once. The callback clears the flag on success and failure alike, so the bar cannot stay
// locked after a failed action. The work function itself lives only until this method returns, so
// a coroutine must not depend on its captures.
void ActionManager::run(QString context, std::function<QCoro::Task<void>()> work) {
    if (_busy) return;
    _busy = true;
    _shown.clear();
    sync();
    startDetached(this, work(), context, [this](const Outcome<void>& outcome) {
        _busy = false;
        _shown.clear();
        sync();
        if (!outcome.ok()) UIHelper::showErrorSnackBar(errorText(outcome.failure()));
    });
}

namespace {

QCoro::Task<void> confirmFlow(OrderProvider* editor, InvoiceService& invoices,
                              std::optional<qint64> fixedId) {
    QPointer<OrderProvider> holder(editor);
    // A new document is saved each time. A stored one is saved only if it has unsaved changes and
    // is not locked.
    if (!fixedId || (holder->hasUnsavedChanges() && !holder->isLocked()))
        co_await holder->addOrEditNewOrder();
    if (!holder) co_return;
    // Read after the save, since a new document gets its id from it. Still having none means there
    // is nothing to confirm.
    const std::optional<qint64> id = fixedId ? fixedId : holder->state().id();
    if (!id) co_return;
    // Confirms only an order that can still be read. The status is set after confirmOrder() has
    // finished, so a failure there leaves the shown status as it was.
    const std::optional<OrderModel> order = co_await holder->getOrder(*id);
    if (!order || !holder) co_return;
    co_await invoices.confirmOrder(*id);
    if (holder) holder->setOrderState(OrderStatus::confirmed);
}

}  // namespace

void ActionManager::confirmOrder() {
    run(QStringLiteral("Confirming the order"),
        [this] { return confirmFlow(&_s.editor, _s.invoiceService, _documentId); });
}

void ActionManager::print() {
    OrderProvider* editor = &_s.editor;
    const std::optional<qint64> fixed = _documentId;
    run(QStringLiteral("Printing the document"), [this, editor, fixed]() -> QCoro::Task<void> {
        // The outer lambda only calls this one, which captures nothing and takes all it needs as
        // parameters. Parameters are kept in the coroutine's own frame, whereas captures would
        // vanish with the function object when run() returns. The other actions below follow the
        // same pattern.
        return [](ActionBarServices s, OrderProvider* e, std::optional<qint64> fixedId,
                  QWidget* parent) -> QCoro::Task<void> {
            QPointer<OrderProvider> holder(e);
            // This reference is used only before the first await. After it the code asks holder
            // again, since the provider may be gone.
            const OrderState& state = holder->state();
            // Only an open quote or a draft order has its changes saved before printing. A
            // confirmed order with an id given at construction is printed by that id, without
            // saving what is unsaved in the editor.
            const bool open =
                state.isQuote()
                    ? state.quoteStatus().value_or(QuoteStatus::open) == QuoteStatus::open
                    : (!state.orderState() || state.orderState() == OrderStatus::draft);
            if (!fixedId || (open && holder->hasUnsavedChanges() && !holder->isLocked()))
                co_await holder->addOrEditNewOrder();
            if (!holder) co_return;
            const std::optional<qint64> id = fixedId ? fixedId : holder->state().id();
            if (!id) co_return;
            if (holder->state().isQuote()) {
                // A quote without a reference falls back to its id: quote 12 gives "devis_12.pdf"
                // as input to pdfFileName().
                const QString name =
                    pdfFileName(QStringLiteral("devis_") +
                                holder->state().quoteRef().value_or(QString::number(*id)) +
                                QStringLiteral(".pdf"));
                co_await printDocument(s.print, parent, s.quotePdf.build(*id), name);
            } else {
                const QString name = OrderPdfBuilder::fileName(
                    holder->state().orderRef(), *id, holder->state().type() == OrderType::buy);
                co_await printDocument(s.print, parent, s.orderPdf.build(*id), name);
            }
        }(_s, editor, fixed, this);
    });
}

// Picks the next step from the state at the time of the press: without an invoice it adds one, a
// draft is confirmed, and otherwise a payment is recorded. Without a partner none of these happens
// and a message asks for the customer.
void ActionManager::invoiceAction() {
    const OrderState& s = _s.editor.state();
    if (!s.partnerID()) {
        SnackBarWidget::show(this, translate(QStringLiteral("doc.customer_required")),
                             SnackBarType::info);
        return;
    }
    const std::optional<qint64> id = orderId();
    if (!id) return;
    // A copy, because the work goes on after this method has returned and the provider's state may
    // change meanwhile.
    const std::optional<InvoiceModel> invoice = s.invoice();
    if (!invoice) {
        run(QStringLiteral("Adding the invoice"), [this, id]() -> QCoro::Task<void> {
            return [](InvoiceProvider& invoices, qint64 order,
                      QPointer<QWidget> bar) -> QCoro::Task<void> {
                co_await invoices.addInvoice(order);
                // The invoice is added whether or not the bar survives; only the message needs it
                // as a parent.
                if (bar)
                    SnackBarWidget::show(bar, translate(QStringLiteral("doc.invoice_saved")),
                                         SnackBarType::success);
            }(_s.invoices, *id, this);
        });
        return;
    }
    if (invoice->invoiceStatus() == InvoiceStatus::draft) {
        run(QStringLiteral("Confirming the invoice"), [this, invoice]() -> QCoro::Task<void> {
            return [](InvoiceProvider& invoices, InvoiceModel inv,
                      QPointer<QWidget> bar) -> QCoro::Task<void> {
                co_await invoices.confirmInvoice(std::move(inv));
                if (bar)
                    SnackBarWidget::show(bar, translate(QStringLiteral("doc.invoice_confirmed")),
                                         SnackBarType::success);
            }(_s.invoices, *invoice, this);
        });
        return;
    }
    const bool purchase = s.type() == OrderType::buy;
    run(QStringLiteral("Recording a payment"), [this, invoice, purchase]() -> QCoro::Task<void> {
        return [](ActionBarServices s, InvoiceModel inv, bool buy,
                  QPointer<QWidget> bar) -> QCoro::Task<void> {
            PaymentDialogServices dialog{s.dates, s.clock, s.capital, s.injectCapital};
            // The amount still due is read before the dialog opens, so that the dialog can be
            // given it. The bar is checked afterwards because it is the dialog's parent.
            const Decimal due = co_await s.invoices.stillDue(inv);
            if (!bar) co_return;
            const std::optional<PaymentMode> proposed = inv.paymentMode();
            const std::optional<RecordPaymentResult> asked =
                co_await RecordPaymentDialog::show(bar, due, proposed, buy, std::move(dialog));
            // A dialog closed without a result ends the coroutine normally, so nothing is recorded
            // and run() reports no error.
            if (!asked || !bar) co_return;
            co_await s.invoices.recordPayment(asked->amount, asked->date, std::move(inv),
                                              asked->mode);
            if (bar)
                SnackBarWidget::show(bar, translate(QStringLiteral("doc.payment_recorded")),
                                     SnackBarType::success);
        }(_s, *invoice, purchase, this);
    });
}

namespace {

// A quote may only be saved while it is open; the id afterwards.
QCoro::Task<std::optional<qint64>> savedQuote(OrderProvider* editor) {
    QPointer<OrderProvider> holder(editor);
    // An open quote is saved if it is new or changed. One that is accepted or declined is not
    // saved, even with changes, and just yields its id.
    if (holder->state().quoteStatus().value_or(QuoteStatus::open) == QuoteStatus::open &&
        (!holder->state().id() || holder->hasUnsavedChanges()))
        co_await holder->addOrEditNewOrder();
    if (!holder) co_return std::nullopt;
    co_return holder->state().id();
}

}  // namespace

void ActionManager::quoteToOrder() {
    run(QStringLiteral("Making the order of a quote"), [this]() -> QCoro::Task<void> {
        return [](ActionBarServices s, QPointer<QWidget> bar) -> QCoro::Task<void> {
            QPointer<OrderProvider> holder(&s.editor);
            const std::optional<qint64> id = co_await savedQuote(holder);
            if (!id || !holder) co_return;
            const qint64 order = co_await s.quotes.createOrder(*id);
            // Read back only for its reference. If the order cannot be found, the quote is still
            // marked accepted with the order's id, and the message shows an empty reference.
            const std::optional<OrderModel> made = co_await s.invoiceService.getOrder(order);
            const std::optional<QString> ref = made ? made->orderRef() : std::nullopt;
            if (holder) holder->quoteMoved(QuoteStatus::accepted, order, ref);
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("doc.quote_order_created"),
                                                    {{"ref", ref.value_or(QString())}}));
            // The move to the new order happens only while the bar still exists; the success
            // message above is shown either way.
            if (bar && s.openOrder) s.openOrder(order);
        }(_s, this);
    });
}

void ActionManager::quoteMove(bool decline) {
    const std::optional<qint64> id = orderId();
    if (!id) return;
    run(QStringLiteral("Moving a quote"), [this, id, decline]() -> QCoro::Task<void> {
        return
            [](QuoteService& quotes, OrderProvider* e, qint64 quote, bool no) -> QCoro::Task<void> {
                QPointer<OrderProvider> holder(e);
                if (no)
                    co_await quotes.decline(quote);
                else
                    co_await quotes.reopen(quote);
                // Reached only when the service call succeeded, so a failure leaves the quote's
                // shown status alone.
                if (holder) holder->quoteMoved(no ? QuoteStatus::declined : QuoteStatus::open);
            }(_s.quotes, &_s.editor, *id, decline);
    });
}

void ActionManager::deliveryNote() {
    // The delivery is made of the stored order: nothing while something is unsaved.
    if (_s.editor.hasUnsavedChanges()) return;
    const std::optional<qint64> partner = _s.editor.state().partnerID();
    // The shared pointer to the bar's texts is passed along, so they stay alive while the dialog
    // is open even if the bar goes, and the next opening gets the same object. The partner may be
    // unset.
    run(QStringLiteral("Filling the delivery form"), [this, partner]() -> QCoro::Task<void> {
        return [](ActionBarServices s, std::optional<qint64> who,
                  std::shared_ptr<DeliveryFormTexts> texts,
                  QPointer<QWidget> bar) -> QCoro::Task<void> {
            DeliveryFormServices form{s.partners, s.resources, s.delivery, s.dates, s.clock};
            co_await DeliveryFormDialog::show(bar, form, who, std::move(texts));
        }(_s, partner, _deliveryTexts, this);
    });
}

}  // namespace kordavel
