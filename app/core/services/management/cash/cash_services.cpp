/*
 * Binds the shared cash services together and builds the report service over the same store and
 * register service that the accessors hand out.
 */
#include "core/services/management/cash/cash_services.h"

#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_report_service_impl.h"
#include "core/services/management/cash/cash_store.h"

namespace kordavel {

CashServices::CashServices(CashStore& store, CashAuthService& auth, CashStationService& station,
                           CashRegisterService& registers)
    : _store(store),
      _auth(auth),
      _station(station),
      _registers(registers),
      _reports(std::make_unique<CashReportServiceImpl>(store, registers)) {}

// Member order matters: _ownedRegisters is declared before _registers, so the pointer is filled
// before it is dereferenced, and _reports, declared last, is destroyed before the register service
// it was built over.
CashServices::CashServices(CashStore& store, CashAuthService& auth, CashStationService& station,
                           std::unique_ptr<CashRegisterService> registers)
    : _store(store),
      _auth(auth),
      _station(station),
      _ownedRegisters(std::move(registers)),
      _registers(*_ownedRegisters),
      _reports(std::make_unique<CashReportServiceImpl>(store, *_ownedRegisters)) {}

// Defined here because the header only forward-declares the types that its unique_ptr members
// delete.
CashServices::~CashServices() = default;

AppDatabase& CashServices::db() {
    return _store.db();
}

}  // namespace kordavel
