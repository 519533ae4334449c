#pragma once

#include "core/services/bus_service/bus_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kordavel {

class PermissionService;

// The guard of the writes inside a page that every member may open (users and permissions,
// settings, accountant link): each write control is registered with the permission it needs and
// is enabled only while the permission service grants it, as it stands now (an owner or a device
// working alone: always; a member whose set is not known: never). A change of the permissions
// re-applies every control. A write started by other means asks `allows` first.
class PermissionGate : public QObject {
    Q_OBJECT
  public:
    PermissionGate(const PermissionService& permissions, BusService& bus, QObject* parent);

    // Enables the control only while the permission is granted; its tooltip says why not.
    void guard(QWidget* control, const QString& permission);
    bool allows(const QString& permission) const;
    // Re-applies every control (also done on every change of the permissions).
    void apply();

  private:
    struct Guarded {
        QPointer<QWidget> control;
        QString permission;
        QString tooltip;
    };

    const PermissionService& _permissions;
    BusSubscription _changes;
    QList<Guarded> _guarded;
};

}  // namespace kordavel
