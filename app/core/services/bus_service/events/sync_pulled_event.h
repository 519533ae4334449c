#pragma once

#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// The coordinator pulled remote changes.
class SyncPulledEvent : public BusEvent {};

}  // namespace kordavel
