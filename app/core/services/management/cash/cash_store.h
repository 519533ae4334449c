#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/models/cash/cash_exception.h"
#include "core/services/database/cash/cash_settings_data.h"
#include "core/services/database/db_definition/tables/cash_closings.g.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_station.g.h"
#include "core/services/database/db_definition/tables/cash_transfers.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"

#include <QDateTime>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class AppDatabase;
class Clock;
class DatabaseService;
class PermissionService;
class SqlRunner;

// One row of the append-only cash journal as a writer gives it. The user columns come from
// `user` when given, else from `userId` / `userName`.
struct CashAuditEntry {
    QString action;
    std::optional<CashUser> user{};
    std::optional<QString> userId{};
    std::optional<QString> userName{};
    std::optional<QString> registerId{};
    std::optional<QString> entity{};
    std::optional<QString> entityId{};
    AuditSeverity severity = AuditSeverity::info;
    std::optional<QJsonObject> details{};
};

// The register columns that a status change may also set; an absent slot is left as it is, a
// present null clears the column.
struct RegisterColumns {
    Value<std::optional<QString>> anomalyReason{};
    Value<std::optional<QString>> currentSessionId{};
    Value<std::optional<QString>> deviceId{};
};

// The shared data layer of the cash services: the database and the time, single rows by uuid,
// the settings and the station, the authorisation of actors, the audit journal, references and
// register status changes. It opens no transaction of its own: given a transaction, it reads and
// writes inside it.
class CashStore {
  public:
    // Application permissions that the cash services ask for.
    static inline const QString kViewAccounting = QStringLiteral("view_accounting");
    static inline const QString kManageCompanySettings = QStringLiteral("manage_company_settings");

    CashStore(DatabaseService& databases, Clock& clock, PermissionService& permissions);

    AppDatabase& db();
    QDateTime now() const;
    PermissionService& permissions() { return _permissions; }

    QCoro::Task<CashSettingsData> settings();
    QCoro::Task<CashSettingsData> settings(SqlRunner& in);
    // This device's station row, made on first use.
    QCoro::Task<CashStation> station();
    QCoro::Task<CashStation> station(SqlRunner& in);

    // Rows by uuid; a missing one fails with its CashException ("user_not_found", ...).
    QCoro::Task<CashUser> user(QString uuid);
    QCoro::Task<CashUser> user(QString uuid, SqlRunner& in);
    QCoro::Task<CashRegister> cashRegister(QString uuid);
    QCoro::Task<CashRegister> cashRegister(QString uuid, SqlRunner& in);
    QCoro::Task<CashSession> session(QString uuid);
    QCoro::Task<CashSession> session(QString uuid, SqlRunner& in);
    QCoro::Task<CashTransfer> transfer(QString uuid);
    QCoro::Task<CashTransfer> transfer(QString uuid, SqlRunner& in);
    QCoro::Task<CashClosing> closing(QString uuid);
    QCoro::Task<CashClosing> closing(QString uuid, SqlRunner& in);
    QCoro::Task<CashMovement> movement(QString uuid);
    QCoro::Task<CashMovement> movement(QString uuid, SqlRunner& in);

    // The actor's current row when its role, as stored now, holds the permission. A read-only
    // actor is refused ("forbidden") at once; a missing or inactive row gives "user_inactive";
    // any other refusal writes "permission_denied" first, outside any transaction, so that the
    // row stays whatever the caller does next.
    QCoro::Task<CashUser> authorize(CashActor actor, CashPermission permission);
    // Reading reports: a read-only actor while the account may still view accounting, any other
    // actor through `authorize` for `viewAccounting`.
    QCoro::Task<void> authorizeRead(CashActor actor);
    // The read-only actor of an application account without a cash profile; "forbidden" unless
    // the account may view accounting.
    CashActor readOnlyActor(const QString& accountName) const;

    QCoro::Task<void> audit(CashAuditEntry entry);
    QCoro::Task<void> audit(CashAuditEntry entry, SqlRunner& in);

    // letter-code-nnnnnn: one more than the rows of `table` that belong to the register.
    QCoro::Task<QString> nextReference(QString letter, const TableInfo& table,
                                       CashRegister cashRegister, SqlRunner& in);
    // Changes the status under the transition table (the given row is trusted) and the columns
    // given; "bad_transition" with {"from", "to"} leaves the row unchanged.
    QCoro::Task<void> setRegisterStatus(CashRegister cashRegister, RegisterStatus status,
                                        RegisterColumns columns, SqlRunner& in);

  private:
    DatabaseService& _databases;
    Clock& _clock;
    PermissionService& _permissions;
};

// First name, a blank, last name, as stored.
QString fullName(const CashUser& user);
// A random version 4 UUID in lower-case hexadecimal, without hyphens.
QString newCashUuid();

}  // namespace kordavel
