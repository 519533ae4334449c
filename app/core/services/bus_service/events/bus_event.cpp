/*
 * Defines the virtual destructor of the event base out of line.
 */
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

BusEvent::~BusEvent() = default;

}  // namespace kordavel
