#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace kordavel {

class PermissionService;

// The permission each guarded route needs, by route name. A route without an entry needs none.
const QMap<QString, QString>& routePermissions();

// Whether the current member may open the route of that name, as the permission service answers
// now: an owner, or a device working alone, opens every route; a member whose permission set is
// not known is refused the guarded ones; the last set obtained holds offline. No name, or a name
// without entry, is allowed. Nothing is cached here.
bool canOpenRoute(const PermissionService& permissions, const std::optional<QString>& name);

}  // namespace kordavel
