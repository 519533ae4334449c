/*
 * Switches registered widgets on or off to match the permission service. Registration and the bus
 * subscription made in the constructor both end in the same pass over the whole list.
 */
#include "apps/core/router/permission_gate.h"

#include "core/services/bus_service/events/permissions_changed_event.h"
#include "core/services/localization/localization.h"
#include "core/services/permissions/permission_service.h"

namespace kordavel {

PermissionGate::PermissionGate(const PermissionService& permissions, BusService& bus,
                               QObject* parent)
    : QObject(parent), _permissions(permissions) {
    _changes = bus.on<PermissionsChangedEvent>([this](const PermissionsChangedEvent&) { apply(); });
}

bool PermissionGate::allows(const QString& permission) const {
    return _permissions.hasPermission(permission);
}

void PermissionGate::guard(QWidget* control, const QString& permission) {
    // The control's own tooltip is saved first, since a refusal overwrites it and a later grant
    // restores it.
    _guarded.append({control, permission, control->toolTip()});
    apply();
}

void PermissionGate::apply() {
    // Destroyed controls leave null pointers, which must go before the loop dereferences them.
    _guarded.removeIf([](const Guarded& g) { return g.control.isNull(); });
    for (const Guarded& g : _guarded) {
        const bool allowed = allows(g.permission);
        g.control->setEnabled(allowed);
        g.control->setToolTip(allowed ? g.tooltip : translate(QStringLiteral("page.not_allowed")));
    }
}

}  // namespace kordavel
