#pragma once

#include "core/services/bus_service/bus_service.h"
#include "core/services/sync_service/company_reset_service.h"

#include <memory>
#include <optional>

namespace kordavel {

class AuthService;
class CompanyResetEvent;
class CurrentContextService;
class DatabaseService;
class Latch;

class CompanyResetServiceImpl : public CompanyResetService {
  public:
    CompanyResetServiceImpl(BusService& bus, DatabaseService& database,
                            CurrentContextService& context, AuthService& auth);
    ~CompanyResetServiceImpl() override;

    void start() override;
    QCoro::Task<void> resetCompany() override;
    QCoro::Task<void> wipeLocalData(bool byThisDevice = false) override;

    // How many announced resets were dealt with so far, ignored or wiped.
    int resetsHandled() const { return _handled; }

  private:
    QCoro::Task<void> handleAnnounced(qint64 companyId, std::optional<qint64> epoch);
    QCoro::Task<void> reactTo(qint64 companyId, std::optional<qint64> epoch);
    QCoro::Task<void> askBackend();
    QCoro::Task<void> wipe(bool byThisDevice);

    BusService& _bus;
    DatabaseService& _database;
    CurrentContextService& _context;
    AuthService& _auth;
    BusSubscription _subscription;
    std::shared_ptr<Latch> _wiping;
    // This device's own reset request while the back end has not answered it.
    std::shared_ptr<Latch> _asking;
    int _handled = 0;
};

}  // namespace kordavel
