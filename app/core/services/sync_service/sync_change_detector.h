#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Turns local table updates into bus events.
class SyncChangeDetector {
  public:
    virtual ~SyncChangeDetector() = default;
    // Once per process; a second call does nothing.
    virtual void start() = 0;
};

}  // namespace kordavel
