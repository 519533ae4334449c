#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Turns local table updates into bus events.
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class SyncChangeDetector {
  public:
    virtual ~SyncChangeDetector() = default;
    // Once per process; a second call does nothing.
    virtual void start() = 0;
};

}  // namespace kordavel
