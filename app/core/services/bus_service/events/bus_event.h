#pragma once

namespace kordavel {

// Base of every event carried by the bus; events are immutable values.
class BusEvent {
  public:
    virtual ~BusEvent();

  protected:
    BusEvent() = default;
    BusEvent(const BusEvent&) = default;
    BusEvent& operator=(const BusEvent&) = default;
};

}  // namespace kordavel
