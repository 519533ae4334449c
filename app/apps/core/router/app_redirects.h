#pragma once

#include "core/models/enums/cash_enums.h"

#include <QString>

#include <optional>

namespace kordavel {

class CashAppState;
class CurrentContextService;
class PermissionService;

// The till's redirect: a till station stays on the till's pages ("/till" and below), an
// administration station leaves them for the dashboard.
std::optional<QString> tillModeRedirect(StationMode mode, const QString& path);

// The router's top-level redirect, asked for every location with its path and the name of the
// deepest matched route: company set-up first ("/onboarding" until the context is initialised),
// then the till mode, then the route's permission ("/no-access"), and "/" to the dashboard when
// it may be opened. Everything is read at each call.
class AppRedirects {
  public:
    AppRedirects(const CurrentContextService& context, const CashAppState& cash,
                 const PermissionService& permissions)
        : _context(context), _cash(cash), _permissions(permissions) {}

    std::optional<QString> operator()(const QString& path,
                                      const std::optional<QString>& deepestName) const;

  private:
    const CurrentContextService& _context;
    const CashAppState& _cash;
    const PermissionService& _permissions;
};

}  // namespace kordavel
