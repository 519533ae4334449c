/*
 * Puts cash registers into the anomaly status, takes them out again, and checks them for
 * consistency during recovery. flagAnomaly and resolveAnomaly are administrator actions that need
 * a written text and change the status through the store. recover compares the registers of this
 * device with their active session and live hand-over, and writes the anomaly itself where they
 * disagree. A register already flagged is left for resolveAnomaly, which works out the new status
 * from the active session. A status change and its audit entry share one transaction, so neither
 * is kept without the other.
 */
#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/models/cash/cash_exception.h"
#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_store.h"

#include <QJsonObject>
#include <QJsonValue>

namespace kordavel {

namespace {

CashException anomalyRefusal(const char* code, TranslationArgs args = {}) {
    return CashException(QString::fromLatin1(code), std::move(args));
}

// An absent text becomes an explicit JSON null, so the key still shows in the audit details; an
// undefined value would drop it from the object.
QJsonValue jsonOrNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// A fixed code, unlike the free text flagAnomaly stores: recover writes it with no person there to
// word a reason.
const QString kInconsistentState = QStringLiteral("inconsistent_state");

// The status a register should have for its active session and live hand-over; none when the
// pair itself makes no sense.
std::optional<RegisterStatus> expectedRegisterStatus(const std::optional<CashSession>& active,
                                                     bool liveTransfer) {
    // Without a session only a closed register makes sense. A live hand-over with no session
    // behind it fits no status.
    if (!active) {
        if (!liveTransfer) return RegisterStatus::closed;
        return std::nullopt;
    }
    if (active->status == SessionStatus::open && !liveTransfer) return RegisterStatus::open;
    // awaitingConfirmation is never the answer, because recover puts running reviews back to
    // pending before it asks. An open session with a live hand-over, or a pending session without
    // one, falls through to none.
    if (active->status == SessionStatus::transferPending && liveTransfer)
        return RegisterStatus::transferPending;
    return std::nullopt;
}

}  // namespace

QCoro::Task<void> CashRegisterServiceImpl::flagAnomaly(CashActor actor, QString registerUuid,
                                                       QString reason) {
    const CashUser admin = co_await _store.authorize(actor, CashPermission::intervene);
    const QString why = reason.trimmed();
    if (why.isEmpty()) throw anomalyRefusal("reason_required");
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        // Read inside the transaction, so the status checked is the one the change starts from.
        const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
        // A hand-over under way has its own way out (cancel, reassign, force close).
        if (cashRegister.status != RegisterStatus::open &&
            cashRegister.status != RegisterStatus::closed)
            throw anomalyRefusal("bad_transition",
                                 {{QStringLiteral("from"), enumName(cashRegister.status)},
                                  {QStringLiteral("to"), enumName(RegisterStatus::anomaly)}});
        // Only the reason is given, and the session row is not touched, so resolveAnomaly can find
        // the active session again later.
        const RegisterColumns columns{.anomalyReason = std::optional<QString>(why)};
        co_await _store.setRegisterStatus(cashRegister, RegisterStatus::anomaly, columns, tx);
        const CashAuditEntry entry{.action = QStringLiteral("anomaly_flagged"),
                                   .user = admin,
                                   .registerId = cashRegister.uuid,
                                   .severity = AuditSeverity::warning,
                                   .details = QJsonObject{{"reason", why}}};
        co_await _store.audit(entry, tx);
    });
}

QCoro::Task<void> CashRegisterServiceImpl::resolveAnomaly(CashActor actor, QString registerUuid,
                                                          QString note) {
    const CashUser admin = co_await _store.authorize(actor, CashPermission::intervene);
    const QString written = note.trimmed();
    if (written.isEmpty()) throw anomalyRefusal("reason_required");
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
        if (cashRegister.status != RegisterStatus::anomaly) throw anomalyRefusal("no_anomaly");
        // The status to go back to is not remembered from before the flag; it follows from the
        // session: open with an active one, closed without.
        const std::optional<CashSession> active = co_await activeSessionIn(cashRegister.uuid, tx);
        // Opening the register while its session still waits on a hand-over would create the very
        // mismatch recover looks for, so the hand-over has to be ended first.
        if (active && active->status == SessionStatus::transferPending)
            throw anomalyRefusal("transfer_in_review");
        const std::optional<QString> serving =
            active ? std::optional<QString>(active->uuid) : std::nullopt;
        // The empty reason is passed explicitly to blank the column, and the session pointer is
        // rewritten from the session just found, which also corrects a stale one.
        const RegisterColumns columns{.anomalyReason = std::optional<QString>(),
                                      .currentSessionId = serving};
        co_await _store.setRegisterStatus(
            cashRegister, active ? RegisterStatus::open : RegisterStatus::closed, columns, tx);
        // cashRegister was read before the update, so it still holds the reason being cleared; the
        // entry keeps it beside the administrator's note.
        const CashAuditEntry entry{
            .action = QStringLiteral("anomaly_resolved"),
            .user = admin,
            .registerId = cashRegister.uuid,
            .severity = AuditSeverity::warning,
            .details =
                QJsonObject{{"reason", jsonOrNull(cashRegister.anomalyReason)}, {"note", written}}};
        co_await _store.audit(entry, tx);
    });
}

QCoro::Task<void> CashRegisterServiceImpl::recover() {
    const CashStation station = co_await _store.station();
    AppDatabase& db = _store.db();
    // One pass, one transaction: a failure leaves every register as it was until next start.
    co_await db.transaction([&](Transaction& tx) -> QCoro::Task<void> {
        // Only registers bound to this station are checked; those of other devices are not touched
        // from here.
        const SqlArgs device{station.deviceId};
        const QList<CashRegister> ours = co_await tx.selectFrom(
            db.cashRegisters(), QStringLiteral("WHERE device_id = ? ORDER BY code, ID"), device);
        for (const CashRegister& found : ours) {
            // A take-over interrupted by the restart is counted again from the start.
            const QList<CashTransfer> reviews =
                co_await CashQueries(db, tx).transfersInReview(found.uuid);
            for (const CashTransfer& transfer : reviews) {
                co_await backToPending(transfer, tx);
                const CashAuditEntry entry{.action = QStringLiteral("takeover_interrupted"),
                                           .registerId = found.uuid,
                                           .entity = QStringLiteral("transfer"),
                                           .entityId = transfer.uuid,
                                           .severity = AuditSeverity::warning};
                co_await _store.audit(entry, tx);
            }

            // The copy in found may be stale: backToPending can have moved the register from
            // awaitingConfirmation to transferPending. Comparing the old copy would flag a
            // register that has just been put right.
            const CashRegister cashRegister = co_await _store.cashRegister(found.uuid, tx);
            // Skipping keeps the reason already stored; flagging again would replace it with the
            // generic code.
            if (cashRegister.status == RegisterStatus::anomaly) continue;
            const std::optional<CashSession> active =
                co_await activeSessionIn(cashRegister.uuid, tx);
            const std::optional<CashTransfer> liveTransfer =
                co_await openTransferIn(cashRegister.uuid, tx);
            const std::optional<QString> serving =
                active ? std::optional<QString>(active->uuid) : std::nullopt;
            const std::optional<RegisterStatus> expected =
                expectedRegisterStatus(active, liveTransfer.has_value());
            // With no expected status the test fails and the register is flagged whatever its own
            // status says. A matching status is not enough either: an open register pointing at
            // session B while session A is active is flagged too.
            if (expected && cashRegister.status == *expected &&
                cashRegister.currentSessionId == serving)
                continue;

            // Written as found, outside the transition table: any status may turn out wrong.
            CashRegistersCompanion flagged;
            flagged.status = RegisterStatus::anomaly;
            flagged.currentSessionId = serving;
            flagged.anomalyReason = std::optional<QString>(kInconsistentState);
            const SqlArgs where{cashRegister.uuid};
            (co_await tx.updateWhere(db.cashRegisters(), flagged, QStringLiteral("uuid = ?"),
                                     where))
                .expectOne(CashException(QStringLiteral("register_not_found")));
            // The details keep the status held before the flag and the session actually found. No
            // user is named, since recovery runs without an actor.
            const CashAuditEntry entry{
                .action = QStringLiteral("consistency_anomaly"),
                .registerId = cashRegister.uuid,
                .severity = AuditSeverity::warning,
                .details = QJsonObject{{"status", enumName(cashRegister.status)},
                                       {"session", jsonOrNull(serving)}}};
            co_await _store.audit(entry, tx);
        }
    });
}

}  // namespace kordavel
