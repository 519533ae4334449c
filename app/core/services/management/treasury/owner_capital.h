#pragma once

#include "core/services/management/treasury/working_capital_service.h"

namespace kordavel {

class PermissionService;

// The owner's injections and withdrawals as a member records or deletes them. Both need
// `manage_payments`, checked before anything is written (key "wc.err.forbidden"); reading the
// figures needs nothing more than the page.
class OwnerCapital {
  public:
    static constexpr const char* kPermission = "manage_payments";

    OwnerCapital(WorkingCapitalService& capital, PermissionService& permissions)
        : _capital(capital), _permissions(permissions) {}

    bool allowed() const;
    QCoro::Task<qint64> record(CapitalMovementRequest request);
    QCoro::Task<void> erase(qint64 accountMoveId);
    WorkingCapitalService& service() const { return _capital; }

  private:
    void require() const;

    WorkingCapitalService& _capital;
    PermissionService& _permissions;
};

}  // namespace kordavel
