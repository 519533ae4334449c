/*
 * Moves the stamp-duty settings between the company row and the process-wide StampDuty. Reading
 * goes one way only: load() selects the column, parses it and installs the result, and both
 * start() and refresh() wrap it to decide which failures are logged. Saving writes the row in a
 * transaction and installs after the commit, then announces the company table as changed. Once
 * start() has subscribed, that event brings the service back to refresh().
 */
#include "core/services/management/tax_service/stamp_duty_service_impl.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/company.g.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

StampDutyServiceImpl::StampDutyServiceImpl(DatabaseService& database, BusService& bus,
                                           CompanySync& companySync)
    : _database(database), _bus(bus), _companySync(companySync) {}

QCoro::Task<void> StampDutyServiceImpl::start() {
    // The caller may call start() again after a locked database, so an active subscription is kept
    // and not doubled. Subscribing comes before the read, so a change announced while the read is
    // pending still causes a reload.
    if (!_companyChanges.isActive()) {
        _companyChanges = _bus.on<DataChangedEvent>([this](const DataChangedEvent& event) {
            if (event.tables().contains(QStringLiteral("company")))
                startDetached([this] { return refresh(); }, QStringLiteral("Stamp duty reload"));
        });
    }
    // A database that another program holds locked is the caller's to try again.
    const Outcome<void> loaded = co_await capture(load());
    // Only an unavailable file reaches the caller; any other failure is logged below and start()
    // ends normally.
    if (isFileUnavailable(loaded.failure())) loaded.rethrow();
    warnIfFailed(loaded.failure());
}

QCoro::Task<StampDutySettings> StampDutyServiceImpl::refresh() {
    warnIfFailed((co_await capture(load())).failure());
    co_return StampDuty::settings();
}

QCoro::Task<void> StampDutyServiceImpl::load() {
    AppDatabase& db = _database.database();
    // Only the one column: the rest of the row does not decide the settings.
    const SqlRows rows =
        co_await db.select("SELECT \"Stamp_duty\" FROM \"Company\" WHERE \"ID\" = 1");
    std::optional<QString> stored;
    // A missing row and a NULL column both leave `stored` empty, and parse() receives the same
    // "nothing stored" for either.
    if (!rows.isEmpty() && !rows.first().value(QStringLiteral("Stamp_duty")).isNull())
        stored = rows.first().value(QStringLiteral("Stamp_duty")).toString();
    // Installing is the last step: if the select or the parse throws, the settings in force have
    // not been touched.
    StampDuty::install(StampDutySettings::parse(stored));
}

void StampDutyServiceImpl::warnIfFailed(const std::exception_ptr& failure) {
    if (!failure) return;
    Logger::warning(QStringLiteral("Stamp-duty settings not reloaded, those in force stay: ") +
                    failureMessage(failure));
}

QCoro::Task<void> StampDutyServiceImpl::save(StampDutySettings settings) {
    // The lambda may refer to `settings` because it lives in this coroutine's frame, which lasts
    // until the awaited transaction ends.
    co_await _database.database().transaction(
        [this, &settings](Transaction& tx) { return store(tx, std::move(settings)); });
}

QCoro::Task<void> StampDutyServiceImpl::store(Transaction& tx, StampDutySettings settings) {
    CompanyCompanion row;
    row.stampDuty = std::optional<QString>(settings.toJsonString());
    const qint64 updated = co_await tx.updateWhere(_database.database().company(), std::move(row),
                                                   QStringLiteral("\"ID\" = 1"));
    // Thrown inside the transaction and before the commit hook is registered, so nothing is
    // marked, installed or announced.
    if (updated == 0)
        throw AppException(QStringLiteral("Failed to save stamp duty: no company row"));
    co_await _companySync.markDirty(tx);
    // Waits for the commit so that a rollback cannot leave the process on settings the database
    // does not hold. The install precedes the event so that listeners computing a duty already get
    // the new rules.
    tx.afterCommit([this, settings = std::move(settings)] {
        StampDuty::install(settings);
        _bus.fireEvent(DataChangedEvent({QStringLiteral("company")}));
    });
}

}  // namespace kordavel
