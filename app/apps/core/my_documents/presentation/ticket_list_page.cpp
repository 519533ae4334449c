/*
 * Connects the ticket list to its row actions: cancel, credit note, open order and print. The
 * holder's rowAction signal reaches rowAction, which starts a detached coroutine or goes to the
 * order. Cancelling and crediting work through a guarded pointer to the holder, as it may be gone
 * when the user answers. Printing reads the ticket from the ticket service first, so it works from
 * the stored ticket and not from the row.
 */
#include "apps/core/my_documents/presentation/ticket_list_page.h"

#include "apps/core/my_documents/application/document_list_support.h"
#include "apps/core/my_documents/application/ticket_list_provider.h"
#include "apps/core/my_documents/componenets/credit_note_dialog.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/errors/error_text.h"
#include "core/components/routing/router_location.h"
#include "core/components/screen/confirmation.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/services/localization/localization.h"
#include "core/services/management/ticket/ticket_service.h"
#include "core/services/pdf/ticket_pdf_builder.h"

#include <QPointer>

namespace kordavel {

namespace {

// Checks the holder when the confirmed action runs, not when the question is put. Being a free
// coroutine, it owns its arguments.
QCoro::Task<void> cancelListedTicket(QPointer<TicketListProvider> holder, qint64 ticketId) {
    if (holder) co_await holder->cancelTicket(ticketId);
}

}  // namespace

TicketListPage::TicketListPage(TicketListProvider& holder, ScreenServices& services,
                               RouterLocation& router, QWidget* parent)
    : DocumentsRoutedPage(
          QStringLiteral("ticket_list_page"),
          [&holder](DeviceSize size) -> QWidget* {
              const char* names[] = {"ticket_list_mobile", "ticket_list_tablet",
                                     "ticket_list_desktop"};
              // Only a title is given: without a primary action DocumentListDevicePage builds no
              // header bar.
              return new DocumentListDevicePage(
                  QString::fromLatin1(names[int(size)]), size, holder, holder.list(),
                  {.title = listPageTitle(QStringLiteral("nav.tickets"))});
          },
          parent),
      _holder(holder),
      _services(services),
      _router(router) {
    connect(&holder, &TicketListProvider::rowAction, this, &TicketListPage::rowAction);
}

// Maps the action's name to its handler. "open" needs an order id above 0; with 0 it matches no
// later branch and nothing happens. Unknown names are ignored too.
void TicketListPage::rowAction(const QString& action, const TicketListRow& row) {
    const QString context = QStringLiteral("Ticket list action");
    const qint64 id = row.ticket.id().value_or(0);
    if (action == QLatin1String("cancel"))
        startDetached(this, cancel(id), context);
    else if (action == QLatin1String("credit"))
        startDetached(this, credit(row), context);
    else if (action == QLatin1String("open") && row.ticket.orderId() > 0)
        _router.goNamed(QStringLiteral("order_edit"),
                        {{QStringLiteral("orderId"), QString::number(row.ticket.orderId())}});
    else if (action == QLatin1String("print"))
        startDetached(this, print(id), context);
}

// Needs no check of what is possible first, unlike invoices: a ticket is cancelled here, never
// deleted, so there is one question and one action.
QCoro::Task<void> TicketListPage::cancel(qint64 ticketId) {
    QPointer<TicketListProvider> holder(&_holder);
    std::function<QCoro::Task<void>()> action = [holder, ticketId] {
        return cancelListedTicket(holder, ticketId);
    };
    Confirmation question{.message = plainText(translate(QStringLiteral("ticket.cancel_confirm"))),
                          .danger = true,
                          .messageName = QStringLiteral("ticket_confirm_text")};
    QCoro::Task<bool> asked = confirmAndRun(this, std::move(question), action);
    (void)co_await std::move(asked);
}

QCoro::Task<void> TicketListPage::credit(TicketListRow row) {
    QPointer<TicketListProvider> holder(&_holder);
    // The dialog takes an invoice id before the ticket id; the empty one marks this as a credit
    // for a ticket.
    const std::optional<qint64> noInvoice;
    const std::optional<qint64> ticket = row.ticket.id();
    QCoro::Task<bool> shown =
        CreditNoteDialog::show(this, _services, row.ticket.paymentMode(), noInvoice, ticket);
    const bool made = co_await std::move(shown);
    // Reloads only if a credit note was made and the holder still exists.
    if (made && holder) holder->reload();
}

// Takes the id alone and loads the ticket inside the try, so a failed read is reported in the same
// way as a failed print.
QCoro::Task<void> TicketListPage::print(qint64 ticketId) {
    QPointer<TicketListPage> self(this);
    ScreenServices& s = _services;
    try {
        // A ticket gone meanwhile prints nothing.
        const std::optional<TicketModel> ticket = co_await s.tickets.getTicket(ticketId);
        // The page is checked as well because it is passed to printDocumentPdf below.
        if (!ticket || !self) co_return;
        TicketPdfBuilder builder(s.companies, s.database);
        const QString name = TicketPdfBuilder::fileName(*ticket);
        QCoro::Task<void> printed =
            printDocumentPdf(s.seams.print, this, builder.build(*ticket), name);
        co_await std::move(printed);
    } catch (const std::exception& failure) {
        // No message is shown once the page has closed.
        if (self)
            UIHelper::showErrorSnackBar(errorText(failure, QStringLiteral("Printing a ticket")));
    }
}

}  // namespace kordavel
