#pragma once

#include "core/models/business/delivery_model.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

namespace kordavel {

class DeliveryProvider;
struct ScreenServices;

// Asks the carrier about the deliveries of a list page that it carries (a platform reference
// "DL..." or a Yalidine tracking "yal-...") and moves each on as the carrier says: a picked-up
// pending delivery is shipped, a delivered one marked delivered. Each delivery is asked about
// at most once every 120 s (by the clock of the screens); the ones it could not follow (unknown
// at the carrier, or the carrier failing) are remembered, so that the list hands them back to
// the user's buttons. A return is never asked about: it keeps the reference of the parcel it
// reverses, and is received by hand. One run at a time.
class CarrierFollowUpRunner : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kIntervalSeconds = 120;

    explicit CarrierFollowUpRunner(ScreenServices& services, QObject* parent = nullptr);

    // The number of status changes applied; 0 at once while a run is in progress.
    QCoro::Task<int> run(DeliveryProvider& provider, QList<DeliveryModel> deliveries);
    bool cannotFollow(qint64 deliveryId) const { return _cannotFollow.contains(deliveryId); }
    bool busy() const { return _busy; }

  private:
    ScreenServices& _s;
    QHash<qint64, QDateTime> _lastAttempt;
    QSet<qint64> _cannotFollow;
    bool _busy = false;
};

// Whether the reference, trimmed, is one a carrier follows: "DL..." or a Yalidine tracking.
bool isCarrierReference(const std::optional<QString>& reference);

}  // namespace kordavel
