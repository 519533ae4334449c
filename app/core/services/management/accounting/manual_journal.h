#pragma once

#include "core/models/business/account_move_model.h"

#include <QCoro/QCoroTask>

namespace kordavel {

class AccountingService;
class PermissionService;

// The entries a member posts, edits or deletes by hand. Each needs `manage_accounting`, checked
// before anything is written: the screens hide these actions without it, and a write that
// reaches here anyway is refused with the key "fin.err.forbidden".
class ManualJournal {
  public:
    static constexpr const char* kPermission = "manage_accounting";

    ManualJournal(AccountingService& accounting, PermissionService& permissions)
        : _accounting(accounting), _permissions(permissions) {}

    bool allowed() const;
    QCoro::Task<qint64> add(AccountMoveModel move);
    QCoro::Task<void> replace(qint64 id, AccountMoveModel move);
    QCoro::Task<void> erase(qint64 id);

  private:
    void require() const;

    AccountingService& _accounting;
    PermissionService& _permissions;
};

}  // namespace kordavel
