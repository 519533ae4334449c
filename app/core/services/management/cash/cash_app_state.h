#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// The process-wide cash state.
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class CashAppState {
  public:
    virtual ~CashAppState() = default;
    // Reads the station and registers; swallows every error and never fails.
    virtual QCoro::Task<void> init() = 0;
};

}  // namespace kordavel
