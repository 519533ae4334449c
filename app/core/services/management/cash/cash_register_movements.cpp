/*
 * Records money movements in a till session: manual ones, adjustments, reversals, and sales or
 * refunds tied to a document. Methods that record for a CashActor authorise it, open a transaction
 * and hand over to a method that does the steps inside it. New rows all go through insertMovement,
 * which checks amount, reason and available cash before it writes the row and its audit entry.
 * Manual movements, adjustments and reversals then go to accounting, and withMove stores the
 * resulting move id on the row; linked sales and refunds end with the insert. Repeats are
 * recognised inside the transaction, by request key or by source document.
 */
#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/models/cash/cash_rules.h"
#include "core/models/cash/money.h"
#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_store.h"

#include <QSet>

#include <initializer_list>

namespace kordavel {

namespace {

// These strings are stored with each linked movement and form half of its lookup key, so ticket 7
// and invoice payment 7 stay two different sources. Changing a value would cut off the rows
// already saved under it: a repeated call would no longer find its earlier movement.
const QString kTicketSource = QStringLiteral("ticket");
const QString kInvoicePaymentSource = QStringLiteral("invoice_payment");
const QString kCreditNoteSource = QStringLiteral("credit_note");

bool movementKindAmong(MovementKind kind, std::initializer_list<MovementKind> kinds) {
    for (const MovementKind k : kinds)
        if (k == kind) return true;
    return false;
}

// Where a manual movement's money may come from or go to.
bool counterpartAllowed(MovementDirection direction, CashCounterpart counterpart) {
    using C = CashCounterpart;
    // Owner, bank and safe are accepted both ways, otherIncome only for money coming in and
    // expense only for money going out. Whatever is not an inflow is judged by the outflow list.
    if (direction == MovementDirection::inflow)
        return counterpart == C::owner || counterpart == C::bank || counterpart == C::safe ||
               counterpart == C::otherIncome;
    return counterpart == C::expense || counterpart == C::bank || counterpart == C::owner ||
           counterpart == C::safe;
}

// Folds a missing text and one made only of spaces into nullopt, so callers need a single test for
// "nothing given" and blank text is not stored as if it were a value.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// A blank request key is no key: it would make every later blank call a repeat.
std::optional<QString> usableRequestKey(const std::optional<QString>& key) {
    if (!key || key->isEmpty()) return std::nullopt;
    return key;
}

// Builds the text that accounting entries carry: reference "A" with reason " till short " gives "A
// · till short". Only the reason is trimmed.
QString labelOf(const QString& reference, const QString& reason) {
    return reference + QStringLiteral(" · ") + reason.trimmed();
}

}  // namespace

// ---- manual movements ----

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordMovement(
    CashActor actor, QString registerUuid, MovementKind kind, qint64 amount,
    CashCounterpart counterpart, QString reason, std::optional<QString> externalRef,
    std::optional<QString> requestKey) {
    requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    if (!movementKindAmong(
            kind, {MovementKind::manualIn, MovementKind::manualOut, MovementKind::withdrawal}))
        throw CashException(QStringLiteral("kind_not_allowed"));
    // The dereference relies on the kind check just above: manual callers choose the kind, and the
    // direction follows from it. An adjustment differs, as its caller states the direction.
    const MovementDirection direction = *fixedDirection(kind);
    if (!counterpartAllowed(direction, counterpart))
        throw CashException(QStringLiteral("counterpart_invalid"));
    MovementDraft draft{.user = me,
                        .amount = amount,
                        .direction = direction,
                        .kind = kind,
                        .paymentMode = CashPaymentMode::cash,
                        .counterpart = counterpart,
                        .reason = reason,
                        .externalRef = externalRef,
                        .requestKey = usableRequestKey(requestKey)};
    // The callback is a plain function that returns the task of recordMovementIn, whose coroutine
    // frame holds its own copies of registerUuid and draft. Capturing by reference works because
    // this method stays suspended, with its locals alive, until the transaction has finished.
    co_return co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<CashMovement> {
        return recordMovementIn(tx, registerUuid, draft);
    });
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordMovementIn(Transaction& tx,
                                                                    QString registerUuid,
                                                                    MovementDraft draft) {
    // Asked again although recordMovement already asked: authorising and opening the transaction
    // both suspend, so the answer may have changed since.
    requireAtTill(draft.user.uuid);
    // The lookup comes before the session check, so repeating a request whose session has closed
    // meanwhile still returns the first movement rather than an error. The earlier row is returned
    // as it is, even if this call carries another amount.
    if (std::optional<CashMovement> earlier = co_await byRequestKey(draft.requestKey, tx))
        co_return *earlier;
    const SellingSession selling = co_await ownOpenSession(draft.user, registerUuid, tx);
    draft.cashRegister = selling.cashRegister;
    draft.session = selling.session;
    // The row must exist before posting, because accounting works from the stored movement and
    // withMove then writes the move id back onto that row. All three steps share tx.
    const CashMovement movement = co_await insertMovement(draft, tx);
    const std::optional<qint64> move = co_await _accounting.postManual(movement, tx);
    co_return co_await withMove(movement, move, tx);
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordAdjustment(
    CashActor actor, QString registerUuid, qint64 amount, MovementDirection direction,
    QString reason, std::optional<QString> requestKey) {
    const CashUser me = co_await _store.authorize(actor, CashPermission::correctMovements);
    // An adjustment may go either way but needs a way: with none its effect on the drawer would be
    // 0, and the row would record an amount that changes nothing.
    if (direction == MovementDirection::none)
        throw CashException(QStringLiteral("kind_not_allowed"));
    MovementDraft draft{.user = me,
                        .amount = amount,
                        .direction = direction,
                        .kind = MovementKind::adjustment,
                        .paymentMode = CashPaymentMode::cash,
                        .reason = reason,
                        .requestKey = usableRequestKey(requestKey)};
    co_return co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<CashMovement> {
        return recordAdjustmentIn(tx, registerUuid, draft);
    });
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordAdjustmentIn(Transaction& tx,
                                                                      QString registerUuid,
                                                                      MovementDraft draft) {
    if (std::optional<CashMovement> earlier = co_await byRequestKey(draft.requestKey, tx))
        co_return *earlier;
    const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
    co_await checkDevice(cashRegister, tx);
    // This test has to precede the dereference on the next line. A register without a current
    // session is reported just like one whose session is no longer open.
    if (!cashRegister.currentSessionId) throw CashException(QStringLiteral("session_frozen"));
    const CashSession session = co_await _store.session(*cashRegister.currentSessionId, tx);
    // Any open session of the register: an administrator adjusts whoever's drawer it is.
    if (session.status != SessionStatus::open || cashRegister.status != RegisterStatus::open)
        throw CashException(QStringLiteral("session_frozen"));
    draft.cashRegister = cashRegister;
    draft.session = session;
    const CashMovement movement = co_await insertMovement(draft, tx);
    // Accounting takes the adjustment as one signed number: an inflow of 250 is posted as 250 and
    // an outflow of 250 as -250.
    const qint64 gap =
        draft.direction == MovementDirection::inflow ? movement.amount : -movement.amount;
    const std::optional<qint64> move = co_await _accounting.postGap(
        gap, labelOf(movement.reference, draft.reason.value_or(QString())), movement.createdAt,
        true, tx);
    co_return co_await withMove(movement, move, tx);
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::reverseMovement(CashActor actor,
                                                                   QString movementUuid,
                                                                   QString reason) {
    const CashUser me = co_await _store.authorize(actor, CashPermission::correctMovements);
    if (reason.trimmed().isEmpty()) throw CashException(QStringLiteral("reason_required"));
    co_return co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<CashMovement> {
        return reverseMovementIn(tx, me, movementUuid, reason);
    });
}

// Leaves the original row in place and adds an opposite movement, then marks the original as
// reversed. Reversing a manual inflow of 500 gives cashIn 500 and cashOut 500 in the totals, so
// the net is zero while both rows are counted.
QCoro::Task<CashMovement> CashRegisterServiceImpl::reverseMovementIn(Transaction& tx, CashUser me,
                                                                     QString movementUuid,
                                                                     QString reason) {
    const CashMovement reversed = co_await _store.movement(movementUuid, tx);
    // Read inside the transaction, so a second reversal of the same movement sees the status set
    // by the first and stops here instead of cancelling the amount twice.
    if (reversed.status == MovementStatus::reversed)
        throw CashException(QStringLiteral("already_reversed"));
    // Opening floats and responsibility transfers have no effect on the drawer, so there is
    // nothing to cancel. A correction is final: undoing one takes a fresh movement, not a chain of
    // reversals.
    if (movementKindAmong(reversed.kind,
                          {MovementKind::openingFloat, MovementKind::responsibilityTransfer,
                           MovementKind::correction}))
        throw CashException(QStringLiteral("not_reversible"));
    // A sale is undone by a credit note and its refund, never by a correction.
    if (movementKindAmong(reversed.kind, {MovementKind::cashSale, MovementKind::cashRefund}))
        throw CashException(QStringLiteral("linked_use_credit_note"));
    // Session and register come from the movement itself, not from the caller, so the correction
    // lands in the same session as the amount it cancels. Once that session is no longer open, its
    // totals must stay put and the reversal is refused.
    const CashSession session = co_await _store.session(reversed.sessionId, tx);
    const CashRegister cashRegister = co_await _store.cashRegister(reversed.registerId, tx);
    co_await checkDevice(cashRegister, tx);
    if (session.status != SessionStatus::open || cashRegister.status != RegisterStatus::open)
        throw CashException(QStringLiteral("session_frozen"));

    // Amount and payment mode are copied so that the pair cancels in the right total: a card
    // amount must leave nonCash, not the drawer. The original is linked twice, by its reference in
    // externalRef and by its uuid in originMovementId.
    const MovementDraft draft{.user = me,
                              .cashRegister = cashRegister,
                              .session = session,
                              .amount = reversed.amount,
                              .direction = reversed.direction == MovementDirection::inflow
                                               ? MovementDirection::outflow
                                               : MovementDirection::inflow,
                              .kind = MovementKind::correction,
                              .paymentMode = reversed.paymentMode,
                              .counterpart = reversed.counterpart,
                              .reason = reason,
                              .externalRef = reversed.reference,
                              .originMovementId = reversed.uuid};
    // The correction passes the same checks as any movement. Reversing a cash inflow of 500 is an
    // outflow of 500, so it fails with insufficient_cash when the drawer should hold only 300.
    const CashMovement correction = co_await insertMovement(draft, tx);

    const CashMovementsCompanion change{.status = MovementStatus::reversed};
    const SqlArgs where{reversed.uuid};
    // An update that matches no row would leave a correction without a reversed original, so it is
    // treated as a failure and throws inside the transaction.
    if (co_await tx.updateWhere(_store.db().cashMovements(), change, QStringLiteral("uuid = ?"),
                                where) == 0)
        throw CashException(QStringLiteral("movement_not_found"));

    std::optional<qint64> move;
    // Only a movement that was posted has an accounting entry to reverse. Without one, move stays
    // empty and withMove returns the correction unchanged.
    if (reversed.accountMoveId)
        move = co_await _accounting.reverse(*reversed.accountMoveId,
                                            labelOf(correction.reference, reason),
                                            correction.createdAt, tx);

    const CashAuditEntry entry{.action = QStringLiteral("movement_reversed"),
                               .user = me,
                               .registerId = cashRegister.uuid,
                               .entity = QStringLiteral("movement"),
                               .entityId = reversed.uuid,
                               .severity = AuditSeverity::warning,
                               .details = QJsonObject{{"correction", correction.reference},
                                                      {"amount", reversed.amount},
                                                      {"reason", reason.trimmed()}}};
    co_await _store.audit(entry, tx);
    co_return co_await withMove(correction, move, tx);
}

// ---- till sales and refunds ----

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordTicketSale(
    CashActor actor, QString registerUuid, qint64 amount, CashPaymentMode paymentMode,
    qint64 ticketId, QString ticketRef) {
    // No request key is set here: the ticket id identifies the sale, so a second call for the same
    // ticket returns the first movement.
    const LinkedDraft draft{.registerUuid = registerUuid,
                            .amount = amount,
                            .kind = MovementKind::cashSale,
                            .paymentMode = paymentMode,
                            .sourceType = kTicketSource,
                            .sourceLocalId = ticketId,
                            .sourceRef = ticketRef};
    co_return co_await recordLinked(actor, draft);
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordInvoiceSale(
    CashActor actor, QString registerUuid, qint64 amount, CashPaymentMode paymentMode,
    qint64 paymentId, QString invoiceRef) {
    // Keyed by the payment and not by the invoice, so several payments of one invoice each get
    // their own movement while sharing the same invoiceRef.
    const LinkedDraft draft{.registerUuid = registerUuid,
                            .amount = amount,
                            .kind = MovementKind::cashSale,
                            .paymentMode = paymentMode,
                            .sourceType = kInvoicePaymentSource,
                            .sourceLocalId = paymentId,
                            .sourceRef = invoiceRef};
    co_return co_await recordLinked(actor, draft);
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordTicketRefund(
    CashActor actor, QString registerUuid, qint64 amount, CashPaymentMode paymentMode,
    qint64 creditNoteId, QString creditNoteRef, QString reason) {
    // The reason matters beyond display: refundableSales compares it with the sourceRef of ticket
    // sales. A refund takes its ticket off that list only if its reason is exactly the ticket's
    // reference.
    const LinkedDraft draft{.registerUuid = registerUuid,
                            .amount = amount,
                            .kind = MovementKind::cashRefund,
                            .paymentMode = paymentMode,
                            .sourceType = kCreditNoteSource,
                            .sourceLocalId = creditNoteId,
                            .sourceRef = creditNoteRef,
                            .reason = reason};
    co_return co_await recordLinked(actor, draft);
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordLinked(CashActor actor,
                                                                LinkedDraft draft) {
    requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    co_return co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<CashMovement> {
        // Checked a second time because authorising and starting the transaction suspend this
        // coroutine, and the state at the till may differ by the time the callback runs.
        requireAtTill(me.uuid);
        return recordLinkedIn(tx, me, draft);
    });
}

QCoro::Task<CashMovement> CashRegisterServiceImpl::recordLinkedIn(SqlRunner& tx, CashUser me,
                                                                  LinkedDraft draft) {
    // One movement per document, whatever the later call says.
    if (std::optional<CashMovement> earlier =
            co_await linked(draft.sourceType, draft.sourceLocalId, tx))
        co_return *earlier;
    // Reached only for a document that has no movement yet. The sale or refund is booked on the
    // user's own open session, unlike an adjustment, which accepts whichever session is open on
    // the register.
    const SellingSession selling = co_await ownOpenSession(me, draft.registerUuid, tx);
    // The direction comes from the kind, which both callers limit to cashSale or cashRefund, so
    // the dereference has a value to read. The source reference is stored twice, as externalRef
    // and as sourceRef.
    const MovementDraft movement{.user = me,
                                 .cashRegister = selling.cashRegister,
                                 .session = selling.session,
                                 .amount = draft.amount,
                                 .direction = *fixedDirection(draft.kind),
                                 .kind = draft.kind,
                                 .paymentMode = draft.paymentMode,
                                 .reason = draft.reason,
                                 .externalRef = draft.sourceRef,
                                 .sourceType = draft.sourceType,
                                 .sourceRef = draft.sourceRef,
                                 .sourceLocalId = draft.sourceLocalId,
                                 .requestKey = usableRequestKey(draft.requestKey)};
    co_return co_await insertMovement(movement, tx);
}

QCoro::Task<CashUser> CashRegisterServiceImpl::tillUser(CashActor actor) {
    co_return co_await _store.authorize(actor, CashPermission::operateTill);
}

// For callers that already hold a CashUser, such as the one tillUser returns, and their own
// runner. It opens no transaction, so the movement is written through the caller's runner and can
// share the fate of the caller's other writes.
QCoro::Task<CashMovement> CashRegisterServiceImpl::recordLinked(CashUser user,
                                                                LinkedMovement movement,
                                                                SqlRunner& in) {
    // The other overload gets its kind from fixed callers, but here it arrives from outside, so it
    // is checked before recordLinkedIn derives a direction from it.
    if (movement.kind != MovementKind::cashSale && movement.kind != MovementKind::cashRefund)
        throw CashException(QStringLiteral("kind_not_allowed"));
    const LinkedDraft draft{.registerUuid = movement.registerUuid,
                            .amount = movement.amount,
                            .kind = movement.kind,
                            .paymentMode = movement.paymentMode,
                            .sourceType = movement.sourceType,
                            .sourceLocalId = movement.sourceLocalId,
                            .sourceRef = movement.sourceRef,
                            .reason = movement.reason,
                            .requestKey = movement.requestKey};
    co_return co_await recordLinkedIn(in, user, draft);
}

// An empty key is turned into no key and yields nullopt without a query, in line with how empty
// keys are dropped before a row is stored.
QCoro::Task<std::optional<CashMovement>> CashRegisterServiceImpl::movementByRequestKey(
    QString requestKey, SqlRunner& in) {
    co_return co_await byRequestKey(usableRequestKey(requestKey), in);
}

QCoro::Task<std::optional<CashMovement>> CashRegisterServiceImpl::movementBySource(
    QString sourceType, qint64 sourceLocalId, SqlRunner& in) {
    co_return co_await linked(sourceType, sourceLocalId, in);
}

QCoro::Task<SessionTotals> CashRegisterServiceImpl::totals(QString sessionUuid, SqlRunner& in) {
    co_return co_await totalsIn(sessionUuid, in);
}

// ---- reads ----

QCoro::Task<QList<CashMovement>> CashRegisterServiceImpl::refundableSales(QString sessionUuid) {
    const QList<CashMovement> movements = co_await sessionMovements(sessionUuid);
    QSet<QString> refunded;
    for (const CashMovement& movement : movements)
        if (movement.kind == MovementKind::cashRefund && movement.reason)
            refunded.insert(*movement.reason);
    QList<CashMovement> refundable;
    // Invoice sales are left out, as are reversed movements and those without a source id. A sale
    // without a sourceRef cannot be matched to a refund, so it stays in the list.
    for (const CashMovement& movement : movements)
        if (movement.kind == MovementKind::cashSale && movement.sourceType == kTicketSource &&
            movement.status == MovementStatus::valid && movement.sourceLocalId &&
            !(movement.sourceRef && refunded.contains(*movement.sourceRef)))
            refundable.append(movement);
    co_return refundable;
}

QCoro::Task<QList<CashMovement>> CashRegisterServiceImpl::sessionMovements(QString sessionUuid) {
    co_return co_await CashQueries(_store.db()).sessionMovements(sessionUuid);
}

TableWatch<QList<CashMovement>> CashRegisterServiceImpl::watchSessionMovements(
    QString sessionUuid) {
    // sessionUuid is copied into the callback, but the service is captured as a bare pointer, so
    // it has to outlive every run of the query.
    return TableWatch<QList<CashMovement>>(
        _store.db(), {CashMovements::sqlName()},
        [this, sessionUuid]() -> QCoro::Task<QList<CashMovement>> {
            co_return co_await CashQueries(_store.db()).sessionMovements(sessionUuid);
        });
}

// ---- movement steps ----

QCoro::Task<CashMovement> CashRegisterServiceImpl::insertMovement(MovementDraft draft,
                                                                  SqlRunner& in) {
    // Zero and negative amounts are refused because the sign lives in the direction alone. A
    // negative outflow would otherwise count as cash coming in.
    CashMath::requireAmount(draft.amount, 1);
    // These kinds have no source document to explain them, so a reason is compulsory, and one made
    // only of spaces does not count. Sales and refunds may go without.
    if (movementKindAmong(
            draft.kind, {MovementKind::manualIn, MovementKind::manualOut, MovementKind::withdrawal,
                         MovementKind::adjustment, MovementKind::correction}) &&
        !trimmedOrNone(draft.reason))
        throw CashException(QStringLiteral("reason_required"));
    const qint64 effect =
        CashMath::effect(draft.amount, draft.direction, draft.kind, draft.paymentMode);
    // Only cash leaving the drawer needs cover; a card refund has effect 0 and skips the check.
    // With 5000 in the drawer, an outflow of 5000 leaves 0 and passes, while 6000 gives -1000 and
    // is refused.
    if (effect < 0) {
        // Read inside the transaction: two withdrawals cannot both take the last cash.
        const SessionTotals totals = co_await totalsIn(draft.session.uuid, in);
        if (Money::add(totals.theoretical(), effect) < 0)
            throw CashException(QStringLiteral("insufficient_cash"));
    }

    const QString uuid = newCashUuid();
    // The reference is drawn through the same runner as the insert below, so both belong to the
    // caller's transaction when there is one.
    const QString reference = co_await _store.nextReference(
        QStringLiteral("M"), _store.db().cashMovements(), draft.cashRegister, in);
    CashMovementsCompanion row = CashMovementsCompanion::insert(
        reference, draft.cashRegister.uuid, draft.session.uuid, draft.user.uuid, draft.kind,
        draft.direction, draft.amount, draft.paymentMode, MovementStatus::valid, _store.now());
    // The uuid is made here rather than left to the insert because the audit entry and the final
    // read both need it.
    row.uuid = uuid;
    row.counterpart = draft.counterpart;
    row.reason = trimmedOrNone(draft.reason);
    row.externalRef = trimmedOrNone(draft.externalRef);
    row.originMovementId = draft.originMovementId;
    row.sourceType = draft.sourceType;
    row.sourceRef = draft.sourceRef;
    row.sourceLocalId = draft.sourceLocalId;
    row.requestKey = draft.requestKey;
    co_await in.insertInto(_store.db().cashMovements(), row);

    // The amount is recorded without a sign, so the direction must go with it for the entry to be
    // readable. Counterpart and source appear only when they are set.
    QJsonObject details{{"kind", enumName(draft.kind)},
                        {"direction", enumName(draft.direction)},
                        {"amount", draft.amount},
                        {"payment", enumName(draft.paymentMode)}};
    if (draft.counterpart)
        details.insert(QStringLiteral("counterpart"), enumName(*draft.counterpart));
    if (draft.sourceRef) details.insert(QStringLiteral("source"), *draft.sourceRef);
    const CashAuditEntry entry{.action = QStringLiteral("movement_recorded"),
                               .user = draft.user,
                               .registerId = draft.cashRegister.uuid,
                               .entity = QStringLiteral("movement"),
                               .entityId = uuid,
                               .details = details};
    co_await _store.audit(entry, in);
    // Reads the row back, so callers get what was actually stored, such as the trimmed reason,
    // rather than the draft.
    co_return co_await _store.movement(uuid, in);
}

QCoro::Task<std::optional<CashMovement>> CashRegisterServiceImpl::byRequestKey(
    std::optional<QString> requestKey, SqlRunner& in) {
    if (!requestKey) co_return std::nullopt;
    co_return co_await CashQueries(_store.db(), in).movementByRequestKey(*requestKey);
}

QCoro::Task<std::optional<CashMovement>> CashRegisterServiceImpl::linked(QString sourceType,
                                                                         qint64 sourceLocalId,
                                                                         SqlRunner& in) {
    co_return co_await CashQueries(_store.db(), in).movementBySource(sourceType, sourceLocalId);
}

// Attaches the accounting move to a movement already inserted. Without a move id it writes nothing
// and returns the movement it was given; otherwise it reads the row again, since the copy in hand
// lacks the new id.
QCoro::Task<CashMovement> CashRegisterServiceImpl::withMove(CashMovement movement,
                                                            std::optional<qint64> accountMoveId,
                                                            SqlRunner& in) {
    if (!accountMoveId) co_return movement;
    const CashMovementsCompanion change{.accountMoveId = std::optional<qint64>(*accountMoveId)};
    const SqlArgs where{movement.uuid};
    (co_await in.updateWhere(_store.db().cashMovements(), change, QStringLiteral("uuid = ?"),
                             where))
        .expectOne(CashException(QStringLiteral("movement_not_found")));
    co_return co_await _store.movement(movement.uuid, in);
}

}  // namespace kordavel
