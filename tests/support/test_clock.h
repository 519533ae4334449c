#pragma once

#include "core/helpers/clock/clock.h"

namespace kordavel::test {

// A clock the test moves by hand; it starts at the system's time.
class ManualClock : public Clock {
  public:
    QDateTime now() const override { return _now; }
    void set(QDateTime now) { _now = std::move(now); }
    void advanceSeconds(qint64 seconds) { _now = _now.addSecs(seconds); }

  private:
    QDateTime _now = QDateTime::currentDateTimeUtc();
};

}  // namespace kordavel::test
