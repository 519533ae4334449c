#pragma once

#include "core/services/database/cash/cash_settings_data.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/cash_audit_logs.g.h"
#include "core/services/database/db_definition/tables/cash_closings.g.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_settings.g.h"
#include "core/services/database/db_definition/tables/cash_station.g.h"
#include "core/services/database/db_definition/tables/cash_transfers.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// Optional filters of the session history.
struct CashSessionFilter {
    std::optional<QString> registerId{};
    std::optional<QString> cashierId{};
    std::optional<QDateTime> from{};  // opened at or after
    std::optional<QDateTime> to{};    // opened before
};

// Optional filters of the cash journal.
struct CashJournalFilter {
    std::optional<QDateTime> from{};  // created at or after
    std::optional<QDateTime> to{};    // created before
    std::optional<QString> registerId{};
    std::optional<QString> userId{};
    std::optional<MovementKind> kind{};
    std::optional<MovementStatus> status{};
};

// What the journal counts over every movement of its filter: the movements, and the cash-mode
// inflows and outflows without the opening floats and the responsibility hand-overs, whatever
// their status.
struct CashJournalFigures {
    qint64 count = 0;
    qint64 cashIn = 0;
    qint64 cashOut = 0;
};

// Optional filters of the hand-over report.
struct CashTransferFilter {
    std::optional<QString> registerId{};
    std::optional<QDateTime> from{};  // requested at or after
    std::optional<QDateTime> to{};    // requested before
};

// The reads that the cash services make of the cash tables. Each runs on the runner given (the
// database, or one of its open transactions, so that a step reads what it is about to write).
// Periods are compared and "newest first" is sorted as instants (julianday), whatever offset a
// row was written with; equal instants fall back to the row id. The object must outlive the
// tasks it returns.
class CashQueries {
  public:
    static constexpr int kJournalLimit = 500;

    CashQueries(AppDatabase& database, SqlRunner& runner);
    explicit CashQueries(AppDatabase& database);

    // The station row (ID 1), none before it was first written.
    QCoro::Task<std::optional<CashStation>> station();
    // The station row, created on the first read with a new device id in admin mode.
    QCoro::Task<CashStation> readOrCreateStation();

    QCoro::Task<QList<CashSetting>> settings();
    QCoro::Task<std::optional<CashSetting>> setting(QString key);
    // Every settings row read into the six settings, defaults for what is missing or unreadable.
    QCoro::Task<CashSettingsData> settingsData();
    // Writes the keys in one transaction (a savepoint inside an open one): a missing key is
    // inserted with a new uuid, a changed one has its value updated, an equal one is left alone
    // so that it queues nothing for the synchronisation. Returns the number of rows written.
    QCoro::Task<int> writeSettings(QMap<QString, QString> values);

    QCoro::Task<std::optional<CashUser>> user(QString uuid);
    // The active administrator profile made for an application account.
    QCoro::Task<std::optional<CashUser>> adminProfile(QString linkedUserId);
    // Active users of one role, or of all roles.
    QCoro::Task<QList<CashUser>> activeUsers(std::optional<CashRole> role = std::nullopt);

    QCoro::Task<std::optional<CashRegister>> cashRegister(QString uuid);
    QCoro::Task<QList<CashRegister>> registers(bool includeArchived);

    QCoro::Task<std::optional<CashSession>> session(QString uuid);
    // The session running on a register (open or with a pending hand-over), newest first.
    QCoro::Task<std::optional<CashSession>> activeSession(QString registerId);
    QCoro::Task<QList<CashSession>> activeSessionsOfCashier(QString cashierId);
    QCoro::Task<QList<CashSession>> sessionsOfCashier(QString cashierId);
    QCoro::Task<QList<CashSession>> sessionHistory(CashSessionFilter filter);

    // How many counts a user made (a user with history is never deleted).
    QCoro::Task<qint64> countsByUser(QString userId);
    // The sessions, movements, transfers, counts and closings that name a user.
    QCoro::Task<qint64> userHistoryRows(QString userId);

    QCoro::Task<std::optional<CashClosing>> closing(QString uuid);
    QCoro::Task<std::optional<CashClosing>> closingOfSession(QString sessionId);
    QCoro::Task<QList<CashClosing>> closings(std::optional<QString> registerId = std::nullopt);
    // Closings where something was counted, so a gap exists (0 included); narrowed to the
    // undocumented ones and to gaps passing `amountTest` (a comparison such as "<> 0") when asked.
    QCoro::Task<QList<CashClosing>> gapClosings(bool undocumentedOnly = false,
                                                QString amountTest = {});

    QCoro::Task<std::optional<CashMovement>> movement(QString uuid);
    QCoro::Task<std::optional<CashMovement>> movementByRequestKey(QString requestKey);
    // The movement written for one sales document, if any.
    QCoro::Task<std::optional<CashMovement>> movementBySource(QString sourceType,
                                                              qint64 sourceLocalId);
    QCoro::Task<QList<CashMovement>> sessionMovements(QString sessionId);
    // Newest first; every movement of the filter, or the first `limit`.
    QCoro::Task<QList<CashMovement>> journal(CashJournalFilter filter,
                                             std::optional<int> limit = std::nullopt);
    QCoro::Task<CashJournalFigures> journalFigures(CashJournalFilter filter);

    QCoro::Task<std::optional<CashTransfer>> transfer(QString uuid);
    // The undecided hand-over of a register (pending or in review), latest first.
    QCoro::Task<std::optional<CashTransfer>> openTransfer(QString registerId);
    // The latest hand-over declared from the session, whatever its status; none without one.
    QCoro::Task<std::optional<CashTransfer>> latestTransferFromSession(QString sessionId);
    QCoro::Task<QList<CashTransfer>> transfersInReview(QString registerId);
    // Accepted hand-overs, narrowed as gapClosings: kept when either of their two gaps passes.
    QCoro::Task<QList<CashTransfer>> acceptedTransfers(bool undocumentedOnly = false,
                                                       QString amountTest = {});
    QCoro::Task<QList<CashTransfer>> transferReport(CashTransferFilter filter);

    // The newest journal rows, of every severity or of one.
    QCoro::Task<QList<CashAuditLog>> auditJournal(
        std::optional<AuditSeverity> severity = std::nullopt);

    // Rows of `table` whose register_id is the register's uuid: what numbers a new reference.
    QCoro::Task<qint64> rowsOfRegister(const TableInfo& table, QString registerId);

  private:
    AppDatabase& _database;
    SqlRunner& _runner;
};

}  // namespace kordavel
