/*
 * Supplies a paged list of tickets and cancels tickets on request. The constructor gives the base
 * holder its columns, a row key, page sizes and a fetch callback; the callback runs ticketPage(),
 * which reads a page from the ticket service and then marks the tickets that have a drawer
 * movement. That mark travels in the row to creditState(), which decides whether cancel and credit
 * are enabled. cancelTicket() looks the movement up again before it acts, then reloads, as the
 * change listener does after its quiet time.
 */
#include "apps/core/my_documents/application/ticket_list_provider.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/errors/app_exception.h"
#include "core/helpers/enum_labels.h"
#include "core/services/database/database_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cancellation/cancellation_service.h"
#include "core/services/management/ticket/ticket_service.h"
#include "core/services/management/till/till_ticket_movements.h"

#include <QPointer>

namespace kordavel {

namespace {

using Column = ListColumn<TicketListRow>;

bool cancelled(const TicketListRow& r) {
    return r.ticket.ticketStatus() == TicketStatus::canceled;
}

// Cancel and credit note: not for a cancelled ticket, and not here for one sold at the till.
RowActionState creditState(const TicketListRow& r) {
    // A till ticket gets a reason along with the disabled state; a cancelled one is disabled
    // without a reason, even if it was also sold at the till.
    RowActionState s;
    s.enabled = !cancelled(r) && !r.soldAtTill;
    if (!cancelled(r) && r.soldAtTill)
        s.reason = translate(QStringLiteral("ticket.refund_at_till"));
    return s;
}

// Runs while the base class of the holder is still being constructed, so the pointer may be
// captured here but not used; the actions dereference it later, when they are triggered.
QList<Column> ticketColumns(TicketListProvider* holder) {
    Column ref;
    ref.definition = FieldDefinition{.field = QStringLiteral("ticketRef"),
                                     .label = QStringLiteral("col.ref"),
                                     .flex = 2,
                                     .searchable = true,
                                     .sortable = true,
                                     .cardRole = CardRole::title};
    ref.value = [](const TicketListRow& r, int role) {
        return documentCell(role, r.ticket.ticketRef(), true);
    };
    Column date;
    date.definition = FieldDefinition{.field = QStringLiteral("date"),
                                      .label = QStringLiteral("col.date"),
                                      .flex = 1,
                                      .sortable = true,
                                      .cardRole = CardRole::subtitle};
    date.value = [](const TicketListRow& r, int role) {
        return documentCell(role, documentListDate(r.ticket.ticketDate()));
    };
    Column status;
    status.definition = FieldDefinition{.field = QStringLiteral("ticketStatus"),
                                        .label = QStringLiteral("col.state"),
                                        .flex = 1,
                                        .cardRole = CardRole::badge};
    status.value = [](const TicketListRow& r, int role) {
        return documentCell(role, label(r.ticket.ticketStatus()), true,
                            ticketStatusTone(r.ticket.ticketStatus()));
    };
    Column payment;
    payment.definition = FieldDefinition{.field = QStringLiteral("paymentMode"),
                                         .label = QStringLiteral("col.payment_mode"),
                                         .flex = 1,
                                         .searchable = true,
                                         .sortable = true,
                                         .cardRole = CardRole::subtitle};
    payment.value = [](const TicketListRow& r, int role) {
        return documentCell(role, label(r.ticket.paymentMode()));
    };
    Column action;
    action.definition = FieldDefinition{
        .field = QStringLiteral("action"), .label = QStringLiteral("col.action"), .flex = 1};
    // The id is turned into a QString that the inner lambda owns. Triggering an action just emits
    // rowAction() with this id, so a renamed id must be renamed where the signal is handled too.
    auto emitting = [holder](const char* id) {
        const QString name = QString::fromLatin1(id);
        return [holder, name](const TicketListRow& r) { emit holder->rowAction(name, r); };
    };
    action.actions = {
        {{QStringLiteral("cancel"), QStringLiteral("common.cancel"),
          QStringLiteral("process-stop")},
         emitting("cancel"),
         creditState},
        {{QStringLiteral("credit"), QStringLiteral("credit.action"), QStringLiteral("edit-undo")},
         emitting("credit"),
         creditState},
        {{QStringLiteral("open"), QStringLiteral("common.open"), QStringLiteral("document-open")},
         emitting("open"),
         [](const TicketListRow& r) { return RowActionState{.enabled = r.ticket.orderId() > 0}; }},
        {{QStringLiteral("print"), QStringLiteral("common.print"),
          QStringLiteral("document-print")},
         emitting("print")},
    };
    return {ref, date, status, payment, action};
}

// The query is taken by value so that it lives in the coroutine across the awaits; the service and
// the database are references and must outlive the task.
QCoro::Task<Pagination<TicketListRow>> ticketPage(TicketService& tickets, AppDatabase& db,
                                                  ListQuery query) {
    // These two filters match the two columns marked searchable. Marking another column searchable
    // has no effect on the result until its filter is read and passed on here.
    const std::optional<QString> mode = query.filter(QStringLiteral("paymentMode"));
    const std::optional<QString> reference = query.filter(QStringLiteral("ticketRef"));
    const QList<SortingProperty> sorts = toSortingProperties(query.sort);
    const Pagination<TicketModel> page =
        co_await tickets.fetchTicketsList(query.pageIndex, query.pageSize, mode, sorts, reference);
    // The whole page is looked up in one call. A ticket without an id counts as 0 both here and
    // when the rows are built, so the two steps agree.
    QList<qint64> ids;
    for (const TicketModel& t : page.items()) ids.append(t.id().value_or(0));
    const QSet<qint64> atTill = co_await TillTicketMovements::withDrawerMovement(db, ids);
    QList<TicketListRow> rows;
    for (const TicketModel& t : page.items()) rows.append({t, atTill.contains(t.id().value_or(0))});
    // Rows and tickets match one to one, so the page number, size and total of the service stay
    // valid.
    co_return Pagination<TicketListRow>(rows, page.page(), page.pageSize(), page.total());
}

}  // namespace

TicketListProvider::TicketListProvider(ScreenServices& services, QObject* parent,
                                       std::chrono::milliseconds quiet)
    : PagedListHolder<TicketListRow>(
          ticketColumns(this), [](const TicketListRow& r) { return r.ticket.id().value_or(0); },
          {.pageSize = 10, .pageSizeOptions = {10, 25, 50}},
          [&tickets = services.tickets, &db = services.database.database()](ListQuery query) {
              // The references go to the coroutine as arguments, so the running task does not
              // depend on the captures of this lambda.
              return ticketPage(tickets, db, std::move(query));
          },
          QStringLiteral("Loading tickets"), parent),
      _db(services.database.database()),
      _cancellation(services.cancellation) {
    // Created in the constructor's body, when the base holder that reload() works on is complete.
    _listener = new DataChangeListener(
        services.bus, services.database,
        {.keys = {"ticket", "ticket_line"}, .tables = {"Ticket", "Ticket_line"}},
        [this] { reload(); }, this, quiet);
}

QCoro::Task<void> TicketListProvider::cancelTicket(qint64 ticketId) {
    // The provider may be gone when an await resumes. The guard and the local reference are taken
    // before the first suspension, so nothing afterwards reads a member unless the guard still
    // holds.
    QPointer<TicketListProvider> self(this);
    CancellationService& cancellation = _cancellation;
    // Asked afresh because the row on show may be older than a sale at the till, and a caller need
    // not have looked at the action's state.
    const bool atTill = co_await TillTicketMovements::hasDrawerMovement(_db, ticketId);
    if (atTill)
        throw AppException(QStringLiteral("ticket.refund_at_till"), {},
                           QStringLiteral("Ticket %1 was sold through a drawer").arg(ticketId));
    co_await cancellation.cancelTicket(ticketId);
    // Reached when the cancellation did not throw; if the provider was destroyed meanwhile, the
    // cancellation stands and the reload is skipped.
    if (self) reload();
}

}  // namespace kordavel
