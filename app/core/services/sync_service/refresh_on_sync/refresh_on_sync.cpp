/*
 * Runs a stored reload once after a burst of data changes. The bus hands the touched tables to
 * changed(); a match with _keys starts the single-shot timer, whose timeout calls _reload.
 * refreshOnSync() supplies the keys and setReload() the action, and an event has no effect until
 * both have been called.
 */
#include "core/services/sync_service/refresh_on_sync/refresh_on_sync.h"

#include "core/services/bus_service/events/data_changed_event.h"

namespace kordavel {

RefreshOnSync::RefreshOnSync(BusService& bus, std::chrono::milliseconds quiet, QObject* parent)
    : QObject(parent), _bus(bus) {
    _timer.setSingleShot(true);
    _timer.setInterval(quiet);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (!_disposed && _reload) _reload();
    });
}

void RefreshOnSync::refreshOnSync(QSet<QString> syncKeys) {
    if (_subscription.isActive() || _disposed) return;
    _keys = std::move(syncKeys);
    _subscription = _bus.on<DataChangedEvent>(
        [this](const DataChangedEvent& event) { changed(event.tables()); });
}

void RefreshOnSync::setReload(std::function<void()> reload) {
    _reload = std::move(reload);
}

void RefreshOnSync::dispose() {
    // Final: refreshOnSync() and changed() return at once from here on, and nothing clears the
    // flag.
    _disposed = true;
    _timer.stop();
    _subscription.cancel();
}

void RefreshOnSync::changed(const QSet<QString>& tables) {
    if (_disposed || !_reload || !tables.intersects(_keys)) return;
    // Starting a running timer restarts it: with 400 ms of quiet, events at 0 and 300 ms give one
    // reload at 700 ms.
    _timer.start();
}

QSet<QString> RefreshOnSync::orderListKeys() {
    return {"order",         "order_line", "partner", "delivery",
            "delivery_line", "invoice",    "ticket",  "payment"};
}
QSet<QString> RefreshOnSync::productListKeys() {
    return {"product", "product_catalog", "file"};
}
QSet<QString> RefreshOnSync::deliveryListKeys() {
    return {"delivery", "delivery_line"};
}
QSet<QString> RefreshOnSync::partnerListKeys() {
    return {"partner", "address"};
}
QSet<QString> RefreshOnSync::accountingReportKeys() {
    return {"order", "invoice", "payment", "ticket", "account_move", "account_move_line"};
}
QSet<QString> RefreshOnSync::invoiceListKeys() {
    return {"invoice", "invoice_line", "payment", "partner"};
}
QSet<QString> RefreshOnSync::ticketListKeys() {
    return {"ticket", "ticket_line"};
}

}  // namespace kordavel
