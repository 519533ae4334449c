#include "core/services/sync_service/device_binding/device_binding.h"

#include "core/services/database/database_service.h"
#include "core/services/database/sync_state/sync_state_access.h"

namespace kordavel {

QCoro::Task<QString> DeviceBinding::deviceId() {
    SyncStateAccess state(_database.database());
    co_return (co_await state.read()).deviceID;
}

QCoro::Task<std::optional<qint64>> DeviceBinding::boundCompanyId() {
    SyncStateAccess state(_database.database());
    co_return (co_await state.read()).companyID;
}

QCoro::Task<std::optional<QString>> DeviceBinding::changeCursor() {
    SyncStateAccess state(_database.database());
    co_return (co_await state.read()).changeCursor;
}

QCoro::Task<void> DeviceBinding::saveChangeCursor(std::optional<QString> cursor) {
    SyncStateAccess state(_database.database());
    co_await state.saveCursor(std::move(cursor));
}

QCoro::Task<std::optional<qint64>> DeviceBinding::dataEpoch() {
    SyncStateAccess state(_database.database());
    co_return SyncStateAccess::dataEpoch((co_await state.read()).changeCursor);
}

namespace {

QCoro::Task<void> bindIn(AppDatabase& database, Transaction& tx, qint64 companyId) {
    SyncStateAccess state(database, tx);
    co_await state.bind(companyId);
}

QCoro::Task<bool> mayUseIn(AppDatabase& database, Transaction& tx, qint64 companyId) {
    SyncStateAccess state(database, tx);
    co_return co_await state.mayUseCompany(companyId);
}

}  // namespace

QCoro::Task<void> DeviceBinding::bind(qint64 companyId) {
    AppDatabase& database = _database.database();
    co_await database.transaction(
        [&database, companyId](Transaction& tx) { return bindIn(database, tx, companyId); });
}

QCoro::Task<bool> DeviceBinding::hasUnsyncedData() {
    const SqlRows rows = co_await _database.database().select(
        QStringLiteral("SELECT 1 FROM \"SyncOutbox\" LIMIT 1"));
    co_return !rows.isEmpty();
}

QCoro::Task<bool> DeviceBinding::maySync(qint64 companyId) {
    AppDatabase& database = _database.database();
    co_return co_await database.transaction(
        [&database, companyId](Transaction& tx) { return mayUseIn(database, tx, companyId); });
}

std::optional<qint64> pickCompanyForDevice(const QList<qint64>& companyIds,
                                           std::optional<qint64> boundCompanyId) {
    if (boundCompanyId) {
        if (companyIds.contains(*boundCompanyId)) return boundCompanyId;
        return std::nullopt;
    }
    if (companyIds.size() == 1) return companyIds.first();
    return std::nullopt;
}

}  // namespace kordavel
