#pragma once

#include "apps/core/my_documents/presentation/documents_routed_page.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class RouterLocation;
class TicketListProvider;
struct ScreenServices;
struct TicketListRow;

// The routed ticket list ("tickets"): the device pages over the application's ticket list
// holder, no header. Each row cancels the ticket or makes a credit note of part of it (neither
// for a cancelled ticket, nor for one sold through a drawer, which the till refunds), opens its
// order and prints the receipt.
class TicketListPage : public DocumentsRoutedPage {
    Q_OBJECT
  public:
    TicketListPage(TicketListProvider& holder, ScreenServices& services, RouterLocation& router,
                   QWidget* parent = nullptr);

  private:
    void rowAction(const QString& action, const TicketListRow& row);
    QCoro::Task<void> cancel(qint64 ticketId);
    QCoro::Task<void> credit(TicketListRow row);
    QCoro::Task<void> print(qint64 ticketId);

    TicketListProvider& _holder;
    ScreenServices& _services;
    RouterLocation& _router;
};

}  // namespace kordavel
