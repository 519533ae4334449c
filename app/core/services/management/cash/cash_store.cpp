/*
 * Gives the cash services one way to reach rows, settings, time and journal. The overloads without
 * a runner pass the plain database to the overload that takes one, so a query is written once and
 * behaves alike inside and outside a transaction. Single-row readers turn an empty result into a
 * coded exception through orRefuse. Authorisation reads the user's stored row afresh and journals
 * a denied permission before it throws.
 */
#include "core/services/management/cash/cash_store.h"

#include "core/helpers/clock/clock.h"
#include "core/models/cash/cash_rules.h"
#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/cash_audit_logs.g.h"
#include "core/services/permissions/permission_service.h"

#include <QJsonDocument>
#include <QUuid>

namespace kordavel {

namespace {

// Takes the optional by value so that the row can be moved out of it; the code becomes that of the
// exception.
template <typename Row>
Row orRefuse(std::optional<Row> row, const char* code) {
    if (!row) throw CashException(QString::fromLatin1(code));
    return std::move(*row);
}

}  // namespace

CashStore::CashStore(DatabaseService& databases, Clock& clock, PermissionService& permissions)
    : _databases(databases), _clock(clock), _permissions(permissions) {}

// Asks the database service on each call instead of keeping a reference, so the store holds on to
// no particular database.
AppDatabase& CashStore::db() {
    return _databases.database();
}

QDateTime CashStore::now() const {
    return _clock.now();
}

QCoro::Task<CashSettingsData> CashStore::settings() {
    co_return co_await settings(db());
}

QCoro::Task<CashSettingsData> CashStore::settings(SqlRunner& in) {
    co_return co_await CashQueries(db(), in).settingsData();
}

QCoro::Task<CashStation> CashStore::station() {
    co_return co_await station(db());
}

QCoro::Task<CashStation> CashStore::station(SqlRunner& in) {
    co_return co_await CashQueries(db(), in).readOrCreateStation();
}

QCoro::Task<CashUser> CashStore::user(QString uuid) {
    co_return co_await user(uuid, db());
}
QCoro::Task<CashUser> CashStore::user(QString uuid, SqlRunner& in) {
    co_return orRefuse(co_await CashQueries(db(), in).user(uuid), "user_not_found");
}
QCoro::Task<CashRegister> CashStore::cashRegister(QString uuid) {
    co_return co_await cashRegister(uuid, db());
}
QCoro::Task<CashRegister> CashStore::cashRegister(QString uuid, SqlRunner& in) {
    co_return orRefuse(co_await CashQueries(db(), in).cashRegister(uuid), "register_not_found");
}
QCoro::Task<CashSession> CashStore::session(QString uuid) {
    co_return co_await session(uuid, db());
}
QCoro::Task<CashSession> CashStore::session(QString uuid, SqlRunner& in) {
    co_return orRefuse(co_await CashQueries(db(), in).session(uuid), "session_not_found");
}
QCoro::Task<CashTransfer> CashStore::transfer(QString uuid) {
    co_return co_await transfer(uuid, db());
}
QCoro::Task<CashTransfer> CashStore::transfer(QString uuid, SqlRunner& in) {
    co_return orRefuse(co_await CashQueries(db(), in).transfer(uuid), "transfer_not_found");
}
QCoro::Task<CashClosing> CashStore::closing(QString uuid) {
    co_return co_await closing(uuid, db());
}
QCoro::Task<CashClosing> CashStore::closing(QString uuid, SqlRunner& in) {
    co_return orRefuse(co_await CashQueries(db(), in).closing(uuid), "closing_not_found");
}
QCoro::Task<CashMovement> CashStore::movement(QString uuid) {
    co_return co_await movement(uuid, db());
}
QCoro::Task<CashMovement> CashStore::movement(QString uuid, SqlRunner& in) {
    co_return orRefuse(co_await CashQueries(db(), in).movement(uuid), "movement_not_found");
}

QCoro::Task<CashUser> CashStore::authorize(CashActor actor, CashPermission permission) {
    // A read-only actor carries an empty user id, so there is no row to look up; it is refused
    // here without a journal entry.
    if (actor.readOnly()) throw CashException(QStringLiteral("forbidden"));
    // Queried directly and not through user(), because a missing row must give the same
    // "user_inactive" as a deactivated one, not "user_not_found".
    const std::optional<CashUser> row = co_await CashQueries(db()).user(actor.userId());
    if (!row || !row->active) throw CashException(QStringLiteral("user_inactive"));
    // The role must still be the one the actor was made with. An actor made as admin whose row now
    // says cashier is refused even for what a cashier may do, until a new actor is made.
    if (row->role == actor.role() && CashPermissions::has(row->role, permission)) co_return *row;
    const CashAuditEntry entry{.action = QStringLiteral("permission_denied"),
                               .user = *row,
                               .severity = AuditSeverity::security,
                               .details = QJsonObject{{"permission", enumName(permission)}}};
    // Must come before the throw, and uses the overload without a runner so that no caller's
    // rollback can take the entry away.
    co_await audit(entry);
    throw CashException(QStringLiteral("forbidden"));
}

QCoro::Task<void> CashStore::authorizeRead(CashActor actor) {
    if (actor.readOnly()) {
        // The account's rights may have changed since the actor was made.
        if (!_permissions.hasPermission(kViewAccounting))
            throw CashException(QStringLiteral("forbidden"));
        co_return;
    }
    // Only the check matters here; the row that authorize returns is dropped.
    co_await authorize(actor, CashPermission::viewAccounting);
}

CashActor CashStore::readOnlyActor(const QString& accountName) const {
    if (!_permissions.hasPermission(kViewAccounting))
        throw CashException(QStringLiteral("forbidden"));
    // The empty id stands for the absent cash profile. The role is not consulted by authorize or
    // authorizeRead, since both test readOnly() first.
    return CashActor(QString(), accountName, CashRole::cashier, true);
}

QCoro::Task<void> CashStore::audit(CashAuditEntry entry) {
    co_await audit(std::move(entry), db());
}

QCoro::Task<void> CashStore::audit(CashAuditEntry entry, SqlRunner& in) {
    // The time comes from the injected clock, not from the caller, so entries are dated by one
    // source.
    CashAuditLogsCompanion row =
        CashAuditLogsCompanion::insert(now(), entry.action, entry.severity);
    row.uuid = newCashUuid();
    // The full name is stored as text beside the id, so the entry keeps the name the user had at
    // that moment. When user is given, userId and userName of the entry are ignored.
    if (entry.user) {
        row.userId = std::optional<QString>(entry.user->uuid);
        row.userName = std::optional<QString>(fullName(*entry.user));
    } else {
        row.userId = entry.userId;
        row.userName = entry.userName;
    }
    row.registerId = entry.registerId;
    row.entity = entry.entity;
    row.entityId = entry.entityId;
    // Without details the column is left unset rather than filled with an empty object.
    if (entry.details)
        row.details = std::optional<QString>(
            QString::fromUtf8(QJsonDocument(*entry.details).toJson(QJsonDocument::Compact)));
    co_await in.insertInto(db().cashAuditLogs(), row);
}

QCoro::Task<QString> CashStore::nextReference(QString letter, const TableInfo& table,
                                              CashRegister cashRegister, SqlRunner& in) {
    // The number rests on a row count, so the caller should pass the transaction that also inserts
    // the new row, and rows must not be deleted: a falling count would give a used number again.
    const qint64 n = co_await CashQueries(db(), in).rowsOfRegister(table, cashRegister.uuid) + 1;
    // With letter M, code R1 and 41 rows this gives M-R1-000042. Six digits are a minimum width,
    // so the millionth row simply gets seven.
    co_return letter + QLatin1Char('-') + cashRegister.code + QLatin1Char('-') +
        QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

QCoro::Task<void> CashStore::setRegisterStatus(CashRegister cashRegister, RegisterStatus status,
                                               RegisterColumns columns, SqlRunner& in) {
    // Keeping the same status is allowed without asking the transition table, which lets a caller
    // change only the extra columns.
    if (status != cashRegister.status && !RegisterTransitions::can(cashRegister.status, status))
        throw CashException(QStringLiteral("bad_transition"),
                            {{QStringLiteral("from"), enumName(cashRegister.status)},
                             {QStringLiteral("to"), enumName(status)}});
    CashRegistersCompanion change{.status = status};
    // The slots are copied as they are, absent or present, so the difference between keeping a
    // column and clearing it reaches the update.
    change.anomalyReason = columns.anomalyReason;
    change.currentSessionId = columns.currentSessionId;
    change.deviceId = columns.deviceId;
    SqlArgs where{cashRegister.uuid};
    // No updated row means that the register no longer exists under this uuid.
    if (co_await in.updateWhere(db().cashRegisters(), change, QStringLiteral("uuid = ?"), where) ==
        0)
        throw CashException(QStringLiteral("register_not_found"));
}

QString fullName(const CashUser& user) {
    return user.firstName + QLatin1Char(' ') + user.lastName;
}

// The Id128 form is 32 characters long, without braces.
QString newCashUuid() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

}  // namespace kordavel
