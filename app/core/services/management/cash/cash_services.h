#pragma once

#include <memory>

namespace kordavel {

class AppDatabase;
class CashAuthService;
class CashRegisterService;
class CashReportService;
class CashStationService;
class CashStore;

// The cash register services of the process, wired once: the one store and the user, station
// and register services it is shared by, and the report service built here over them.
class CashServices {
  public:
    CashServices(CashStore& store, CashAuthService& auth, CashStationService& station,
                 CashRegisterService& registers);
    // With the register service built for it, and owned from now on.
    CashServices(CashStore& store, CashAuthService& auth, CashStationService& station,
                 std::unique_ptr<CashRegisterService> registers);
    ~CashServices();
    CashServices(const CashServices&) = delete;
    CashServices& operator=(const CashServices&) = delete;

    CashStore& store() { return _store; }
    CashAuthService& auth() { return _auth; }
    CashStationService& station() { return _station; }
    CashRegisterService& registers() { return _registers; }
    CashReportService& reports() { return *_reports; }
    // The store's database.
    AppDatabase& db();

  private:
    CashStore& _store;
    CashAuthService& _auth;
    CashStationService& _station;
    std::unique_ptr<CashRegisterService> _ownedRegisters;
    CashRegisterService& _registers;
    std::unique_ptr<CashReportService> _reports;
};

}  // namespace kordavel
