/*
 * Connects the invoice list to what the user can do with it. The constructor supplies the device
 * pages and listens to the holder's rowAction signal; rowAction then starts a detached coroutine
 * for the chosen action or goes to the order. Deleting and the bulk action first ask the holder
 * what is possible, then put a question whose confirmed action calls the holder again. Page and
 * holder may go away while a coroutine is suspended, so QPointers are checked before either is
 * used after a wait.
 */
#include "apps/core/my_documents/presentation/invoice_list_page.h"

#include "apps/core/my_documents/application/document_list_support.h"
#include "apps/core/my_documents/application/invoice_list_provider.h"
#include "apps/core/my_documents/componenets/credit_note_dialog.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/errors/error_text.h"
#include "core/components/routing/router_location.h"
#include "core/components/screen/confirmation.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/services/localization/localization.h"
#include "core/services/pdf/invoice_pdf_builder.h"

#include <QPointer>

namespace kordavel {

namespace {

// A free coroutine keeps its arguments in its own frame, so it doesn't depend on the lambda that
// started it. The holder is checked here because time passes between the question and the answer.
QCoro::Task<void> removeInvoice(QPointer<InvoiceListProvider> holder, qint64 id, bool deletable) {
    if (!holder) co_return;
    if (deletable)
        co_await holder->deleteInvoice(id);
    else
        co_await holder->cancelInvoice(id);
}

QCoro::Task<void> removeSelectedInvoices(QPointer<InvoiceListProvider> holder) {
    if (holder) co_await holder->deleteAndCancelSelected();
}

}  // namespace

InvoiceListPage::InvoiceListPage(InvoiceListProvider& holder, ScreenServices& services,
                                 RouterLocation& router, QWidget* parent)
    : DocumentsRoutedPage(
          QStringLiteral("invoice_list_page"),
          [&holder, this](DeviceSize size) -> QWidget* {
              // Indexed by int(size), so the names must stand in the order of the DeviceSize
              // values.
              const char* names[] = {"invoice_list_mobile", "invoice_list_tablet",
                                     "invoice_list_desktop"};
              // `this` is captured while the base class is still being built, before _router is
              // set. The members may therefore be read only inside the action callbacks, which run
              // on a click; the page itself is built from the `holder` parameter.
              DocumentListDevicePage::Header header{
                  .title = listPageTitle(QStringLiteral("nav.invoices")),
                  .primary = ListAction{QStringLiteral("invlist.add"), AppIcon::add,
                                        // Invoices are made from sale orders.
                                        [this] { _router.goNamed(QStringLiteral("ventes")); }},
                  .more = {ListAction{QStringLiteral("doclist.invoices_bulk"), AppIcon::remove,
                                      [this] {
                                          startDetached(this, bulk(),
                                                        QStringLiteral("Invoice list bulk action"));
                                      },
                                      true}}};
              return new DocumentListDevicePage(QString::fromLatin1(names[int(size)]), size, holder,
                                                holder.list(), header);
          },
          parent),
      _holder(holder),
      _services(services),
      _router(router) {
    connect(&holder, &InvoiceListProvider::rowAction, this, &InvoiceListPage::rowAction);
}

// Maps the action's name to its handler. An unknown name does nothing, and neither does "open" on
// an invoice without an order id, since it then matches no later branch.
void InvoiceListPage::rowAction(const QString& action, const InvoiceModel& invoice) {
    const QString context = QStringLiteral("Invoice list action");
    if (action == QLatin1String("delete"))
        startDetached(this, deleteOrCancel(invoice), context);
    else if (action == QLatin1String("credit"))
        startDetached(this, credit(invoice), context);
    else if (action == QLatin1String("open") && invoice.orderID())
        _router.goNamed(QStringLiteral("order_edit"),
                        {{QStringLiteral("orderId"), QString::number(*invoice.orderID())}});
    else if (action == QLatin1String("print"))
        startDetached(this, print(invoice), context);
}

// Takes the invoice by value: the coroutine outlives the signal call whose reference rowAction was
// given.
QCoro::Task<void> InvoiceListPage::deleteOrCancel(InvoiceModel invoice) {
    QPointer<InvoiceListPage> self(this);
    QPointer<InvoiceListProvider> holder(&_holder);
    const qint64 id = invoice.id().value_or(0);
    // The answer picks both the wording of the question and the call made after it, so the user
    // gets what was asked: true leads to deleteInvoice, false to cancelInvoice.
    const bool deletable = co_await _holder.canDeleteInvoice(id);
    // The page may have been closed during the wait, and it is needed below as the parent of the
    // question.
    if (!self) co_return;
    const QString text =
        translate(deletable ? QStringLiteral("Are_you_sure_you_want_to_delete_this_invoice?")
                            : QStringLiteral("invoice.cancel_confirm"));
    // Captures the guarded holder and plain values, not the page, so the action can be run without
    // touching `this`.
    std::function<QCoro::Task<void>()> action = [holder, id, deletable] {
        return removeInvoice(holder, id, deletable);
    };
    Confirmation question{.message = plainText(text),
                          .danger = true,
                          .messageName = QStringLiteral("invoice_confirm_text")};
    QCoro::Task<bool> asked = confirmAndRun(this, std::move(question), action);
    (void)co_await std::move(asked);
}

QCoro::Task<void> InvoiceListPage::credit(InvoiceModel invoice) {
    QPointer<InvoiceListProvider> holder(&_holder);
    const std::optional<qint64> id = invoice.id();
    QCoro::Task<bool> shown = CreditNoteDialog::show(this, _services, invoice.paymentMode(), id);
    const bool made = co_await std::move(shown);
    // The list is read again only when the dialog reports a credit note made; a dismissed dialog
    // leaves it as it is.
    if (made && holder) holder->reload();
}

QCoro::Task<void> InvoiceListPage::print(InvoiceModel invoice) {
    QPointer<InvoiceListPage> self(this);
    ScreenServices& s = _services;
    try {
        // The builder lives in the coroutine's frame until the print has been awaited, so work
        // started by build() can still use it.
        InvoicePdfBuilder builder(s.companies, s.database);
        const QString name = InvoicePdfBuilder::fileName(invoice);
        QCoro::Task<void> printed =
            printDocumentPdf(s.seams.print, this, builder.build(invoice), name);
        co_await std::move(printed);
    } catch (const std::exception& failure) {
        // A failure that arrives after the page has closed is dropped without a message.
        if (self)
            UIHelper::showErrorSnackBar(errorText(failure, QStringLiteral("Printing an invoice")));
    }
}

QCoro::Task<void> InvoiceListPage::bulk() {
    QPointer<InvoiceListPage> self(this);
    // With nothing ticked there is no plan and no question.
    if (_holder.selectedInvoices().isEmpty()) co_return;
    // The plan only feeds the question: with 2 deleted, 1 cancelled and 3 kept, the text gets "2",
    // "1" and "3". The confirmed action is not given the plan; it calls deleteAndCancelSelected on
    // the holder.
    const InvoiceBulkPlan plan = co_await _holder.planSelected();
    if (!self) co_return;
    QPointer<InvoiceListProvider> holder(&_holder);
    const QString text = translate(QStringLiteral("doclist.invoices_bulk_confirm"),
                                   {{QStringLiteral("deleted"), QString::number(plan.deleted)},
                                    {QStringLiteral("cancelled"), QString::number(plan.cancelled)},
                                    {QStringLiteral("kept"), QString::number(plan.kept)}});
    std::function<QCoro::Task<void>()> action = [holder] { return removeSelectedInvoices(holder); };
    Confirmation question{.message = plainText(text),
                          .danger = true,
                          .messageName = QStringLiteral("invoice_bulk_text")};
    QCoro::Task<bool> asked = confirmAndRun(this, std::move(question), action);
    (void)co_await std::move(asked);
}

}  // namespace kordavel
