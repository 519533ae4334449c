#pragma once

#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class DatabaseService;

// Where a shipment stands on its status panel: the index of its step label, and whether it
// stopped without being delivered.
struct ShipmentProgress {
    int step = 0;
    bool failed = false;
    bool operator==(const ShipmentProgress&) const = default;
};

// The moves of a local delivery that follow from a carrier's status, in order: sent applies to
// a pending delivery only, done to a sent one.
QList<DeliveryStatus> carrierSteps(bool delivered, DeliveryStatus state, bool moved);

// The platform's status words (exact, case-sensitive); steps Booked, Driver, Picked up,
// Delivered.
struct DeliveryShipmentStatus {
    static ShipmentProgress progress(const QString& status);
    static QList<DeliveryStatus> steps(const QString& status, DeliveryStatus state);
};

// The carrier Yalidine's French status words, trimmed; steps Created, With Yalidine, Delivered.
struct YalidineStatus {
    static ShipmentProgress progress(const std::optional<QString>& status);
    static QList<DeliveryStatus> steps(const std::optional<QString>& status, DeliveryStatus state);
};

// Whether a carrier integration follows the reference: a platform reference ("DL...") while the
// platform is usable, else a Yalidine tracking number while Yalidine is usable.
bool carrierDrives(const std::optional<QString>& reference, bool platformUsable,
                   bool yalidineUsable);

class CarrierRules {
  public:
    explicit CarrierRules(DatabaseService& database) : _database(database) {}

    // Every carrier but Yalidine takes perishable goods.
    static bool acceptsPerishable(const std::optional<QString>& carrier);
    // Whether one of the order lines sells a perishable catalogue; false without a query when
    // no id is given.
    QCoro::Task<bool> holdsPerishable(QList<std::optional<qint64>> orderLineIds);

  private:
    DatabaseService& _database;
};

}  // namespace kordavel
