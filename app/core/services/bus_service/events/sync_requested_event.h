#pragma once

#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// A full synchronisation sweep is asked for.
class SyncRequestedEvent : public BusEvent {};

}  // namespace kordavel
