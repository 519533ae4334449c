#pragma once

#include <QDateTime>

namespace kordavel {

// The time of day, so that what depends on it (token expiry, stamps) can be driven by a test.
class Clock {
  public:
    virtual ~Clock() = default;
    // Now, in UTC.
    virtual QDateTime now() const = 0;
};

// The system's clock.
class SystemClock : public Clock {
  public:
    QDateTime now() const override;
};

}  // namespace kordavel
