#pragma once

#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// The network came back.
class ConnectivityRestoredEvent : public BusEvent {};

}  // namespace kordavel
