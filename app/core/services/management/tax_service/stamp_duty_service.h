#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// The stamp-duty settings in force.
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class StampDutyService {
  public:
    virtual ~StampDutyService() = default;
    // Subscribes to company changes, then reads the settings once.
    virtual QCoro::Task<void> start() = 0;
};

}  // namespace kordavel
