#pragma once

#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// The local data of the company was wiped.
class CompanyWipedEvent : public BusEvent {
  public:
    explicit CompanyWipedEvent(bool byThisDevice) : _byThisDevice(byThisDevice) {}
    // Whether this device asked for the reset.
    bool byThisDevice() const { return _byThisDevice; }

  private:
    bool _byThisDevice;
};

}  // namespace kordavel
