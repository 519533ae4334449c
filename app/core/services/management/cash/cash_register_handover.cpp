/*
 * Passes responsibility for a drawer from one cashier to another. declareTransfer freezes the
 * sender's session and stores a pending hand-over, beginTakeover puts it in review, and
 * confirmTakeover ends the old session and opens a new one on the counted amount. A review can go
 * back to pending, refusing or cancelling reopens the sender's session, and reassigning replaces
 * the hand-over with one for another recipient. Hand-over, session and register statuses depend on
 * each other, so each step changes them in one transaction. A refusal that must leave something
 * behind is returned from the transaction and thrown after the commit.
 */
#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/models/cash/cash_exception.h"
#include "core/models/cash/cash_rules.h"
#include "core/services/database/cash/cash_settings_data.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/cash_counts.g.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_store.h"

#include <QJsonObject>

namespace kordavel {

namespace {

CashException handoverRefusal(const char* code) {
    return CashException(QString::fromLatin1(code));
}

// Pending or in review: the hand-over is still undecided.
bool handoverUndecided(TransferStatus status) {
    // For the methods here the other outcomes are final: a hand-over that was accepted, refused or
    // cancelled is answered with transfer_closed.
    return status == TransferStatus::pending || status == TransferStatus::inReview;
}

// Blank text counts as no comment, so spaces neither satisfy a required gap comment nor get stored
// as one.
std::optional<QString> handoverNote(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Handed to the PIN check to say what the PIN was asked for.
const QString kTakeoverConfirmPurpose = QStringLiteral("takeover_confirm");
const QString kHandoverEntity = QStringLiteral("transfer");
// A code rather than a sentence; confirmTakeover stores it as the anomaly reason of the register.
const QString kHandoverTheoreticalChanged = QStringLiteral("theoretical_changed_after_declaration");

}  // namespace

QCoro::Task<CashTransfer> CashRegisterServiceImpl::declareTransfer(
    CashActor actor, QString registerUuid, qint64 declaredAmount, QString recipientUuid,
    QString comment, std::optional<CashBreakdown> breakdown) {
    // Repeated inside the transaction, since the till may change hands during the awaits in
    // between.
    requireAtTill(actor.userId());
    const CashUser sender = co_await _store.authorize(actor, CashPermission::operateTill);
    CashMath::requireAmount(declaredAmount);
    const CashSettingsData settings = co_await _store.settings();
    AppDatabase& db = _store.db();
    co_return co_await db.transaction([&](Transaction& tx) -> QCoro::Task<CashTransfer> {
        requireAtTill(sender.uuid);
        const SellingSession own = co_await ownOpenSession(sender, registerUuid, tx);
        // Looked up inside the transaction, so the active flag is the current one. confirmTakeover
        // checks it again, because time may pass before the recipient answers.
        const CashUser recipient = co_await _store.user(recipientUuid, tx);
        if (recipient.uuid == sender.uuid) throw handoverRefusal("transfer_to_self");
        if (!recipient.active) throw handoverRefusal("recipient_inactive");
        const SessionTotals totals = co_await totalsIn(own.session.uuid, tx);
        // The expected balance is fixed at this moment and stored on the row. confirmTakeover
        // works it out afresh and compares, which is how a later change gets noticed.
        const qint64 theoretical = totals.theoretical();
        const std::optional<QString> note = handoverNote(comment);
        // With 10 000 expected and 9 900 declared, the gap is -100 and a comment is needed if the
        // setting is on. Declaring 10 000 needs none.
        if (declaredAmount != theoretical && settings.gapCommentRequired && !note)
            throw handoverRefusal("gap_comment_required");

        // Made up front because the hand-over row, the count, the session link and the audit entry
        // all carry it.
        const QString uuid = newCashUuid();
        const QString reference = co_await _store.nextReference(
            QStringLiteral("T"), db.cashTransfers(), own.cashRegister, tx);
        const CashTransfersCompanion others{.uuid = uuid, .outgoingComment = note};
        const CashTransfersCompanion row = CashTransfersCompanion::insert(
            reference, own.cashRegister.uuid, own.session.uuid, sender.uuid, recipient.uuid,
            TransferStatus::pending, _store.now(), theoretical, declaredAmount,
            declaredAmount - theoretical, others);
        // Inserted before the count and the session link, which both refer to this row.
        co_await tx.insertInto(db.cashTransfers(), row);

        // The sender's count is filed under the outgoing session; the recipient's own count goes
        // under the new session in confirmTakeover.
        const CountDraft count{.sessionUuid = own.session.uuid,
                               .userUuid = sender.uuid,
                               .purpose = CountPurpose::handoverOut,
                               .total = declaredAmount,
                               .breakdown = breakdown,
                               .transferId = uuid};
        co_await insertCount(count, tx);

        // Session, register and hand-over row change in the same transaction because recover
        // expects them together: a session in transferPending, a live hand-over and a register in
        // transferPending.
        const CashSessionsCompanion frozen{.status = SessionStatus::transferPending,
                                           .nextTransferId = std::optional<QString>(uuid)};
        const SqlArgs session{own.session.uuid};
        (co_await tx.updateWhere(db.cashSessions(), frozen, QStringLiteral("uuid = ?"), session))
            .expectOne(CashException(QStringLiteral("session_not_found")));
        co_await _store.setRegisterStatus(own.cashRegister, RegisterStatus::transferPending, {},
                                          tx);

        // A difference in either direction makes the entry a warning; only an exact declaration is
        // logged as info.
        const CashAuditEntry entry{.action = QStringLiteral("transfer_declared"),
                                   .user = sender,
                                   .registerId = own.cashRegister.uuid,
                                   .entity = kHandoverEntity,
                                   .entityId = uuid,
                                   .severity = declaredAmount == theoretical
                                                   ? AuditSeverity::info
                                                   : AuditSeverity::warning,
                                   .details = QJsonObject{{"to", fullName(recipient)},
                                                          {"theoretical", theoretical},
                                                          {"declared", declaredAmount},
                                                          {"gap", declaredAmount - theoretical}}};
        co_await _store.audit(entry, tx);
        co_return co_await _store.transfer(uuid, tx);
    });
}

QCoro::Task<TransferReview> CashRegisterServiceImpl::beginTakeover(CashActor actor,
                                                                   QString transferUuid) {
    requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    // A take-over tried by somebody else leaves its trace: the refusal is thrown after the
    // commit of its audit row.
    struct Begun {
        // One of the two is set on return: the review when the take-over may go on, the refusal
        // when somebody else tried it.
        std::optional<TransferReview> review{};
        std::optional<CashException> refusal{};
    };
    AppDatabase& db = _store.db();
    const Begun begun = co_await db.transaction([&](Transaction& tx) -> QCoro::Task<Begun> {
        requireAtTill(me.uuid);
        const CashTransfer transfer = co_await _store.transfer(transferUuid, tx);
        // Tested before the status, so an attempt by the wrong person is recorded even when the
        // hand-over is already decided.
        if (transfer.toUserId != me.uuid) {
            const CashAuditEntry entry{.action = QStringLiteral("takeover_wrong_user"),
                                       .user = me,
                                       .registerId = transfer.registerId,
                                       .entity = kHandoverEntity,
                                       .entityId = transfer.uuid,
                                       .severity = AuditSeverity::security};
            co_await _store.audit(entry, tx);
            // Returned rather than thrown, because an exception here would roll back the audit
            // entry just written.
            co_return Begun{.refusal = handoverRefusal("not_recipient")};
        }
        if (!handoverUndecided(transfer.status)) throw handoverRefusal("transfer_closed");
        const CashRegister cashRegister = co_await _store.cashRegister(transfer.registerId, tx);
        // The device and anomaly checks come before the first write, and they apply as well when a
        // review already under way is opened again.
        co_await checkDevice(cashRegister, tx);
        if (cashRegister.status == RegisterStatus::anomaly)
            throw handoverRefusal("register_anomaly");
        // A second call during the review skips this block: the first start time stays, no further
        // audit entry is written, and the caller simply gets the review again.
        if (transfer.status == TransferStatus::pending) {
            const CashTransfersCompanion counting{
                .status = TransferStatus::inReview,
                .reviewStartedAt = std::optional<QDateTime>(_store.now())};
            const SqlArgs where{transfer.uuid};
            (co_await tx.updateWhere(db.cashTransfers(), counting, QStringLiteral("uuid = ?"),
                                     where))
                .expectOne(CashException(QStringLiteral("transfer_not_found")));
            co_await _store.setRegisterStatus(cashRegister, RegisterStatus::awaitingConfirmation,
                                              {}, tx);
            const CashAuditEntry entry{.action = QStringLiteral("takeover_started"),
                                       .user = me,
                                       .registerId = cashRegister.uuid,
                                       .entity = kHandoverEntity,
                                       .entityId = transfer.uuid};
            co_await _store.audit(entry, tx);
        }
        // The local copy still shows the status from before the update, so the row is read again
        // to give the review its current status and start time.
        const CashTransfer current = co_await _store.transfer(transfer.uuid, tx);
        TransferReview shown = co_await review(current, tx);
        co_return Begun{.review = std::move(shown)};
    });
    // The transaction has committed by now, and the audit entry of the refused attempt with it.
    if (begun.refusal) throw *begun.refusal;
    co_return *begun.review;
}

QCoro::Task<CashSession> CashRegisterServiceImpl::confirmTakeover(
    CashActor actor, QString transferUuid, qint64 countedAmount, QString pin, QString comment,
    std::optional<CashBreakdown> breakdown) {
    requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    CashMath::requireAmount(countedAmount);
    // Three conditions must hold: the hand-over is accepted, it was meant for this cashier, and
    // its new session is recorded. The last one is what allows newSessionId to be dereferenced
    // after a positive answer.
    const auto alreadyMine = [&me](const CashTransfer& transfer) {
        return transfer.status == TransferStatus::accepted && transfer.toUserId == me.uuid &&
               transfer.newSessionId.has_value();
    };
    // A repeated confirmation (a double tap, a retry after a lost answer) gets the session the
    // first one opened, without a second PIN.
    const CashTransfer asked = co_await _store.transfer(transferUuid);
    // This look happens outside the transaction and serves to spare the second PIN. Two
    // confirmations may both get past it, so the test is made again inside.
    if (alreadyMine(asked)) co_return co_await _store.session(*asked.newSessionId);

    // The PIN check keeps its counters and audit rows whatever happens next.
    co_await _auth.authenticate(me.uuid, pin, kTakeoverConfirmPurpose);
    const CashSettingsData settings = co_await _store.settings();

    // A balance changed since the declaration puts the register in anomaly; that change is
    // committed and the refusal thrown afterwards.
    struct Taken {
        // One of the two is set on return: the session for an accepted hand-over, the refusal when
        // the balance has moved.
        std::optional<CashSession> session{};
        std::optional<CashException> refusal{};
    };
    AppDatabase& db = _store.db();
    const Taken taken = co_await db.transaction([&](Transaction& tx) -> QCoro::Task<Taken> {
        requireAtTill(me.uuid);
        const CashTransfer transfer = co_await _store.transfer(transferUuid, tx);
        // Another confirmation may have gone through while the PIN was being checked. Without this
        // test the later one would be told transfer_closed instead of getting its session.
        if (alreadyMine(transfer)) {
            CashSession opened = co_await _store.session(*transfer.newSessionId, tx);
            co_return Taken{.session = std::move(opened)};
        }
        if (transfer.toUserId != me.uuid) throw handoverRefusal("not_recipient");
        if (!handoverUndecided(transfer.status)) throw handoverRefusal("transfer_closed");
        // Read again in the transaction, as the account may have been deactivated since the
        // hand-over was declared.
        const CashUser recipient = co_await _store.user(me.uuid, tx);
        if (!recipient.active) throw handoverRefusal("recipient_inactive");
        const std::optional<QString> note = handoverNote(comment);
        // Compared with the declared amount, not the theoretical one, so the recipient explains
        // only a difference of their own. With 10 000 expected and 9 900 declared, counting 9 900
        // needs no comment.
        if (countedAmount != transfer.declaredAmount && settings.gapCommentRequired && !note)
            throw handoverRefusal("gap_comment_required");
        const CashRegister cashRegister = co_await _store.cashRegister(transfer.registerId, tx);
        co_await checkDevice(cashRegister, tx);
        // Only an administrator's resolve takes a register out of anomaly: a take-over would
        // open it again on the new session.
        if (cashRegister.status == RegisterStatus::anomaly)
            throw handoverRefusal("register_anomaly");
        const CashSession outgoing = co_await _store.session(transfer.fromSessionId, tx);
        // The outgoing session must still be waiting on the hand-over. One that has ended some
        // other way would otherwise be ended a second time and have its final total replaced.
        if (outgoing.status != SessionStatus::transferPending)
            throw handoverRefusal("transfer_closed");

        // The same instant ends the old session, starts the new one, and dates the decision and
        // the movement, so the two sessions meet without a hole or an overlap.
        const QDateTime now = _store.now();
        const SessionTotals totals = co_await totalsIn(outgoing.uuid, tx);
        const qint64 theoretical = totals.theoretical();
        // If 10 000 was stored at the declaration and the total is now 10 200, the stored figure
        // no longer fits either count. Only the register is marked; the session and the hand-over
        // stay as they were.
        if (theoretical != transfer.theoreticalAmount) {
            const RegisterColumns columns{.anomalyReason =
                                              std::optional<QString>(kHandoverTheoreticalChanged)};
            co_await _store.setRegisterStatus(cashRegister, RegisterStatus::anomaly, columns, tx);
            // Leaving by return lets the anomaly status commit; a throw at this point would undo
            // it.
            co_return Taken{.refusal = handoverRefusal("register_anomaly")};
        }

        // The outgoing session ends before the new one starts: one active session a register.
        const CashSessionsCompanion ended{.status = SessionStatus::transferred,
                                          .endedAt = std::optional<QDateTime>(now),
                                          .finalTheoretical = std::optional<qint64>(theoretical)};
        const SqlArgs outgoingWhere{outgoing.uuid};
        (co_await tx.updateWhere(db.cashSessions(), ended, QStringLiteral("uuid = ?"),
                                 outgoingWhere))
            .expectOne(CashException(QStringLiteral("session_not_found")));

        // Needed ahead of the insert, since the hand-over, the recipient's count, the movement and
        // the register all point to the new session.
        const QString sessionUuid = newCashUuid();
        const QString sessionReference =
            co_await _store.nextReference(QStringLiteral("S"), db.cashSessions(), cashRegister, tx);
        // The link runs both ways: the session names the hand-over it came from, and the hand-over
        // names this session in newSessionId.
        const CashSessionsCompanion sessionOthers{
            .uuid = sessionUuid, .previousTransferId = std::optional<QString>(transfer.uuid)};
        // The session opens on what the recipient counted, not on the declared or expected amount,
        // so the new cashier does not start with the sender's shortage.
        const CashSessionsCompanion session = CashSessionsCompanion::insert(
            sessionReference, cashRegister.uuid, recipient.uuid, fullName(recipient),
            SessionStatus::open, OpeningKind::handover, countedAmount, now, sessionOthers);
        co_await tx.insertInto(db.cashSessions(), session);

        // Both gaps together: what the incoming cashier found against what the movements say.
        const std::optional<qint64> move = co_await _accounting.postGap(
            countedAmount - transfer.theoreticalAmount, transfer.reference, now, false, tx);

        // The handover gap is the recipient's part alone. With 10 000 expected, 9 900 declared and
        // 9 850 counted, the declared gap is -100 and the handover gap -50; the posting above
        // received -150, their sum.
        const CashTransfersCompanion accepted{
            .status = TransferStatus::accepted,
            .countedAmount = std::optional<qint64>(countedAmount),
            .handoverGap = std::optional<qint64>(countedAmount - transfer.declaredAmount),
            .incomingComment = note,
            .decidedAt = std::optional<QDateTime>(now),
            .decidedBy = std::optional<QString>(recipient.uuid),
            .newSessionId = std::optional<QString>(sessionUuid),
            .accountMoveId = move};
        const SqlArgs transferWhere{transfer.uuid};
        (co_await tx.updateWhere(db.cashTransfers(), accepted, QStringLiteral("uuid = ?"),
                                 transferWhere))
            .expectOne(CashException(QStringLiteral("transfer_not_found")));

        // The recipient's count belongs to the new session, so the session has to be inserted
        // before it.
        const CountDraft count{.sessionUuid = sessionUuid,
                               .userUuid = recipient.uuid,
                               .purpose = CountPurpose::handoverIn,
                               .total = countedAmount,
                               .breakdown = breakdown,
                               .transferId = transfer.uuid};
        co_await insertCount(count, tx);

        // The drawer changes hands, not its content: the movement has no drawer effect.
        const CashUser sender = co_await _store.user(transfer.fromUserId, tx);
        const QString movementReference = co_await _store.nextReference(
            QStringLiteral("M"), db.cashMovements(), cashRegister, tx);
        // The sender's name and the hand-over reference travel with the movement, so the new
        // session shows from whom and by which hand-over the drawer came.
        const CashMovementsCompanion movementOthers{
            .uuid = newCashUuid(),
            .reason = std::optional<QString>(fullName(sender)),
            .externalRef = std::optional<QString>(transfer.reference)};
        // The amount is already the opening amount of this session. A direction other than none
        // would make it count a second time.
        const CashMovementsCompanion movement = CashMovementsCompanion::insert(
            movementReference, cashRegister.uuid, sessionUuid, recipient.uuid,
            MovementKind::responsibilityTransfer, MovementDirection::none, countedAmount,
            CashPaymentMode::cash, MovementStatus::valid, now, movementOthers);
        co_await tx.insertInto(db.cashMovements(), movement);

        // The pointer moves to the new session together with the status. A register still pointing
        // at the ended session would be flagged by recover.
        const RegisterColumns serving{.currentSessionId = std::optional<QString>(sessionUuid)};
        co_await _store.setRegisterStatus(cashRegister, RegisterStatus::open, serving, tx);

        // Both gaps must be zero on their own. Testing only the count against the expected amount
        // would miss two that cancel out: with 10 000 expected, 9 900 declared and 10 000 counted,
        // the gaps are -100 and +100.
        const bool clean = countedAmount == transfer.declaredAmount && transfer.declaredGap == 0;
        const CashAuditEntry entry{
            .action = QStringLiteral("transfer_accepted"),
            .user = recipient,
            .registerId = cashRegister.uuid,
            .entity = kHandoverEntity,
            .entityId = transfer.uuid,
            .severity = clean ? AuditSeverity::info : AuditSeverity::warning,
            .details = QJsonObject{{"counted", countedAmount},
                                   {"handover_gap", countedAmount - transfer.declaredAmount},
                                   {"new_session", sessionUuid}}};
        co_await _store.audit(entry, tx);
        CashSession opened = co_await _store.session(sessionUuid, tx);
        co_return Taken{.session = std::move(opened)};
    });
    // Thrown after the commit, so the register stays in anomaly although the caller gets an error.
    if (taken.refusal) throw *taken.refusal;
    co_return *taken.session;
}

// Lets the recipient leave a count without deciding anything. A call that does not apply ends
// quietly instead of throwing, so it may be repeated. No audit entry is written by this method or
// by backToPending.
QCoro::Task<void> CashRegisterServiceImpl::abortTakeover(CashActor actor, QString transferUuid) {
    requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        requireAtTill(me.uuid);
        const CashTransfer transfer = co_await _store.transfer(transferUuid, tx);
        // Anybody else, or a review that is not running, is left as it is.
        if (transfer.toUserId == me.uuid && transfer.status == TransferStatus::inReview)
            co_await backToPending(transfer, tx);
    });
}

// The recipient can refuse before the count or in the middle of it, always with a reason. withdraw
// then reopens the sender's session.
QCoro::Task<void> CashRegisterServiceImpl::refuseTransfer(CashActor actor, QString transferUuid,
                                                          QString reason) {
    requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    if (reason.trimmed().isEmpty()) throw handoverRefusal("reason_required");
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        requireAtTill(me.uuid);
        const CashTransfer transfer = co_await _store.transfer(transferUuid, tx);
        if (transfer.toUserId != me.uuid) throw handoverRefusal("not_recipient");
        if (!handoverUndecided(transfer.status)) throw handoverRefusal("transfer_closed");
        co_await withdraw(transfer, TransferStatus::refused, me, reason, tx);
    });
}

QCoro::Task<void> CashRegisterServiceImpl::cancelTransfer(CashActor actor, QString transferUuid,
                                                          QString reason) {
    // An administrator intervenes from anywhere; a cashier takes back only their own hand-over,
    // signed in at the till.
    const bool intervenes = CashPermissions::has(actor.role(), CashPermission::intervene);
    if (!intervenes) requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        if (!intervenes) requireAtTill(me.uuid);
        const CashTransfer transfer = co_await _store.transfer(transferUuid, tx);
        // An administrator must give a reason but may cancel even while the recipient is counting.
        // A cashier may leave the reason blank, and withdraw then sets no decision text.
        if (CashPermissions::has(me.role, CashPermission::intervene)) {
            if (reason.trimmed().isEmpty()) throw handoverRefusal("reason_required");
        } else {
            if (transfer.fromUserId != me.uuid) throw handoverRefusal("forbidden");
            // The sender may take back only what nobody is counting yet; a decided hand-over
            // is reported as closed below.
            if (transfer.status == TransferStatus::inReview)
                throw handoverRefusal("transfer_in_review");
        }
        if (!handoverUndecided(transfer.status)) throw handoverRefusal("transfer_closed");
        co_await withdraw(transfer, TransferStatus::cancelled, me, reason, tx);
    });
}

// Replaces the hand-over with a new one instead of editing the recipient, so the old row still
// shows who was asked first, who withdrew it and why. The sender neither counts nor declares
// again.
QCoro::Task<CashTransfer> CashRegisterServiceImpl::reassignTransfer(CashActor actor,
                                                                    QString transferUuid,
                                                                    QString newRecipientUuid,
                                                                    QString reason) {
    const CashUser admin = co_await _store.authorize(actor, CashPermission::intervene);
    const QString why = reason.trimmed();
    if (why.isEmpty()) throw handoverRefusal("reason_required");
    AppDatabase& db = _store.db();
    co_return co_await db.transaction([&](Transaction& tx) -> QCoro::Task<CashTransfer> {
        const CashTransfer previous = co_await _store.transfer(transferUuid, tx);
        if (!handoverUndecided(previous.status)) throw handoverRefusal("transfer_closed");
        const CashUser recipient = co_await _store.user(newRecipientUuid, tx);
        if (!recipient.active) throw handoverRefusal("recipient_inactive");
        // The same rule as in declareTransfer, but tested against the sender on the old row,
        // because the caller here is the administrator.
        if (recipient.uuid == previous.fromUserId) throw handoverRefusal("transfer_to_self");
        const CashRegister cashRegister = co_await _store.cashRegister(previous.registerId, tx);
        const QDateTime now = _store.now();

        // The old row leaves the live statuses first: one live hand-over a session.
        const CashTransfersCompanion cancelled{
            .status = TransferStatus::cancelled,
            .decidedAt = std::optional<QDateTime>(now),
            .decidedBy = std::optional<QString>(admin.uuid),
            .decisionReason = std::optional<QString>(QStringLiteral("reassigned: ") + why)};
        const SqlArgs previousWhere{previous.uuid};
        (co_await tx.updateWhere(db.cashTransfers(), cancelled, QStringLiteral("uuid = ?"),
                                 previousWhere))
            .expectOne(CashException(QStringLiteral("transfer_not_found")));

        const QString uuid = newCashUuid();
        const QString reference = co_await _store.nextReference(
            QStringLiteral("T"), db.cashTransfers(), cashRegister, tx);
        // The sender's comment goes along, as it may explain the declared gap that is copied to
        // the new row.
        const CashTransfersCompanion others{.uuid = uuid,
                                            .outgoingComment = previous.outgoingComment};
        // The request time and the three amounts come from the old row, so confirmTakeover still
        // compares with the balance of the original declaration. The status starts at pending even
        // if the first recipient was already counting.
        const CashTransfersCompanion row = CashTransfersCompanion::insert(
            reference, previous.registerId, previous.fromSessionId, previous.fromUserId,
            recipient.uuid, TransferStatus::pending, previous.requestedAt,
            previous.theoreticalAmount, previous.declaredAmount, previous.declaredGap, others);
        co_await tx.insertInto(db.cashTransfers(), row);

        // The session stays frozen in transferPending; only its link moves on to the new
        // hand-over.
        const CashSessionsCompanion pointing{.nextTransferId = std::optional<QString>(uuid)};
        const SqlArgs sessionWhere{previous.fromSessionId};
        (co_await tx.updateWhere(db.cashSessions(), pointing, QStringLiteral("uuid = ?"),
                                 sessionWhere))
            .expectOne(CashException(QStringLiteral("session_not_found")));
        // Needed only when the first recipient had begun counting, since the new hand-over starts
        // as pending. A register already in transferPending needs no change, and one in anomaly
        // keeps that status.
        if (cashRegister.status == RegisterStatus::awaitingConfirmation)
            co_await _store.setRegisterStatus(cashRegister, RegisterStatus::transferPending, {},
                                              tx);

        // The entry is filed under the new hand-over and names the old one by its reference, which
        // ties the two together in the audit.
        const CashAuditEntry entry{
            .action = QStringLiteral("transfer_reassigned"),
            .user = admin,
            .registerId = cashRegister.uuid,
            .entity = kHandoverEntity,
            .entityId = uuid,
            .severity = AuditSeverity::warning,
            .details = QJsonObject{
                {"previous", previous.reference}, {"to", fullName(recipient)}, {"reason", why}}};
        co_await _store.audit(entry, tx);
        co_return co_await _store.transfer(uuid, tx);
    });
}

QCoro::Task<std::optional<CashTransfer>> CashRegisterServiceImpl::openTransfer(
    QString registerUuid) {
    // Runs the same query that forceCloseIn and recover use inside their transactions, here with
    // the database itself as the runner.
    co_return co_await openTransferIn(registerUuid, _store.db());
}

TableWatch<std::optional<CashTransfer>> CashRegisterServiceImpl::watchOpenTransfer(
    QString registerUuid) {
    AppDatabase& db = _store.db();
    // Only the hand-over table is listed, so a change to the register or session alone does not
    // bring a new value.
    const TableSet tables{db.cashTransfers().actualTableName()};
    // The uuid is captured by value because the query runs again long after this function has
    // returned. The service is captured as a plain pointer and must outlive the watch.
    return TableWatch<std::optional<CashTransfer>>(
        db, tables, [this, registerUuid] { return openTransferIn(registerUuid, _store.db()); });
}

// Gathers the people and the register around a hand-over for the recipient to look at.
// beginTakeover passes its own transaction as the runner, so the review shows the status change
// made just before.
QCoro::Task<TransferReview> CashRegisterServiceImpl::review(CashTransfer transfer, SqlRunner& in) {
    CashUser sender = co_await _store.user(transfer.fromUserId, in);
    CashUser recipient = co_await _store.user(transfer.toUserId, in);
    CashRegister cashRegister = co_await _store.cashRegister(transfer.registerId, in);
    // The result is dropped on purpose: the lookup matters only when it fails, in which case no
    // review is built for a hand-over whose session cannot be loaded.
    co_await _store.session(transfer.fromSessionId, in);
    // The hand-over is moved from only now, after its ids have served the lookups above.
    co_return TransferReview{.transfer = std::move(transfer),
                             .sender = std::move(sender),
                             .recipient = std::move(recipient),
                             .cashRegister = std::move(cashRegister)};
}

// Common end of refuseTransfer and cancelTransfer, with the status saying which it is. The callers
// have already checked who may act and that the hand-over is undecided; neither is tested again
// here. The hand-over, session, register and audit writes share one transaction on the given
// runner.
QCoro::Task<void> CashRegisterServiceImpl::withdraw(CashTransfer transfer, TransferStatus status,
                                                    CashUser user, QString reason, SqlRunner& in) {
    co_await in.transaction([&](Transaction& tx) -> QCoro::Task<void> {
        AppDatabase& db = _store.db();
        const std::optional<QString> why = handoverNote(reason);
        const CashTransfersCompanion decided{.status = status,
                                             .decidedAt = std::optional<QDateTime>(_store.now()),
                                             .decidedBy = std::optional<QString>(user.uuid),
                                             .decisionReason = why};
        const SqlArgs transferWhere{transfer.uuid};
        (co_await tx.updateWhere(db.cashTransfers(), decided, QStringLiteral("uuid = ?"),
                                 transferWhere))
            .expectOne(CashException(QStringLiteral("transfer_not_found")));
        // The outgoing cashier gets the session back as it was; the hand-over count stays.
        const CashSessionsCompanion reopened{.status = SessionStatus::open,
                                             .nextTransferId = std::nullopt};
        const SqlArgs sessionWhere{transfer.fromSessionId};
        (co_await tx.updateWhere(db.cashSessions(), reopened, QStringLiteral("uuid = ?"),
                                 sessionWhere))
            .expectOne(CashException(QStringLiteral("session_not_found")));
        // Loaded here because the callers pass only the hand-over. The register goes back to open
        // from transferPending, or from awaitingConfirmation when a count was running.
        const CashRegister cashRegister = co_await _store.cashRegister(transfer.registerId, tx);
        co_await _store.setRegisterStatus(cashRegister, RegisterStatus::open, {}, tx);
        // Any status other than refused is logged as a cancellation, so a caller passing a third
        // status would need an action of its own.
        const CashAuditEntry entry{.action = status == TransferStatus::refused
                                                 ? QStringLiteral("transfer_refused")
                                                 : QStringLiteral("transfer_cancelled"),
                                   .user = user,
                                   .registerId = cashRegister.uuid,
                                   .entity = kHandoverEntity,
                                   .entityId = transfer.uuid,
                                   .severity = AuditSeverity::warning,
                                   .details = QJsonObject{{"reason", reason.trimmed()}}};
        co_await _store.audit(entry, tx);
    });
}

// Takes back the status changes of beginTakeover, for abortTakeover and recover. The session is
// left in transferPending, because the hand-over is still waiting for its recipient. Auditing is
// up to the caller, and recover writes its own entry.
QCoro::Task<void> CashRegisterServiceImpl::backToPending(CashTransfer transfer, SqlRunner& in) {
    co_await in.transaction([&](Transaction& tx) -> QCoro::Task<void> {
        AppDatabase& db = _store.db();
        const CashTransfersCompanion waiting{.status = TransferStatus::pending,
                                             .reviewStartedAt = std::nullopt};
        const SqlArgs where{transfer.uuid};
        (co_await tx.updateWhere(db.cashTransfers(), waiting, QStringLiteral("uuid = ?"), where))
            .expectOne(CashException(QStringLiteral("transfer_not_found")));
        const CashRegister cashRegister = co_await _store.cashRegister(transfer.registerId, tx);
        // In any other status the register is left alone; in particular, one flagged as an anomaly
        // during the count must not lose that status here.
        if (cashRegister.status == RegisterStatus::awaitingConfirmation)
            co_await _store.setRegisterStatus(cashRegister, RegisterStatus::transferPending, {},
                                              tx);
    });
}

}  // namespace kordavel
