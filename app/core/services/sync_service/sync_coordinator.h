#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Schedules pushes, pulls and the full sweep.
class SyncCoordinator {
  public:
    virtual ~SyncCoordinator() = default;
    // Once per process; handles its own errors.
    virtual QCoro::Task<void> start() = 0;
};

}  // namespace kordavel
