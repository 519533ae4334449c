#pragma once

#include "apps/core/my_documents/application/document_list_support.h"
#include "core/components/list/paged_list_holder.h"
#include "core/models/business/ticket_model.h"

#include <chrono>

namespace kordavel {

class AppDatabase;
class CancellationService;
class DataChangeListener;
struct ScreenServices;

// One ticket as the list shows it: the ticket, and whether it was sold through a drawer (its
// refund then belongs to the till, which pays the cash back out of the drawer).
struct TicketListRow {
    TicketModel ticket;
    bool soldAtTill = false;
};

// The state holder of the ticket list, for the application's life: the page of tickets with its
// search and sort, the cancel of a ticket and a reload of the query on show 400 ms after a change
// of the tickets or their lines.
class TicketListProvider : public PagedListHolder<TicketListRow> {
    Q_OBJECT
  public:
    TicketListProvider(ScreenServices& services, QObject* parent = nullptr,
                       std::chrono::milliseconds quiet = std::chrono::milliseconds(400));

    // Credits the whole ticket, then reloads. A ticket sold through a drawer is refused
    // ("ticket.refund_at_till"): the till refunds it.
    QCoro::Task<void> cancelTicket(qint64 ticketId);

  signals:
    void rowAction(const QString& action, const TicketListRow& row);

  private:
    AppDatabase& _db;
    CancellationService& _cancellation;
    DataChangeListener* _listener = nullptr;
};

}  // namespace kordavel
