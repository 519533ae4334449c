#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Fires events when the network comes back or the application resumes.
class ConnectivityWatcher {
  public:
    virtual ~ConnectivityWatcher() = default;
    virtual void start() = 0;
};

}  // namespace kordavel
