#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// The stamp-duty settings in force.
class StampDutyService {
  public:
    virtual ~StampDutyService() = default;
    // Subscribes to company changes, then reads the settings once.
    virtual QCoro::Task<void> start() = 0;
};

}  // namespace kordavel
