/*
 * Asks the carriers where open deliveries stand and moves the deliveries forward to match. A run
 * picks the deliveries that are due, reads both carriers' accesses, asks the carrier that the
 * reference points to, and applies the resulting steps through the provider. Runs do not overlap,
 * and the runner may be destroyed while one is suspended, so its members are touched after an
 * await only once the guard pointer has been checked.
 */
#include "apps/core/delivery/application/carrier_follow_up_runner.h"

#include "apps/core/delivery/application/delivery_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/carriers/shipment_status.h"
#include "core/services/carriers/yalidine_api.h"

#include <QPointer>

namespace kordavel {

namespace {

// Unset clears the busy flag on every way out of a run.
struct BusyFlag {
    QPointer<QObject> owner;
    bool* flag;
    ~BusyFlag() {
        // The flag is a member of the owner, so it may be written only while the owner exists.
        if (owner) *flag = false;
    }
};

// The defaults also serve a delivery for which no carrier was asked: no steps to apply, and not
// counted as missing.
struct Asked {
    QList<DeliveryStatus> steps;
    bool found = true;
};

// The parameters are taken by value so that the coroutine frame owns them across the suspension.
QCoro::Task<Asked> askPlatform(DeliveryPlatformApi api, QString reference, DeliveryStatus state) {
    Asked asked;
    const std::optional<QJsonObject> shipment = co_await api.shipmentByReference(reference);
    if (!shipment) {
        asked.found = false;
        co_return asked;
    }
    // Going through a variant accepts a status sent as text or as a number; a missing one becomes
    // an empty string.
    asked.steps = DeliveryShipmentStatus::steps(
        shipment->value(QStringLiteral("status")).toVariant().toString(), state);
    co_return asked;
}

QCoro::Task<Asked> askYalidine(YalidineApi api, QString reference, DeliveryStatus state) {
    Asked asked;
    const std::optional<YalidineParcel> parcel = co_await api.parcel(reference);
    asked.found = parcel.has_value();
    std::optional<QString> status;
    if (parcel) status = parcel->lastStatus;
    asked.steps = YalidineStatus::steps(status, state);
    co_return asked;
}

}  // namespace

// Surrounding spaces are ignored but case counts for the prefix: " DL12" passes by it, "dl12" does
// not.
bool isCarrierReference(const std::optional<QString>& reference) {
    if (!reference) return false;
    const QString trimmed = reference->trimmed();
    return trimmed.startsWith(QLatin1String("DL")) || YalidineIntegration::isTracking(trimmed);
}

CarrierFollowUpRunner::CarrierFollowUpRunner(ScreenServices& services, QObject* parent)
    : QObject(parent), _s(services) {}

QCoro::Task<int> CarrierFollowUpRunner::run(DeliveryProvider& provider,
                                            QList<DeliveryModel> deliveries) {
    if (_busy) co_return 0;
    const QDateTime now = _s.seams.clock.now();
    // Stands in for the last attempt of a delivery not asked about yet, so that its first attempt
    // is not held back by the interval.
    static const QDateTime never(QDate(2000, 1, 1), QTime(0, 0));
    QList<DeliveryModel> due;
    for (const DeliveryModel& delivery : deliveries) {
        if (!delivery.deliveryId()) continue;
        if (delivery.state() != DeliveryStatus::pending && delivery.state() != DeliveryStatus::sent)
            continue;
        if (!isCarrierReference(delivery.trackingRef())) continue;
        // A return carries its source's reference: the carrier answers for the parcel that went
        // out, not for the goods coming back.
        if (delivery.isReturn()) continue;
        const QDateTime last = _lastAttempt.value(*delivery.deliveryId(), never);
        if (last.secsTo(now) < kIntervalSeconds) continue;
        due.append(delivery);
    }
    if (due.isEmpty()) co_return 0;
    // Nothing is awaited between the busy check and this line, so a second call cannot slip in
    // between. The early returns above leave the flag untouched.
    _busy = true;
    QPointer<CarrierFollowUpRunner> self(this);
    const BusyFlag clear{this, &_busy};
    // This reference lets the second store be built without going through the runner, which may be
    // gone after the first await.
    ScreenServices& s = _s;
    const std::optional<DeliveryIntegration> platform =
        co_await DeliveryIntegrationStore(s.database, s.seams.clock).get();
    const std::optional<YalidineIntegration> yalidine =
        co_await YalidineIntegrationStore(s.database, s.seams.clock).get();
    if (!self) co_return 0;
    int applied = 0;
    for (const DeliveryModel& delivery : due) {
        const qint64 id = *delivery.deliveryId();
        // Recorded before the carrier answers, so a failed attempt also waits out the interval
        // before the next one.
        _lastAttempt.insert(id, now);
        const QString reference = delivery.trackingRef()->trimmed();
        Outcome<Asked> asked = Outcome<Asked>::success(Asked{});
        if (reference.startsWith(QLatin1String("DL")) && platform && platform->usable()) {
            asked =
                co_await capture(askPlatform(platform->api(s.http), reference, delivery.state()));
        } else if (YalidineIntegration::isTracking(reference) && yalidine && yalidine->usable()) {
            asked =
                co_await capture(askYalidine(yalidine->api(s.http), reference, delivery.state()));
        }
        if (!self) co_return applied;
        // A failure is logged and marks this delivery alone; the loop goes on with the others.
        if (!asked.ok()) {
            logFailure(QStringLiteral("Carrier follow-up of delivery %1").arg(id), asked.failure());
            _cannotFollow.insert(id);
            continue;
        }
        if (asked.value().found)
            _cannotFollow.remove(id);
        else
            _cannotFollow.insert(id);
        for (const DeliveryStatus step : asked.value().steps) {
            // The delivery is read again before each step, because the step before or someone else
            // may have changed it. With steps sent and done, a pending delivery is first sent;
            // done is applied only if this new read then shows it as sent.
            const std::optional<DeliveryModel> current = co_await provider.getDelivery(id);
            if (!self) co_return applied;
            if (!current) break;
            if (step == DeliveryStatus::sent && current->state() == DeliveryStatus::pending) {
                co_await provider.sentDelivery(*current);
                ++applied;
            } else if (step == DeliveryStatus::done && current->state() == DeliveryStatus::sent) {
                co_await provider.markDelivered(*current);
                ++applied;
            }
            if (!self) co_return applied;
        }
    }
    co_return applied;
}

}  // namespace kordavel
