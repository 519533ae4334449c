#pragma once

#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// A delivery was cancelled.
class DeliveryCancelledEvent : public BusEvent {};

}  // namespace kordavel
