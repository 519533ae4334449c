/*
 * Implements the station's mode changes, the binding of registers to this device and the saving of
 * settings. A public method first checks who is acting, then opens one transaction and hands it to
 * its private counterpart, which reads the current rows, writes the change and adds the journal
 * entry through that same transaction. Change and entry therefore belong together. Plain reads go
 * straight to the store.
 */
#include "core/services/management/cash/cash_station_service_impl.h"

#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_store.h"

namespace kordavel {

namespace {

// Both ends of the bounds are allowed values.
bool within(int value, CashSettingsData::Bounds bounds) {
    return value >= bounds.min && value <= bounds.max;
}

}  // namespace

CashStationServiceImpl::CashStationServiceImpl(CashStore& store, CashAuthService& auth)
    : _store(store), _auth(auth) {}

QCoro::Task<CashStation> CashStationServiceImpl::station() {
    co_return co_await _store.station();
}

namespace {

// Reads through CashQueries because CashStore::station would make a missing row, while the watch
// has to be able to report that there is none.
QCoro::Task<std::optional<CashStation>> stationRowOf(CashStore& store) {
    CashQueries queries(store.db());
    co_return co_await queries.station();
}

}  // namespace

TableWatch<std::optional<CashStation>> CashStationServiceImpl::watchStation() {
    // The lambda captures the store and not this service, so a watch needs the store to stay alive
    // but may outlast the service.
    CashStore& store = _store;
    AppDatabase& db = store.db();
    return TableWatch<std::optional<CashStation>>(db, TableSet{db.cashStation().actualTableName()},
                                                  [&store] { return stationRowOf(store); });
}

QCoro::Task<CashSettingsData> CashStationServiceImpl::settings() {
    co_return co_await _store.settings();
}

QCoro::Task<void> CashStationServiceImpl::saveSettings(CashActor actor, CashSettingsData settings) {
    // Comes before the range checks, so an actor without the permission gets that refusal even
    // when the counts are out of bounds too.
    const CashUser actorRow = co_await _store.authorize(actor, CashPermission::manageSettings);
    if (!within(settings.pinMaxAttempts, CashSettingsData::kMaxAttemptsBounds))
        throw CashException(QStringLiteral("setting_attempts"));
    if (!within(settings.pinLockMinutes, CashSettingsData::kLockMinutesBounds))
        throw CashException(QStringLiteral("setting_lock"));
    if (!within(settings.transferOverdueMinutes, CashSettingsData::kTransferOverdueBounds))
        throw CashException(QStringLiteral("setting_overdue"));
    // The lambda is not a coroutine itself: it hands back the task of saveIn, and what it captures
    // by reference lives in this suspended frame until the transaction has ended.
    co_await _store.db().transaction(
        [&](Transaction& tx) -> QCoro::Task<void> { return saveIn(tx, actorRow, settings); });
}

QCoro::Task<void> CashStationServiceImpl::saveIn(Transaction& tx, CashUser actorRow,
                                                 CashSettingsData settings) {
    const QMap<QString, QString> values = settings.toMap();
    co_await CashQueries(_store.db(), tx).writeSettings(values);
    // The entry carries the whole settings map, including the keys whose text did not change.
    QJsonObject details;
    for (auto it = values.cbegin(); it != values.cend(); ++it) details.insert(it.key(), it.value());
    const CashAuditEntry entry{
        .action = QStringLiteral("settings_saved"), .user = actorRow, .details = details};
    co_await _store.audit(entry, tx);
}

QCoro::Task<void> CashStationServiceImpl::switchToTill(CashActor actor, QString registerUuid) {
    const CashUser actorRow = co_await _store.authorize(actor, CashPermission::administration);
    co_await _store.db().transaction(
        [&](Transaction& tx) -> QCoro::Task<void> { return tillIn(tx, actorRow, registerUuid); });
}

QCoro::Task<void> CashStationServiceImpl::tillIn(Transaction& tx, CashUser actorRow,
                                                 QString registerUuid) {
    // Also makes the station row when there is none yet; the update of ID = 1 below expects to
    // find exactly that row.
    const CashStation station = co_await _store.station(tx);
    const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
    if (cashRegister.archived) throw CashException(QStringLiteral("register_archived"));
    // With this station on device A, a register bound to A or to none goes on, and one bound to B
    // is refused. Taking it over from B needs a release first.
    if (cashRegister.deviceId && *cashRegister.deviceId != station.deviceId)
        throw CashException(QStringLiteral("register_other_device"));
    SqlArgs registerWhere{cashRegister.uuid};
    // A register already bound to this device keeps its row untouched; only a free one is written.
    // If the row is gone by then, expectOne fails the whole switch.
    if (!cashRegister.deviceId) {
        CashRegistersCompanion bound{.deviceId = std::optional<QString>(station.deviceId)};
        (co_await tx.updateWhere(_store.db().cashRegisters(), bound, QStringLiteral("uuid = ?"),
                                 registerWhere))
            .expectOne(CashException(QStringLiteral("register_not_found")));
    }
    // Mode and register are written in one update, so the station is not seen as a till without
    // the register it serves.
    CashStationCompanion till{.mode = StationMode::till,
                              .tillRegisterId = std::optional<QString>(cashRegister.uuid)};
    (co_await tx.updateWhere(_store.db().cashStation(), till, QStringLiteral("ID = 1")))
        .expectOne(AppException(QStringLiteral("The cash station is not stored.")));
    // Any status is accepted as long as the register is not archived, so the entry records the
    // status the register had at the switch.
    const CashAuditEntry entry{
        .action = QStringLiteral("mode_till"),
        .user = actorRow,
        .registerId = cashRegister.uuid,
        .severity = AuditSeverity::security,
        .details = QJsonObject{{"register_status", enumName(cashRegister.status)},
                               {"device", station.deviceId}}};
    co_await _store.audit(entry, tx);
}

QCoro::Task<CashActor> CashStationServiceImpl::switchToAdmin(QString userUuid, QString pin) {
    const CashUser user = co_await _store.user(userUuid);
    // The role is checked before the PIN, so for a user who is not an administrator the PIN is not
    // examined at all.
    if (user.role != CashRole::admin) {
        const CashAuditEntry entry{.action = QStringLiteral("mode_admin_refused"),
                                   .user = user,
                                   .severity = AuditSeverity::security};
        // Written outside any transaction, so the refusal stays in the journal although the method
        // throws right after it.
        co_await _store.audit(entry);
        throw CashException(QStringLiteral("not_admin"));
    }
    // The mode is changed only once authenticate has returned an actor, and that actor is what the
    // caller goes on with.
    const CashActor actor =
        co_await _auth.authenticate(userUuid, pin, QStringLiteral("admin_mode"));
    co_await _store.db().transaction(
        [&](Transaction& tx) -> QCoro::Task<void> { return adminIn(tx, user); });
    co_return actor;
}

QCoro::Task<void> CashStationServiceImpl::adminIn(Transaction& tx, CashUser user) {
    // Called for its effect alone: it makes a missing station row, without which the update below
    // would match nothing and fail.
    co_await _store.station(tx);
    // Sets the mode alone; the slot for the till's register stays absent, so that column keeps its
    // stored value.
    CashStationCompanion admin{.mode = StationMode::admin};
    (co_await tx.updateWhere(_store.db().cashStation(), admin, QStringLiteral("ID = 1")))
        .expectOne(AppException(QStringLiteral("The cash station is not stored.")));
    const CashAuditEntry entry{
        .action = QStringLiteral("mode_admin"), .user = user, .severity = AuditSeverity::security};
    co_await _store.audit(entry, tx);
}

QCoro::Task<void> CashStationServiceImpl::releaseRegister(CashActor actor, QString registerUuid) {
    const CashUser actorRow = co_await _store.authorize(actor, CashPermission::manageRegisters);
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        return releaseIn(tx, actorRow, registerUuid);
    });
}

QCoro::Task<void> CashStationServiceImpl::releaseIn(Transaction& tx, CashUser actorRow,
                                                    QString registerUuid) {
    // Read inside the transaction, so that the status check and the update work on the same state
    // of the register.
    const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
    if (cashRegister.status != RegisterStatus::closed)
        throw CashException(QStringLiteral("register_not_closed"));
    // A null that is present clears the column, whereas leaving the slot out would keep the old
    // binding.
    CashRegistersCompanion released{.deviceId = std::nullopt};
    SqlArgs where{cashRegister.uuid};
    (co_await tx.updateWhere(_store.db().cashRegisters(), released, QStringLiteral("uuid = ?"),
                             where))
        .expectOne(CashException(QStringLiteral("register_not_found")));
    // cashRegister still holds the row as read before the update, so the entry can name the device
    // just freed. A register bound to none passes as well, and its entry carries a JSON null.
    const CashAuditEntry entry{
        .action = QStringLiteral("register_released"),
        .user = actorRow,
        .registerId = cashRegister.uuid,
        .severity = AuditSeverity::warning,
        .details = QJsonObject{{"device", cashRegister.deviceId ? QJsonValue(*cashRegister.deviceId)
                                                                : QJsonValue(QJsonValue::Null)}}};
    co_await _store.audit(entry, tx);
}

}  // namespace kordavel
