/*
 * Merges bus events and database table reports into one delayed reload. Both sources call
 * noticed(), which numbers the change and starts a wait; only the wait holding the latest number
 * runs the callback. dispose(), also called on destruction, ends both sources and turns waits
 * already started into no-ops.
 */
#include "core/components/data_change/data_change_listener.h"

#include "core/components/ui_helper/ui_helper.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "norvane_shared/helpers/logger/console_logger.h"

namespace kordavel {

DataChangeListener::DataChangeListener(BusService& bus, DatabaseService& database, Watched watched,
                                       std::function<void()> onDataChanged, QObject* page,
                                       std::chrono::milliseconds quiet)
    : QObject(page),
      _watched(std::move(watched)),
      _onDataChanged(std::move(onDataChanged)),
      _quiet(quiet) {
    if (!_watched.keys.isEmpty())
        _subscription = bus.on<DataChangedEvent>([this](const DataChangedEvent& event) {
            if (event.touches(_watched.keys)) noticed();
        });
    if (_watched.anyTable || !_watched.tables.isEmpty()) {
        Database& db = database.database();
        _tables = connect(&db, &Database::tablesChanged, this, [this](const TableSet& tables) {
            if (_watched.anyTable || tables.intersects(_watched.tables)) noticed();
        });
    }
}

DataChangeListener::~DataChangeListener() {
    dispose();
}

void DataChangeListener::noticed() {
    if (_disposed) return;
    const quint64 serial = ++_serial;
    _pending = true;
    UIHelper::timer().after(_quiet, this, [this, serial] {
        // Earlier waits are not cancelled but find a newer serial: with a quiet time of 400 ms,
        // changes at 0 and 300 ms end their waits at 400 and 700, and only the second reloads.
        if (serial != _serial || _disposed) return;
        // Cleared before the callback, so that a change noticed during the reload can set it
        // again.
        _pending = false;
        if (!_onDataChanged) return;
        try {
            _onDataChanged();
        } catch (const std::exception& error) {
            ConsoleLogger(QStringLiteral("Screens"))
                .error(QStringLiteral("Reload after a data change: ") +
                       QString::fromUtf8(error.what()));
        }
    });
}

void DataChangeListener::dispose() {
    _disposed = true;
    _pending = false;
    _subscription.cancel();
    disconnect(_tables);
}

}  // namespace kordavel
