/*
 * Ends cashier sessions and records notes on cash gaps. The ordinary and the forced path each fill
 * a CloseDraft and hand it to close, which posts the gap, writes the closing and its count, ends
 * the session, closes the register and audits, in that order. The public methods check permission
 * and input and open the transaction; the matching In methods do the work inside it. A gap is the
 * counted amount less the theoretical one, and is absent when nobody counted. Gap notes annotate a
 * closing or hand-over row and move no money.
 */
#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/models/cash/money.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_store.h"

namespace kordavel {

// ---- closing a session ----

QCoro::Task<CashClosing> CashRegisterServiceImpl::closeSession(
    CashActor actor, QString registerUuid, qint64 countedAmount, QString comment,
    std::optional<CashBreakdown> breakdown) {
    // Checked before anything is awaited and again in closeSessionIn, because the till may change
    // hands while this coroutine is suspended.
    requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    CashMath::requireAmount(countedAmount);
    // Read before the transaction, and only the one flag is handed down, so the whole closing
    // works with a single value of the setting.
    const CashSettingsData settings = co_await _store.settings();
    co_return co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<CashClosing> {
        // The lambda returns the task instead of awaiting it. The captured arguments stay alive
        // because the outer coroutine is still waiting for the transaction.
        return closeSessionIn(tx, me, registerUuid, countedAmount, comment, breakdown,
                              settings.gapCommentRequired);
    });
}

// Closes the cashier's own open session, for which a count is mandatory. It runs on the caller's
// transaction, so the total it compares with and the rows it writes belong to the same state.
QCoro::Task<CashClosing> CashRegisterServiceImpl::closeSessionIn(
    Transaction& tx, CashUser me, QString registerUuid, qint64 countedAmount, QString comment,
    std::optional<CashBreakdown> breakdown, bool gapCommentRequired) {
    requireAtTill(me.uuid);
    const SellingSession own = co_await ownOpenSession(me, registerUuid, tx);
    // Worked out here rather than taken from the caller: a movement recorded after the cashier
    // counted therefore shows up as a gap.
    const qint64 theoretical = (co_await totalsIn(own.session.uuid, tx)).theoretical();
    // With 10 000 expected, a count of 9 950 or 10 050 needs a comment when the setting is on, and
    // spaces alone do not pass. An exact count needs none.
    if (countedAmount != theoretical && gapCommentRequired && comment.trimmed().isEmpty())
        throw CashException(QStringLiteral("gap_comment_required"));
    const CloseDraft draft{.cashRegister = own.cashRegister,
                           .session = own.session,
                           .user = me,
                           .kind = ClosingKind::normal,
                           .comment = comment,
                           .counted = countedAmount,
                           .theoretical = theoretical,
                           .breakdown = breakdown};
    co_return co_await close(draft, tx);
}

// The count is optional, since an administrator may have to end a session without access to the
// drawer. Without it the closing has no gap and nothing is posted to accounting.
QCoro::Task<CashClosing> CashRegisterServiceImpl::forceClose(CashActor actor, QString registerUuid,
                                                             QString reason,
                                                             std::optional<qint64> countedAmount) {
    const CashUser me = co_await _store.authorize(actor, CashPermission::intervene);
    if (reason.trimmed().isEmpty()) throw CashException(QStringLiteral("reason_required"));
    // A count is never negative; refused here rather than by the table's check.
    if (countedAmount) CashMath::requireAmount(*countedAmount);
    co_return co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<CashClosing> {
        return forceCloseIn(tx, me, registerUuid, reason, countedAmount);
    });
}

QCoro::Task<CashClosing> CashRegisterServiceImpl::forceCloseIn(Transaction& tx, CashUser me,
                                                               QString registerUuid, QString reason,
                                                               std::optional<qint64> counted) {
    // Whatever the register's state or device: an administrator ends the session from anywhere.
    const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
    // The session decides, not the register status: a register in anomaly can be ended here as
    // long as it has an active session, and one without a session is refused.
    const std::optional<CashSession> active = co_await activeSessionIn(cashRegister.uuid, tx);
    if (!active) throw CashException(QStringLiteral("register_closed"));

    // A live hand-over is cancelled along with the session. Left undecided, it would have no
    // active session behind it, a pair that recover flags as an anomaly.
    if (const std::optional<CashTransfer> live = co_await openTransferIn(cashRegister.uuid, tx)) {
        // The prefix in the decision reason sets this apart from an ordinary cancellation: a
        // reason of "  till stuck " is stored as "force_close: till stuck".
        const CashTransfersCompanion cancelled{
            .status = TransferStatus::cancelled,
            .decidedAt = std::optional<QDateTime>(_store.now()),
            .decidedBy = std::optional<QString>(me.uuid),
            .decisionReason =
                std::optional<QString>(QStringLiteral("force_close: ") + reason.trimmed())};
        const SqlArgs where{live->uuid};
        (co_await tx.updateWhere(_store.db().cashTransfers(), cancelled, QStringLiteral("uuid = ?"),
                                 where))
            .expectOne(CashException(QStringLiteral("transfer_not_found")));
    }

    const qint64 theoretical = (co_await totalsIn(active->uuid, tx)).theoretical();
    // The reason doubles as the closing comment and is trimmed in close. No breakdown is set, so a
    // forced closing with a count records only its total.
    const CloseDraft draft{.cashRegister = cashRegister,
                           .session = *active,
                           .user = me,
                           .kind = ClosingKind::forced,
                           .comment = reason,
                           .counted = counted,
                           .theoretical = theoretical};
    co_return co_await close(draft, tx);
}

// Shared end of both paths. It makes several writes that depend on each other and opens no
// transaction itself, so the runner must already be one, as with both callers here. The draft is
// taken by value and so outlives the suspensions.
QCoro::Task<CashClosing> CashRegisterServiceImpl::close(CloseDraft draft, SqlRunner& in) {
    // One instant serves the closing row, the gap posting and the end of the session, so the three
    // agree.
    const QDateTime now = _store.now();
    // Absent and zero differ: 10 000 counted against 10 000 gives a gap of 0, which still goes to
    // postGap, while no count gives no gap and no posting.
    const std::optional<qint64> gap =
        draft.counted ? std::optional<qint64>(Money::subtract(*draft.counted, draft.theoretical))
                      : std::nullopt;
    const QString uuid = newCashUuid();
    // The order matters: the posting takes this reference, and the closing row stores the move
    // that the posting returns, so the row is inserted last.
    const QString reference = co_await _store.nextReference(
        QStringLiteral("CL"), _store.db().cashClosings(), draft.cashRegister, in);
    std::optional<qint64> move;
    if (gap) move = co_await _accounting.postGap(*gap, reference, now, false, in);

    const QString comment = draft.comment.trimmed();
    CashClosingsCompanion row =
        CashClosingsCompanion::insert(reference, draft.session.uuid, draft.cashRegister.uuid,
                                      draft.user.uuid, draft.kind, draft.theoretical, now);
    row.uuid = uuid;
    row.countedAmount = draft.counted;
    row.gap = gap;
    row.comment = comment.isEmpty() ? std::nullopt : std::optional<QString>(comment);
    row.accountMoveId = move;
    co_await in.insertInto(_store.db().cashClosings(), row);

    if (draft.counted) {
        // The count refers to the closing through closingId, so it follows the insert of that row.
        const CountDraft count{.sessionUuid = draft.session.uuid,
                               .userUuid = draft.user.uuid,
                               .purpose = CountPurpose::closing,
                               .total = *draft.counted,
                               .breakdown = draft.breakdown,
                               .closingId = uuid};
        co_await insertCount(count, in);
    }

    // The session keeps the same theoretical amount as the closing row, fixed at the moment it
    // ended.
    const CashSessionsCompanion ended{.status = draft.kind == ClosingKind::forced
                                                    ? SessionStatus::forceClosed
                                                    : SessionStatus::closed,
                                      .endedAt = std::optional<QDateTime>(now),
                                      .finalTheoretical = std::optional<qint64>(draft.theoretical)};
    const SqlArgs sessionWhere{draft.session.uuid};
    (co_await in.updateWhere(_store.db().cashSessions(), ended, QStringLiteral("uuid = ?"),
                             sessionWhere))
        .expectOne(CashException(QStringLiteral("session_not_found")));

    // The register keeps its device: it stays bound to the station that operates it.
    const CashRegister current = co_await _store.cashRegister(draft.cashRegister.uuid, in);
    // Both columns are emptied: a closed register serves no session, and one forced out of anomaly
    // must not keep the old reason.
    const RegisterColumns cleared{.anomalyReason = std::optional<QString>(),
                                  .currentSessionId = std::optional<QString>()};
    co_await _store.setRegisterStatus(current, RegisterStatus::closed, cleared, in);

    const bool forced = draft.kind == ClosingKind::forced;
    // A forced closing is a warning even when the count is exact. A normal one is info at a gap of
    // 0 and a warning otherwise, for example at -50 for 9 950 counted against 10 000.
    const CashAuditEntry entry{
        .action =
            forced ? QStringLiteral("session_force_closed") : QStringLiteral("session_closed"),
        .user = draft.user,
        .registerId = draft.cashRegister.uuid,
        .entity = QStringLiteral("closing"),
        .entityId = uuid,
        .severity = forced || (gap && *gap != 0) ? AuditSeverity::warning : AuditSeverity::info,
        .details = QJsonObject{
            {"theoretical", draft.theoretical},
            {"counted", draft.counted ? QJsonValue(*draft.counted) : QJsonValue(QJsonValue::Null)},
            {"gap", gap ? QJsonValue(*gap) : QJsonValue(QJsonValue::Null)},
            {"comment", comment}}};
    co_await _store.audit(entry, in);
    co_return co_await _store.closing(uuid, in);
}

// ---- gap notes ----

QCoro::Task<void> CashRegisterServiceImpl::resolveClosingGap(CashActor actor, QString closingUuid,
                                                             QString note) {
    const CashUser me = co_await _store.authorize(actor, CashPermission::intervene);
    // The trimmed text is both tested and stored, so a note of spaces is refused and a stored note
    // has no stray blanks.
    const QString trimmed = note.trimmed();
    if (trimmed.isEmpty()) throw CashException(QStringLiteral("reason_required"));
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        return resolveClosingGapIn(tx, me, closingUuid, trimmed);
    });
}

// Documents a gap without correcting it: the amounts and the accounting move stay as they are. A
// further call replaces the note, the resolver and the time on the row, while the audit gains an
// entry for each call.
QCoro::Task<void> CashRegisterServiceImpl::resolveClosingGapIn(Transaction& tx, CashUser me,
                                                               QString closingUuid, QString note) {
    // Loaded first because the audit entry needs the register of the closing, which the caller
    // does not supply.
    const CashClosing closing = co_await _store.closing(closingUuid, tx);
    const CashClosingsCompanion change{.gapResolution = std::optional<QString>(note),
                                       .resolvedBy = std::optional<QString>(me.uuid),
                                       .resolvedAt = std::optional<QDateTime>(_store.now())};
    const SqlArgs where{closing.uuid};
    (co_await tx.updateWhere(_store.db().cashClosings(), change, QStringLiteral("uuid = ?"), where))
        .expectOne(CashException(QStringLiteral("closing_not_found")));
    const CashAuditEntry entry{.action = QStringLiteral("gap_documented"),
                               .user = me,
                               .registerId = closing.registerId,
                               .entity = QStringLiteral("closing"),
                               .entityId = closing.uuid,
                               .details = QJsonObject{{"note", note}}};
    co_await _store.audit(entry, tx);
}

QCoro::Task<void> CashRegisterServiceImpl::resolveTransferGap(CashActor actor, QString transferUuid,
                                                              QString note) {
    const CashUser me = co_await _store.authorize(actor, CashPermission::intervene);
    const QString trimmed = note.trimmed();
    if (trimmed.isEmpty()) throw CashException(QStringLiteral("reason_required"));
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        return resolveTransferGapIn(tx, me, transferUuid, trimmed);
    });
}

// Works like the note on a closing, but on the hand-over row, where one note covers both the
// sender's declared gap and the recipient's counted one.
QCoro::Task<void> CashRegisterServiceImpl::resolveTransferGapIn(Transaction& tx, CashUser me,
                                                                QString transferUuid,
                                                                QString note) {
    const CashTransfer transfer = co_await _store.transfer(transferUuid, tx);
    const CashTransfersCompanion change{.gapResolution = std::optional<QString>(note),
                                        .resolvedBy = std::optional<QString>(me.uuid),
                                        .resolvedAt = std::optional<QDateTime>(_store.now())};
    const SqlArgs where{transfer.uuid};
    (co_await tx.updateWhere(_store.db().cashTransfers(), change, QStringLiteral("uuid = ?"),
                             where))
        .expectOne(CashException(QStringLiteral("transfer_not_found")));
    const CashAuditEntry entry{.action = QStringLiteral("gap_documented"),
                               .user = me,
                               .registerId = transfer.registerId,
                               .entity = QStringLiteral("transfer"),
                               .entityId = transfer.uuid,
                               .details = QJsonObject{{"note", note}}};
    co_await _store.audit(entry, tx);
}

}  // namespace kordavel
