#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Schedules pushes, pulls and the full sweep.
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class SyncCoordinator {
  public:
    virtual ~SyncCoordinator() = default;
    // Once per process; handles its own errors.
    virtual QCoro::Task<void> start() = 0;
};

}  // namespace kordavel
