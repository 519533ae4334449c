/*
 * Carries the deleted order line inside the event, so a handler can read its values without
 * looking the line up.
 */
#pragma once

#include "core/models/business/order_line_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// One line of a deleted order.
class OrderLineDeletedEvent : public BusEvent {
  public:
    explicit OrderLineDeletedEvent(OrderLineModel orderLine) : _orderLine(std::move(orderLine)) {}
    const OrderLineModel& orderLine() const { return _orderLine; }

  private:
    OrderLineModel _orderLine;
};

}  // namespace kordavel
