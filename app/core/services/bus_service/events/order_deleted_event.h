#pragma once

#include "core/models/business/order_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// An order was deleted (after one event per deleted line).
class OrderDeletedEvent : public BusEvent {
  public:
    explicit OrderDeletedEvent(OrderModel order) : _order(std::move(order)) {}
    const OrderModel& order() const { return _order; }

  private:
    OrderModel _order;
};

}  // namespace kordavel
