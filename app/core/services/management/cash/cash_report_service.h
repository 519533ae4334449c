#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/models/enums/cash_enums.h"
#include "core/services/database/db_definition/tables/cash_audit_logs.g.h"
#include "core/services/database/db_definition/tables/cash_closings.g.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_transfers.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"
#include "core/services/management/cash/cash_register_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// A filter on the sign of a gap.
KORDAVEL_ENUM(GapSign, any, positive, negative, nonZero)

bool gapPasses(qint64 amount, GapSign sign);

// One register on the dashboard: its running session with the totals, and its live hand-over.
struct RegisterOverview {
    CashRegister cashRegister;
    std::optional<CashSession> session{};
    std::optional<SessionTotals> totals{};
    std::optional<CashTransfer> transfer{};
};

// Something the administrator should look at, shown through "cash.alert.<code>" with the
// arguments, and `ref` (the transfer or gap concerned) beneath it.
struct CashAlert {
    QString code;
    std::optional<QString> ref{};
    QMap<QString, QString> args{};

    bool operator==(const CashAlert&) const = default;
};

// One gap of a hand-over (declared by the outgoing cashier, or found by the incoming one) or of
// a closing.
struct GapRow {
    QString kind;  // "declared", "handover" or "closing"
    QString id;    // uuid of the transfer or closing
    QString reference;
    QString registerId;
    QString userId;  // the cash user the gap is charged to
    QDateTime at;
    qint64 amount = 0;
    std::optional<QString> comment{};
    std::optional<QString> resolution{};  // none while undocumented
};

// One line of the session history.
struct SessionRow {
    CashSession session;
    SessionTotals totals;
    std::optional<CashTransfer> incoming{};
    std::optional<CashTransfer> outgoing{};
    std::optional<CashClosing> closing{};

    // The outgoing transfer when it was accepted: the session ended by that hand-over.
    const CashTransfer* acceptedOutgoing() const {
        return outgoing && outgoing->status == TransferStatus::accepted ? &*outgoing : nullptr;
    }
    // The accepted hand-over's declared gap, else the closing's gap, else none.
    std::optional<qint64> gap() const;
    // What was counted at the end: the accepted hand-over's declaration, else the closing's count.
    std::optional<qint64> counted() const;
    std::optional<QString> gapReason() const;
    // The stored final balance, or the one the movements give.
    qint64 theoretical() const;
};

struct CashDashboard {
    QList<RegisterOverview> registers;
    QList<CashTransfer> latestTransfers;
    QList<CashMovement> latestMovements;
    QList<GapRow> gaps;
    QList<CashAlert> alerts;

    int openCount() const;
    int transferCount() const;
};

// The filter of the movements journal; every field optional. A period includes its start and
// excludes its end.
struct MovementFilter {
    std::optional<QDateTime> from{};
    std::optional<QDateTime> to{};
    std::optional<QString> registerId{};
    std::optional<QString> userId{};
    std::optional<MovementKind> kind{};
    std::optional<MovementStatus> status{};

    // For each field: absent keeps it, a value replaces it, an empty value clears it.
    struct Changes {
        std::optional<std::optional<QDateTime>> from{};
        std::optional<std::optional<QDateTime>> to{};
        std::optional<std::optional<QString>> registerId{};
        std::optional<std::optional<QString>> userId{};
        std::optional<std::optional<MovementKind>> kind{};
        std::optional<std::optional<MovementStatus>> status{};
    };
    MovementFilter copyWith(const Changes& changes) const;

    bool operator==(const MovementFilter&) const = default;
};

// The movements journal as a screen shows it: the count and the cash in and cash out over every
// movement of the filter, and the newest of them.
struct MovementJournal {
    int count = 0;
    qint64 cashIn = 0;
    qint64 cashOut = 0;
    QList<CashMovement> newest{};
};

// Named filters of the gaps report.
struct GapFilter {
    std::optional<QDateTime> from{};
    std::optional<QDateTime> to{};
    std::optional<QString> registerId{};
    std::optional<QString> userId{};
    GapSign sign = GapSign::nonZero;
};

// Filters of the session history (and of its export and the printed report).
struct SessionHistoryFilter {
    std::optional<QDateTime> from{};
    std::optional<QString> registerId{};
    std::optional<QDateTime> to{};
    std::optional<QString> userId{};
    GapSign sign = GapSign::any;
};

// What the printed report covers and how it is headed.
struct CashReportRequest {
    QString heading;  // the company's name, printed even when empty
    std::optional<QDateTime> from{};
    std::optional<QString> registerId{};
    QString currencySymbol = QStringLiteral("DA");
    std::optional<QDateTime> to{};
};

// The read side of the cash register: the dashboard, the journals, the history of a cashier and
// the exports. It never writes, apart from the security row of a refused actor. Every operation
// but `usersById` checks the actor first: the reports need a read-only actor or `viewAccounting`,
// a cashier's history needs `manageUsers`.
class CashReportService {
  public:
    virtual ~CashReportService() = default;

    virtual QCoro::Task<CashDashboard> dashboard(CashActor actor) = 0;
    // Newest first.
    virtual QCoro::Task<QList<GapRow>> gaps(CashActor actor, bool unresolvedOnly,
                                            GapFilter filter = {}) = 0;
    virtual QCoro::Task<QList<SessionRow>> sessionHistory(CashActor actor,
                                                          SessionHistoryFilter filter = {}) = 0;
    virtual QCoro::Task<QList<CashSession>> userSessions(CashActor actor, QString userId) = 0;
    virtual QCoro::Task<QList<CashMovement>> movements(CashActor actor, MovementFilter filter) = 0;
    // The figures over every movement of the filter, and its first `shown` movements (newest
    // first).
    virtual QCoro::Task<MovementJournal> movementJournal(CashActor actor, MovementFilter filter,
                                                         int shown) = 0;
    virtual QCoro::Task<QList<CashTransfer>> transfers(CashActor actor,
                                                       std::optional<QDateTime> from,
                                                       std::optional<QString> registerId,
                                                       std::optional<QDateTime> to) = 0;
    virtual QCoro::Task<QList<CashClosing>> closings(CashActor actor,
                                                     std::optional<QString> registerId) = 0;
    // At most 500 rows, newest first.
    virtual QCoro::Task<QList<CashAuditLog>> auditLog(CashActor actor,
                                                      std::optional<AuditSeverity> severity) = 0;
    // Every cash user, active or not, by uuid.
    virtual QCoro::Task<QHash<QString, CashUser>> usersById() = 0;

    // The exports: UTF-8 CSV files (byte-order mark, ";" between cells, CR LF after every row)
    // and the printed report as PDF bytes.
    virtual QCoro::Task<QByteArray> sessionsCsv(CashActor actor,
                                                SessionHistoryFilter filter = {}) = 0;
    virtual QCoro::Task<QByteArray> movementsCsv(CashActor actor, MovementFilter filter) = 0;
    virtual QCoro::Task<QByteArray> transfersCsv(CashActor actor, std::optional<QDateTime> from,
                                                 std::optional<QString> registerId,
                                                 std::optional<QDateTime> to) = 0;
    virtual QCoro::Task<QByteArray> reportPdf(CashActor actor, CashReportRequest request) = 0;
};

}  // namespace kordavel
