#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Fires events when the network comes back or the application resumes.
// Only what start-up calls is declared so far; the owning subsystem adds the rest and fills its
// slot in registerServices.
class ConnectivityWatcher {
  public:
    virtual ~ConnectivityWatcher() = default;
    virtual void start() = 0;
};

}  // namespace kordavel
