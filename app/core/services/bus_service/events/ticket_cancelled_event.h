#pragma once

#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// A till ticket was cancelled.
class TicketCancelledEvent : public BusEvent {};

}  // namespace kordavel
