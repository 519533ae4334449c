#pragma once

#include "core/models/business/stamp_duty_settings.h"

#include <QCoro/QCoroTask>

namespace kordavel {

// Keeps the process-wide stamp-duty settings (StampDuty) in step with the company row.
class StampDutyService {
  public:
    virtual ~StampDutyService() = default;
    // Subscribes once to company changes, then reads the settings: fails when another program
    // holds the database locked (the settings in force stay), so that the caller tries again.
    virtual QCoro::Task<void> start() = 0;
    // Installs the settings stored in the company row (the legacy ones when there are none) and
    // gives them; a failed read keeps the settings in force.
    virtual QCoro::Task<StampDutySettings> refresh() = 0;
    // Stores the settings in the company row, installs them and queues the company for the next
    // push; fails, changing nothing, when there is no company row.
    virtual QCoro::Task<void> save(StampDutySettings settings) = 0;
};

}  // namespace kordavel
