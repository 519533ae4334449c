#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace kordavel {

// The permissions of the signed-in member in the current company.
class PermissionService {
  public:
    virtual ~PermissionService() = default;
    // Reloads the permission set; never fails.
    virtual QCoro::Task<void> refresh() = 0;
    // Answers from the last refresh, without any I/O.
    virtual bool hasPermission(const QString& key) const = 0;
    // Whether the signed-in user's own membership of the company was found with the role
    // "owner"; anything not known so (no company, no answer yet, no membership) is not.
    virtual bool isOwner() const { return false; }
};

}  // namespace kordavel
