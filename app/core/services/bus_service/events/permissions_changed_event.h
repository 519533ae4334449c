#pragma once

#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// The answers of the permission checks changed (a refresh, or the stored set read at start):
// screens that show or hide actions by permission ask again.
class PermissionsChangedEvent : public BusEvent {};

}  // namespace kordavel
