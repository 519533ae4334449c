#pragma once

#include <QCoro/QCoroTask>

namespace kordavel {

// Erases the local data when the bound company is reset: on the user's request (after the back
// end reset it everywhere) or when the back end announces a reset made elsewhere.
class CompanyResetService {
  public:
    virtual ~CompanyResetService() = default;
    // First call only: listens for the resets the back end announces.
    virtual void start() = 0;
    // Asks the back end to reset the bound company (when bound and signed in), then wipes the
    // local data. A refusal or a missing network fails here and erases nothing.
    virtual QCoro::Task<void> resetCompany() = 0;
    // Copies the database file aside, starts the company context afresh, recreates the local
    // data and fires CompanyWipedEvent. Callers that come during a wipe share it.
    virtual QCoro::Task<void> wipeLocalData(bool byThisDevice = false) = 0;
};

}  // namespace kordavel
