#pragma once

#include "apps/core/my_documents/presentation/documents_routed_page.h"
#include "core/models/enums/enums.h"

#include <QCoro/QCoroTask>

#include <optional>

class QPushButton;

namespace kordavel {

class OrderListHolder;
class RouterLocation;
struct OrderListRow;
struct ScreenServices;

// "Sales" and "Purchases": the order type the list shows (sales until one is chosen). Choosing
// the other one lists its first page; the route stays.
class OrderTypeSwitch : public QWidget {
    Q_OBJECT
  public:
    explicit OrderTypeSwitch(OrderListHolder& holder, QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    OrderListHolder& _holder;
    QPushButton* _sell = nullptr;
    QPushButton* _buy = nullptr;
};

// The routed order list ("orders", "ventes", "achats"): the device pages over the application's
// order list holder, which it sets to the route's type (sales when it has none) when it opens.
// Each row deletes (a draft made here) or cancels, opens, prints, confirms a draft and starts
// the delivery of a confirmed order; the header adds a new order of the type on show and deletes
// or cancels the ticked orders.
class OrderListPage : public DocumentsRoutedPage {
    Q_OBJECT
  public:
    OrderListPage(OrderListHolder& holder, ScreenServices& services, RouterLocation& router,
                  std::optional<OrderType> type, QWidget* parent = nullptr);

  private:
    void rowAction(const QString& action, const OrderListRow& row);
    QCoro::Task<void> deleteOrCancel(OrderListRow row);
    QCoro::Task<void> print(OrderListRow row);
    QCoro::Task<void> confirm(OrderListRow row);
    QCoro::Task<void> startDelivery(OrderListRow row);
    QCoro::Task<void> bulk();

    OrderListHolder& _holder;
    ScreenServices& _services;
    RouterLocation& _router;
};

}  // namespace kordavel
