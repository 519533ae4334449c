/*
 * Turns bus traffic into plain strings that a test can compare with an expected list, and spins
 * the event loop until they have arrived. The log subscribes when built and appends to its public
 * list during delivery, so a test provokes events, waits on a condition over the list, then
 * compares or takes the lines. Events of other types than the five handled here leave no line.
 */
#pragma once

#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/company_reset_event.h"
#include "core/services/bus_service/events/company_wiped_event.h"
#include "core/services/bus_service/events/connectivity_restored_event.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/bus_service/events/local_data_changed_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace kordavel::test {

// The synchronisation's bus events as short lines, in the order delivered: "local order",
// "data order,order_line" (keys sorted), "restored", "sync", "wiped this device" / "wiped".
class SyncEventLog {
  public:
    // The callback captures this, so the log must not be moved or copied while it is subscribed.
    explicit SyncEventLog(BusService& bus)
        : _subscription(bus.on([this](const BusEvent& event) { note(event); })) {}

    QStringList lines;

    QStringList take() {
        QStringList taken = lines;
        lines.clear();
        return taken;
    }

  private:
    void note(const BusEvent& event) {
        if (const auto* local = dynamic_cast<const LocalDataChangedEvent*>(&event)) {
            lines << QStringLiteral("local ") + local->syncKey();
        } else if (const auto* data = dynamic_cast<const DataChangedEvent*>(&event)) {
            // Sorting makes the line independent of the set's order: order_line and order give
            // "data order,order_line" either way round.
            QStringList keys(data->tables().begin(), data->tables().end());
            std::sort(keys.begin(), keys.end());
            lines << QStringLiteral("data ") + keys.join(u',');
        } else if (dynamic_cast<const ConnectivityRestoredEvent*>(&event)) {
            lines << QStringLiteral("restored");
        } else if (dynamic_cast<const SyncRequestedEvent*>(&event)) {
            lines << QStringLiteral("sync");
        } else if (const auto* wiped = dynamic_cast<const CompanyWipedEvent*>(&event)) {
            lines << (wiped->byThisDevice() ? QStringLiteral("wiped this device")
                                            : QStringLiteral("wiped"));
        }
    }

    // Declared after the lines, so the list exists before the first event can arrive and outlives
    // the subscription.
    BusSubscription _subscription;
};

// Runs the event loop until the condition holds, for at most `ms`; whether it holds.
inline bool spinUntil(const std::function<bool()>& condition, int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition met in the very last pass still counts after the deadline.
    return condition();
}

}  // namespace kordavel::test
