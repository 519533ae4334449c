/*
 * Feeds the order list with pages of orders, each row joined to its delivery progress, and keeps
 * the ticked rows in step with the order state. A page asked for by the list goes through
 * fetchPage, which has the operations load it into the provider's state, reads it back from there
 * and adds the progress. A page that lands in that state without such a request is picked up by
 * follow, which puts it into the table model itself. Selection runs both ways: mirrorSelection
 * writes ticks to the state, and follow clears the ticks when the state's selection is emptied.
 * The counters in _loads decide which of two competing pages may be shown.
 */
#include "apps/core/my_documents/application/order_list_holder.h"

#include "apps/core/sales_editor/order_list_operations.h"
#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/errors/error_text.h"
#include "core/errors/app_exception.h"
#include "core/helpers/enum_labels.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/invoice/invoice_service.h"

#include <exception>
#include <memory>

namespace kordavel {

namespace {

using Column = ListColumn<OrderListRow>;

// Known progress wins over the order's own state: a confirmed order with progress shows the
// progress wording, and one without it shows the label of its state. The order type goes along
// because the progress wording depends on it.
QString stateLabel(const OrderListRow& row) {
    if (row.progress) return orderProgressLabel(enumName(*row.progress), row.order.orderType());
    return label(row.order.orderState());
}

// Makes the same choice as stateLabel, in the same order, so that the badge's tone and its words
// describe the same thing. Change both together.
StatusTone stateTone(const OrderListRow& row) {
    if (row.progress) return orderProgressTone(*row.progress);
    return orderStatusTone(row.order.orderState());
}

// Runs while the holder's base class is still being built, so the holder may be stored here but
// not used yet.
QList<Column> orderColumns(OrderListHolder* holder) {
    Column ref;
    ref.definition = FieldDefinition{.field = QStringLiteral("orderRef"),
                                     .label = QStringLiteral("col.ref"),
                                     .flex = 2,
                                     .searchable = true,
                                     .sortable = true,
                                     .cardRole = CardRole::title};
    ref.value = [](const OrderListRow& r, int role) {
        return documentCell(role, r.order.orderRef().value_or(QString()), true);
    };
    Column customer;
    // The field name is also a key for operationsQuery, which looks for it to redirect the search.
    // Renaming it here alone would break that search.
    customer.definition = FieldDefinition{.field = QStringLiteral("orderName"),
                                          .label = QStringLiteral("col.customer"),
                                          .flex = 1,
                                          .searchable = true,
                                          .sortable = true,
                                          .cardRole = CardRole::subtitle};
    // An order without a partner shows the translated anonymous text instead of an empty cell.
    customer.value = [](const OrderListRow& r, int role) {
        const QString name = documentListPartner(r.order.partnerData().get());
        return documentCell(
            role, r.order.partnerData() ? name : translate(QStringLiteral("cmdlist.anonymous")));
    };
    Column total;
    total.definition = FieldDefinition{.field = QStringLiteral("total"),
                                       .label = QStringLiteral("col.total"),
                                       .flex = 1,
                                       .searchable = true,
                                       .sortable = true,
                                       .cardRole = CardRole::trailing};
    total.alignment = Qt::AlignTrailing | Qt::AlignVCenter;
    total.value = [](const OrderListRow& r, int role) {
        return documentCell(role, display::money(r.order.totalAmount()), true);
    };
    Column date;
    date.definition = FieldDefinition{.field = QStringLiteral("date"),
                                      .label = QStringLiteral("col.date"),
                                      .flex = 1,
                                      .sortable = true,
                                      .cardRole = CardRole::subtitle};
    date.value = [](const OrderListRow& r, int role) {
        return documentCell(role, documentListDate(r.order.orderDate()));
    };
    Column state;
    state.definition = FieldDefinition{.field = QStringLiteral("state"),
                                       .label = QStringLiteral("col.state"),
                                       .flex = 1,
                                       .searchable = true,
                                       .sortable = true,
                                       .cardRole = CardRole::badge};
    state.value = [](const OrderListRow& r, int role) {
        return documentCell(role, stateLabel(r), true, stateTone(r));
    };
    Column action;
    action.definition = FieldDefinition{
        .field = QStringLiteral("action"), .label = QStringLiteral("col.action"), .flex = 1};
    // Turns an id into a callback that emits rowAction with that id and the clicked row. The
    // callback does nothing else, so the work is left to whoever is connected to the signal. The
    // name is converted once, when the columns are built, and copied into the callback.
    auto emitting = [holder](const char* id) {
        const QString name = QString::fromLatin1(id);
        return [holder, name](const OrderListRow& r) { emit holder->rowAction(name, r); };
    };
    action.actions = {
        {{QStringLiteral("delete"), QStringLiteral("doclist.delete_or_cancel"),
          QStringLiteral("edit-delete")},
         emitting("delete")},
        {{QStringLiteral("open"), QStringLiteral("common.open"), QStringLiteral("document-edit")},
         emitting("open")},
        {{QStringLiteral("print"), QStringLiteral("doc.print_order"),
          QStringLiteral("document-print")},
         emitting("print"),
         [](const OrderListRow& r) {
             // A purchase order gets its own print label; for other types the state goes back with
             // its defaults.
             RowActionState s;
             if (r.order.orderType() == OrderType::buy)
                 s.label = QStringLiteral("doc.print_purchase_order");
             return s;
         }},
        {{QStringLiteral("confirm"), QStringLiteral("doc.confirm_order"),
          QStringLiteral("dialog-ok")},
         emitting("confirm"),
         [](const OrderListRow& r) {
             // Confirming is offered on drafts and delivering on confirmed orders, so a row shows
             // at most one of the two.
             return RowActionState{.shown = r.order.orderState() == OrderStatus::draft};
         }},
        {{QStringLiteral("deliver"), QStringLiteral("cmdlist.start_delivery"),
          QStringLiteral("mail-send")},
         emitting("deliver"),
         [](const OrderListRow& r) {
             return RowActionState{.shown = r.order.orderState() == OrderStatus::confirmed};
         }},
    };
    return {ref, customer, total, date, state, action};
}

// A list query as the order list operations take it: the customer column searches the partner.
OrderListQuery operationsQuery(const ListQuery& query) {
    OrderListQuery asked{.pageIndex = query.pageIndex, .pageSize = query.pageSize};
    // Copies each filter so that it can be renamed without touching the caller's query. A filter
    // on orderName leaves as partnerName, and the others pass unchanged.
    for (FilteringField f : query.filters) {
        if (f.field == QLatin1String("orderName")) f.field = QStringLiteral("partnerName");
        asked.filtredFields.append(f);
    }
    asked.sortingField = query.sort;
    return asked;
}

// Asks for the progress of the whole page in one call, then joins it by id and keeps the orders'
// sequence. The list is taken by value because the coroutine still reads it after its suspension,
// when a caller's list could be gone.
QCoro::Task<Pagination<OrderListRow>> withProgress(OrderProgressService& progress,
                                                   QList<OrderModel> orders, int page, int size,
                                                   int total) {
    QList<qint64> ids;
    for (const OrderModel& o : orders) ids.append(o.id().value_or(0));
    const QHash<qint64, OrderProgress> known = co_await progress.of(ids);
    QList<OrderListRow> rows;
    for (const OrderModel& o : orders) {
        // An order without an entry in the answer gets an empty progress, and stateLabel then
        // falls back to the order's state.
        const auto found = known.constFind(o.id().value_or(0));
        rows.append(
            {o, found == known.cend() ? std::nullopt : std::optional<OrderProgress>(*found)});
    }
    co_return Pagination<OrderListRow>(rows, page, size, total);
}

}  // namespace

// The base class is built before the members, so the columns and the fetch callback just keep the
// pointer at this stage. The row key is the order's id, with 0 standing in for an order that has
// none; _ticked uses the same key.
OrderListHolder::OrderListHolder(ScreenServices& services, QObject* parent,
                                 std::chrono::milliseconds quiet)
    : PagedListHolder<OrderListRow>(
          orderColumns(this), [](const OrderListRow& r) { return r.order.id().value_or(0); },
          {.pageSize = 10, .pageSizeOptions = {10, 25, 50}, .multiselect = true},
          [this](ListQuery query) { return fetchPage(std::move(query)); },
          QStringLiteral("Loading orders"), parent),
      _services(services),
      _ticked([](const OrderModel& o) { return o.id().value_or(0); }) {
    // The provider comes first because the operations take a reference to it. Both are children of
    // the holder, which therefore deletes them.
    _provider =
        new OrderProvider(EditorServices{services.invoices, services.quotes, services.deliveries,
                                         services.context, services.products, services.database,
                                         services.seams.clock, services.productStock},
                          this);
    _operations =
        new OrderListOperations(*_provider, services.invoices, services.cancellation,
                                services.deliveries, services.bus, services.database, this, quiet);
    connect(_provider, &OrderProvider::changed, this, &OrderListHolder::follow);
    connect(&model(), &PagedTableModelBase::selectionChanged, this,
            &OrderListHolder::mirrorSelection);
}

OrderListHolder::~OrderListHolder() = default;

QCoro::Task<Pagination<OrderListRow>> OrderListHolder::fetchPage(ListQuery query) {
    // Counted before the task starts, so a change of the state during the load already finds it in
    // flight and follow leaves the page to it.
    ++_loads->asked;
    ++_loads->inFlight;
    // The lambda captures nothing and receives everything as parameters, which are copied into the
    // coroutine's frame. Captures would die with the temporary lambda at the first suspension.
    return [](QPointer<OrderListOperations> operations, QPointer<OrderProvider> provider,
              OrderProgressService& progress, std::shared_ptr<Loads> loads,
              OrderListQuery asked) -> QCoro::Task<Pagination<OrderListRow>> {
        // Lowers the count however the task ends, by return, by exception or by destruction.
        // Without it a failed load would leave inFlight above 0, and follow would ignore later
        // pages. Sharing the counters keeps them valid even after the holder is gone.
        struct Ended {
            std::shared_ptr<Loads> loads;
            ~Ended() { --loads->inFlight; }
        } ended{loads};
        co_await operations->fetchOrders(asked);
        // The holder's children may have been deleted during the wait, in which case the guarded
        // pointers are null.
        if (!provider || !operations)
            throw AppException(QStringLiteral("The order list is closed."));
        // The operations drop an answer overtaken by theirs; the page they hold is the newest.
        const OrderState state = provider->state();
        co_return co_await withProgress(progress, state.orderList(), state.orderListIndex(),
                                        state.orderListpageSize(), state.orderListTotalCount());
    }(_operations, _provider, _services.orderProgress, _loads, operationsQuery(query));
}

std::optional<OrderType> OrderListHolder::type() const {
    return _provider->state().type();
}

// The type must be set before the page is asked for, since the query itself carries none. Starting
// at page 1 avoids keeping a page number that the other type's list may not reach.
void OrderListHolder::loadOrders(OrderType type) {
    _provider->updateType(type);
    list().changePageListView(1);
}

QList<OrderModel> OrderListHolder::selectedOrders() const {
    return _provider->state().orderSelectedList();
}

void OrderListHolder::follow() {
    const OrderState& s = _provider->state();
    // The state's selection was emptied elsewhere while the table still shows ticks. The ticked
    // rows go first, so a mirrorSelection set off by the table finds nothing to write back.
    if (s.orderSelectedList().isEmpty() && !model().selectedKeys().isEmpty()) {
        _ticked.clear();
        model().clearSelection();
    }
    // A page the operations loaded on their own (after an action, after a change of the data).
    const QList<OrderModel>& orders = s.orderList();
    // Copies of a QList share one buffer until one is written to, so the same address and size
    // mean the same page. This cheaply skips changes that concern something else, such as the
    // selection. Holding _shown keeps the buffer alive, so its address cannot be reused by another
    // list.
    if (orders.constData() == _shown.constData() && orders.size() == _shown.size()) return;
    // Recorded even when a list load is running, so that its page is not taken for a new one at
    // the next change.
    _shown = orders;
    if (_loads->inFlight > 0) return;
    // Remembers how many list loads had been asked for. If this is 3 and the user turns a page
    // while the progress is read, the count becomes 4 and the answer below is dropped. A failure
    // also leaves the rows on show as they are.
    const int asked = _loads->asked;
    startDetached(this,
                  withProgress(_services.orderProgress, orders, s.orderListIndex(),
                               s.orderListpageSize(), s.orderListTotalCount()),
                  QStringLiteral("Loading the orders' progress"),
                  [this, asked](Outcome<Pagination<OrderListRow>>&& page) {
                      if (!page.ok() || asked != _loads->asked || _loads->inFlight > 0) return;
                      const Pagination<OrderListRow> shown = std::move(page).value();
                      model().setPage(shown.items(), shown.total());
                  });
}

void OrderListHolder::mirrorSelection() {
    QList<OrderModel> page;
    for (const OrderListRow& r : model().items()) page.append(r.order);
    _ticked.follow(model().selectedKeys(), page);
    QList<qint64> now, held;
    for (const OrderModel& o : _ticked.rows()) now.append(o.id().value_or(0));
    for (const OrderModel& o : _provider->state().orderSelectedList())
        held.append(o.id().value_or(0));
    // Writes on a real difference only, because a change of the provider comes back through
    // follow. The comparison respects order: ids 3, 5 against 5, 3 count as different.
    if (now != held) _provider->setOrderSelectedList(_ticked.rows());
}

QCoro::Task<void> OrderListHolder::deleteAndCancelSelected() {
    // The holder may be destroyed during the waits below. What is needed afterwards is therefore
    // taken now: a guarded pointer, a copy of the selection and the service reference.
    QPointer<OrderListHolder> self(this);
    const QList<OrderModel> selected = selectedOrders();
    InvoiceService& invoices = _services.invoices;
    std::exception_ptr failure;
    try {
        co_await _operations->deleteAndCancelSelectedOrders();
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch block, and the orders
        // must be read again.
        failure = std::current_exception();
    }
    if (failure) {
        const QString why = errorText(failure, QStringLiteral("Deleting or cancelling orders"));
        // Those done before the failure are gone or cancelled now.
        QStringList done;
        // Works out what was done by reading each selected order again: missing or cancelled means
        // done. With A, B and C ticked and a failure at B, A is gone and is named alone. An order
        // without a reference appears by its id, as in #12.
        for (const OrderModel& o : selected) {
            const std::optional<OrderModel> now = co_await invoices.getOrder(o.id().value_or(0));
            if (!now || now->orderState() == OrderStatus::canceled)
                done << o.orderRef().value_or(QStringLiteral("#%1").arg(o.id().value_or(0)));
        }
        // Thrown before the clearing below, so this method does not clear the ticks after a
        // failure.
        throw AppException(QStringLiteral("doclist.bulk_stopped"),
                           {{QStringLiteral("error"), why},
                            {QStringLiteral("done"),
                             done.isEmpty() ? translate(QStringLiteral("doclist.bulk_none_done"))
                                            : done.join(QStringLiteral(", "))}},
                           QStringLiteral("The bulk action stopped: ") + why);
    }
    if (self) {
        _ticked.clear();
        model().clearSelection();
    }
}

}  // namespace kordavel
