#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// The process-wide cash state.
class CashAppState {
  public:
    virtual ~CashAppState() = default;
    // Reads the station and registers; swallows every error and never fails.
    virtual QCoro::Task<void> init() = 0;
};

}  // namespace kordavel
