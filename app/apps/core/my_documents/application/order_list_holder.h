#pragma once

#include "apps/core/my_documents/application/document_list_support.h"
#include "core/components/list/paged_list_holder.h"
#include "core/models/business/order_model.h"
#include "core/services/management/stock_move/order_progress.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace kordavel {

class OrderListOperations;
class OrderProvider;
struct ScreenServices;

// One order as the list shows it: the order and its delivery progress (none when not known).
struct OrderListRow {
    OrderModel order;
    std::optional<OrderProgress> progress;
};

// The state holder of the sale and purchase order lists, for the application's life: the list's
// page, search, sort and selection over the order state holder and its list operations, which
// the editor's holder shares in shape. Each page of orders comes with its delivery progress. The
// holder follows the pages the operations load on their own (after an action, 400 ms after a
// change of the orders' tables) and mirrors the ticked orders, whatever their page, into the
// order state's selection, on which the bulk action works. A newer load overtakes an older one:
// the slow answer of the other type is dropped.
class OrderListHolder : public PagedListHolder<OrderListRow> {
    Q_OBJECT
  public:
    OrderListHolder(ScreenServices& services, QObject* parent = nullptr,
                    std::chrono::milliseconds quiet = std::chrono::milliseconds(400));
    ~OrderListHolder() override;

    OrderProvider& provider() const { return *_provider; }
    OrderListOperations& operations() const { return *_operations; }
    // The type listed; none until the list first opens.
    std::optional<OrderType> type() const;
    // Sets the type and lists its first page, with the search and sort on show.
    void loadOrders(OrderType type);
    // The ticked orders, in the order they were ticked.
    QList<OrderModel> selectedOrders() const;

    // The bulk action: delete the drafts, cancel (and credit) the others, one after the other.
    // A failure stops it; its text then names the orders already done.
    QCoro::Task<void> deleteAndCancelSelected();

  signals:
    void rowAction(const QString& action, const OrderListRow& row);

  private:
    // Starts the list's load (the task itself never reaches the holder).
    QCoro::Task<Pagination<OrderListRow>> fetchPage(ListQuery query);
    void follow();
    void mirrorSelection();

    ScreenServices& _services;
    OrderProvider* _provider = nullptr;
    OrderListOperations* _operations = nullptr;
    TickedRows<OrderModel> _ticked;
    // Loads started by the list and still running, shared with the loads' tasks: a page the
    // operations load on their own is shown only when no load of the list overtook it.
    struct Loads {
        int asked = 0;
        int inFlight = 0;
    };
    std::shared_ptr<Loads> _loads = std::make_shared<Loads>();
    QList<OrderModel> _shown;
};

}  // namespace kordavel
