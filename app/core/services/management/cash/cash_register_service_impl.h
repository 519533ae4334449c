/*
 * Declares the cash register service: registers and sessions, movements, hand-overs, closings and
 * anomalies. Operations such as `openSession` or `closeSession` take a CashActor and have a
 * private counterpart ending in `In`, which takes the open Transaction and the user as a CashUser.
 * Values that travel together into a shared step are bundled in draft structs. The shared steps
 * take a SqlRunner, so they read and write through whatever the caller has open. Besides three
 * references, the object holds only the signed-in cashier that `requireAtTill` consults.
 */
#pragma once

#include "core/services/management/cash/cash_register_service.h"

#include "core/services/database/db_definition/tables/cash_counts.g.h"

namespace kordavel {

// Forward declarations are enough here because these types appear only as references. A .cpp that
// calls into them has to include their headers itself.
class CashAccounting;
class CashAuthService;
class CashStore;
class SqlRunner;
class Transaction;

// Keeps no state of its own: everything lives in the cash tables. The operations are spread
// over cash_register_*.cpp by topic; the steps below are shared by them and run inside the
// caller's transaction.
class CashRegisterServiceImpl : public CashRegisterService {
  public:
    // The three collaborators are kept as references, not owned, so they must outlive the service
    // and any of its tasks that are still suspended.
    CashRegisterServiceImpl(CashStore& store, CashAuthService& auth, CashAccounting& accounting);

    // Replaces whatever was followed before; there is one slot, not a list. A task that is
    // suspended during this call sees the new value if it reaches `requireAtTill` afterwards.
    void followTill(SignedInCashier signedIn) override { _signedIn = std::move(signedIn); }

    // registers and sessions (cash_register_service_impl.cpp)
    QCoro::Task<CashRegister> createRegister(CashActor actor, QString name) override;
    QCoro::Task<void> renameRegister(CashActor actor, QString registerUuid, QString name) override;
    QCoro::Task<void> setArchived(CashActor actor, QString registerUuid) override;
    QCoro::Task<QList<CashRegister>> registers(bool includeArchived) override;
    QCoro::Task<std::optional<CashSession>> activeSession(QString registerUuid) override;
    // `openingFloat` is the whole amount in the drawer and `breakdown` only details it by piece.
    // The two must agree: a float of 1200 fits two pieces of 500 and one of 200, since 2 x 500 +
    // 200 = 1200.
    QCoro::Task<CashSession> openSession(CashActor actor, QString registerUuid, qint64 openingFloat,
                                         std::optional<CashBreakdown> breakdown) override;
    // Overload for callers with no transaction open. Code already inside one should use the
    // overload with a SqlRunner, so that the sums are read through the same runner as its own
    // writes.
    QCoro::Task<SessionTotals> totals(QString sessionUuid) override;
    QCoro::Task<SellingSession> sellingSession(CashActor actor, QString registerUuid) override;
    // Not a coroutine: the watch is returned at once and there is nothing to await, unlike
    // `registers` or `activeSession`, which each give a single answer.
    TableWatch<std::optional<CashRegister>> watchRegister(QString registerUuid) override;
    TableWatch<std::optional<CashSession>> watchActiveSession(QString registerUuid) override;

    // movements and till sales (cash_register_movements.cpp)
    QCoro::Task<CashMovement> recordMovement(CashActor actor, QString registerUuid,
                                             MovementKind kind, qint64 amount,
                                             CashCounterpart counterpart, QString reason,
                                             std::optional<QString> externalRef,
                                             std::optional<QString> requestKey) override;
    // The direction is an argument here because an adjustment can go either way. `recordMovement`
    // has no such parameter; its callers state a kind and a counterpart instead.
    QCoro::Task<CashMovement> recordAdjustment(CashActor actor, QString registerUuid, qint64 amount,
                                               MovementDirection direction, QString reason,
                                               std::optional<QString> requestKey) override;
    // The original is named by its uuid alone and no amount is accepted, so a caller cannot ask
    // for a partial reversal through this method.
    QCoro::Task<CashMovement> reverseMovement(CashActor actor, QString movementUuid,
                                              QString reason) override;
    QCoro::Task<CashMovement> recordTicketSale(CashActor actor, QString registerUuid, qint64 amount,
                                               CashPaymentMode paymentMode, qint64 ticketId,
                                               QString ticketRef) override;
    QCoro::Task<CashMovement> recordInvoiceSale(CashActor actor, QString registerUuid,
                                                qint64 amount, CashPaymentMode paymentMode,
                                                qint64 paymentId, QString invoiceRef) override;
    QCoro::Task<CashMovement> recordTicketRefund(CashActor actor, QString registerUuid,
                                                 qint64 amount, CashPaymentMode paymentMode,
                                                 qint64 creditNoteId, QString creditNoteRef,
                                                 QString reason) override;
    // Turns an actor into the CashUser that the public `recordLinked` expects. A caller recording
    // inside its own transaction gets the user here first and then passes it on.
    QCoro::Task<CashUser> tillUser(CashActor actor) override;
    // Shares its name with a private overload taking a CashActor and a LinkedDraft. This one is
    // for callers that already hold a user and an open runner, so the movement belongs to their
    // transaction and goes away with it on a rollback.
    QCoro::Task<CashMovement> recordLinked(CashUser user, LinkedMovement movement,
                                           SqlRunner& in) override;
    // Lets a caller look for the result of an earlier attempt under the same key before recording
    // again. The key is mandatory here, whereas the private `byRequestKey` also accepts an absent
    // one.
    QCoro::Task<std::optional<CashMovement>> movementByRequestKey(QString requestKey,
                                                                  SqlRunner& in) override;
    QCoro::Task<std::optional<CashMovement>> movementBySource(QString sourceType,
                                                              qint64 sourceLocalId,
                                                              SqlRunner& in) override;
    QCoro::Task<SessionTotals> totals(QString sessionUuid, SqlRunner& in) override;
    QCoro::Task<QList<CashMovement>> refundableSales(QString sessionUuid) override;
    QCoro::Task<QList<CashMovement>> sessionMovements(QString sessionUuid) override;
    TableWatch<QList<CashMovement>> watchSessionMovements(QString sessionUuid) override;

    // hand-overs (cash_register_handover.cpp)
    QCoro::Task<CashTransfer> declareTransfer(CashActor actor, QString registerUuid,
                                              qint64 declaredAmount, QString recipientUuid,
                                              QString comment,
                                              std::optional<CashBreakdown> breakdown) override;
    // First step of a takeover, giving the recipient the figures to look at. It is followed by
    // `confirmTakeover`, which takes the recipient's count and PIN and yields a session, or by
    // `abortTakeover`, after which the transfer is pending again.
    QCoro::Task<TransferReview> beginTakeover(CashActor actor, QString transferUuid) override;
    QCoro::Task<CashSession> confirmTakeover(CashActor actor, QString transferUuid,
                                             qint64 countedAmount, QString pin, QString comment,
                                             std::optional<CashBreakdown> breakdown) override;
    QCoro::Task<void> abortTakeover(CashActor actor, QString transferUuid) override;
    QCoro::Task<void> refuseTransfer(CashActor actor, QString transferUuid,
                                     QString reason) override;
    QCoro::Task<void> cancelTransfer(CashActor actor, QString transferUuid,
                                     QString reason) override;
    // Continue with the returned transfer instead of assuming that the uuid passed in still names
    // the open one.
    QCoro::Task<CashTransfer> reassignTransfer(CashActor actor, QString transferUuid,
                                               QString newRecipientUuid, QString reason) override;
    QCoro::Task<std::optional<CashTransfer>> openTransfer(QString registerUuid) override;
    TableWatch<std::optional<CashTransfer>> watchOpenTransfer(QString registerUuid) override;

    // closings (cash_register_closing.cpp)
    QCoro::Task<CashClosing> closeSession(CashActor actor, QString registerUuid,
                                          qint64 countedAmount, QString comment,
                                          std::optional<CashBreakdown> breakdown) override;
    // The count is optional here and mandatory in `closeSession`. No breakdown can be given, so a
    // forced close has at most a total.
    QCoro::Task<CashClosing> forceClose(CashActor actor, QString registerUuid, QString reason,
                                        std::optional<qint64> countedAmount) override;
    QCoro::Task<void> resolveClosingGap(CashActor actor, QString closingUuid,
                                        QString note) override;
    QCoro::Task<void> resolveTransferGap(CashActor actor, QString transferUuid,
                                         QString note) override;

    // anomalies and start-up recovery (cash_register_anomalies.cpp)
    QCoro::Task<void> flagAnomaly(CashActor actor, QString registerUuid, QString reason) override;
    QCoro::Task<void> resolveAnomaly(CashActor actor, QString registerUuid, QString note) override;
    // Takes no actor, unlike the two anomaly operations above, so it can run when nobody has
    // signed in yet.
    QCoro::Task<void> recover() override;

    // The stored form of a breakdown: a JSON object of unit value -> pieces, keeping only
    // entries with pieces; none without a breakdown.
    static std::optional<QString> breakdownJson(const std::optional<CashBreakdown>& breakdown);

  private:
    // One count of the drawer.
    struct CountDraft {
        // A count belongs to a session and a user, and may also point at the transfer or the
        // closing it was made for. Both links stay empty by default, so whoever builds the draft
        // must set the one that applies.
        QString sessionUuid{};
        QString userUuid{};
        CountPurpose purpose = CountPurpose::opening;
        qint64 total = 0;
        // Optional detail of `total`, which remains the amount that counts. When present, its
        // pieces have to add up to `total` or `insertCount` refuses the draft.
        std::optional<CashBreakdown> breakdown{};
        std::optional<QString> transferId{};
        std::optional<QString> closingId{};
    };
    // One movement as `insertMovement` checks and writes it.
    struct MovementDraft {
        // User, register and session are whole rows, not ids, so they must be loaded before
        // `insertMovement` is called. `recordMovementIn` and `recordAdjustmentIn` therefore
        // receive the register's uuid next to the draft.
        CashUser user{};
        CashRegister cashRegister{};
        CashSession session{};
        qint64 amount = 0;
        // Starts as `none`, so a draft meant to move cash in or out must set its direction
        // explicitly; the default kind `manualIn` does not change it.
        MovementDirection direction = MovementDirection::none;
        MovementKind kind = MovementKind::manualIn;
        CashPaymentMode paymentMode = CashPaymentMode::cash;
        std::optional<CashCounterpart> counterpart{};
        std::optional<QString> reason{};
        std::optional<QString> externalRef{};
        // Uuid of the movement this one goes back to, not its printed reference. The movements
        // export resolves it against the uuids of stored movements.
        std::optional<QString> originMovementId{};
        std::optional<QString> sourceType{};
        std::optional<QString> sourceRef{};
        // Meaningful only together with `sourceType`: a ticket and an invoice payment can both
        // have local id 42, and only the type tells them apart.
        std::optional<qint64> sourceLocalId{};
        std::optional<QString> requestKey{};
    };
    // The end of a session by `close`.
    struct CloseDraft {
        CashRegister cashRegister{};
        CashSession session{};
        CashUser user{};
        ClosingKind kind = ClosingKind::normal;
        QString comment{};
        // Absent and zero are different: zero means the drawer was counted and found empty, absent
        // means no count was given, as `forceClose` allows. Test for presence before computing a
        // gap from it.
        std::optional<qint64> counted{};
        // The amount expected in the drawer, a plain number because it is worked out by the caller
        // and not counted. It has to be set before `close`; left alone, it would claim an expected
        // amount of zero.
        qint64 theoretical = 0;
        std::optional<CashBreakdown> breakdown{};
    };
    // A till sale or refund: one movement per source document.
    struct LinkedDraft {
        // Holds the register's uuid only, unlike MovementDraft, because it is filled before any
        // row is loaded. `sourceType` and `sourceLocalId` together identify the source document,
        // while `sourceRef` is its readable reference.
        QString registerUuid;
        qint64 amount = 0;
        MovementKind kind = MovementKind::cashSale;
        CashPaymentMode paymentMode = CashPaymentMode::cash;
        QString sourceType;
        qint64 sourceLocalId = 0;
        QString sourceRef;
        std::optional<QString> reason{};
        std::optional<QString> requestKey{};
    };

    // Transaction bodies of the register and session operations.
    QCoro::Task<CashRegister> createRegisterIn(Transaction& tx, CashUser me, QString name);
    QCoro::Task<void> renameRegisterIn(Transaction& tx, CashUser me, QString registerUuid,
                                       QString name);
    QCoro::Task<void> archiveRegisterIn(Transaction& tx, CashUser me, QString registerUuid);
    QCoro::Task<CashSession> openSessionIn(Transaction& tx, CashUser me, QString registerUuid,
                                           qint64 openingFloat,
                                           std::optional<CashBreakdown> breakdown);

    // Transaction bodies of the movement operations.
    QCoro::Task<CashMovement> recordMovementIn(Transaction& tx, QString registerUuid,
                                               MovementDraft draft);
    QCoro::Task<CashMovement> recordAdjustmentIn(Transaction& tx, QString registerUuid,
                                                 MovementDraft draft);
    QCoro::Task<CashMovement> reverseMovementIn(Transaction& tx, CashUser me, QString movementUuid,
                                                QString reason);
    // Takes a SqlRunner where its neighbours take a Transaction, matching what the public
    // `recordLinked` is given by its caller.
    QCoro::Task<CashMovement> recordLinkedIn(SqlRunner& tx, CashUser me, LinkedDraft draft);
    // Transaction bodies of the closings and gap notes.
    QCoro::Task<CashClosing> closeSessionIn(Transaction& tx, CashUser me, QString registerUuid,
                                            qint64 countedAmount, QString comment,
                                            std::optional<CashBreakdown> breakdown,
                                            bool gapCommentRequired);
    // `counted` is passed on as an optional, so a forced close without a count is not mistaken for
    // one that found an empty drawer.
    QCoro::Task<CashClosing> forceCloseIn(Transaction& tx, CashUser me, QString registerUuid,
                                          QString reason, std::optional<qint64> counted);
    QCoro::Task<void> resolveClosingGapIn(Transaction& tx, CashUser me, QString closingUuid,
                                          QString note);
    QCoro::Task<void> resolveTransferGapIn(Transaction& tx, CashUser me, QString transferUuid,
                                           QString note);

    // Shared steps (cash_register_service_impl.cpp).
    // "breakdown_mismatch" when the pieces do not add up to the total.
    QCoro::Task<CashCount> insertCount(CountDraft count, SqlRunner& in);
    // "register_other_device" when the register is bound to another device than this one.
    QCoro::Task<void> checkDevice(CashRegister cashRegister, SqlRunner& in);
    // The register and session in which `user` may operate now, or the refusal.
    QCoro::Task<SellingSession> ownOpenSession(CashUser user, QString registerUuid, SqlRunner& in);
    // Like the other steps here, a coroutine taking `in` by reference: the ids are copied into its
    // frame but the runner is not, so the caller must keep the runner alive until the task has
    // finished.
    QCoro::Task<SessionTotals> totalsIn(QString sessionUuid, SqlRunner& in);
    QCoro::Task<std::optional<CashSession>> activeSessionIn(QString registerUuid, SqlRunner& in);
    QCoro::Task<std::optional<CashTransfer>> openTransferIn(QString registerUuid, SqlRunner& in);

    // Movement steps (cash_register_movements.cpp).
    QCoro::Task<CashMovement> insertMovement(MovementDraft draft, SqlRunner& in);
    // Accepts an absent key so that callers can hand over a draft's optional `requestKey` as it
    // is.
    QCoro::Task<std::optional<CashMovement>> byRequestKey(std::optional<QString> requestKey,
                                                          SqlRunner& in);
    // Lookup behind the rule of one movement per source document. It needs both the type and the
    // local id, and the same runner as the insert that follows, so that check and write see the
    // same state.
    QCoro::Task<std::optional<CashMovement>> linked(QString sourceType, qint64 sourceLocalId,
                                                    SqlRunner& in);
    QCoro::Task<CashMovement> withMove(CashMovement movement, std::optional<qint64> accountMoveId,
                                       SqlRunner& in);
    QCoro::Task<CashMovement> recordLinked(CashActor actor, LinkedDraft draft);

    // Closing steps (cash_register_closing.cpp).
    QCoro::Task<CashClosing> close(CloseDraft draft, SqlRunner& in);

    // Hand-over steps (cash_register_handover.cpp).
    QCoro::Task<TransferReview> review(CashTransfer transfer, SqlRunner& in);
    // The common end of a refusal or a cancellation.
    QCoro::Task<void> withdraw(CashTransfer transfer, TransferStatus status, CashUser user,
                               QString reason, SqlRunner& in);
    // Ends a review: the transfer pending again, the register back to `transferPending`.
    QCoro::Task<void> backToPending(CashTransfer transfer, SqlRunner& in);

    // "till_signed_out" unless `userUuid` is the cashier signed in at the till that follows
    // this service; nothing while no till follows it.
    void requireAtTill(const QString& userUuid) const;

    // References cannot be rebound, so the service uses the same store, authorization and
    // accounting for its whole life.
    CashStore& _store;
    CashAuthService& _auth;
    CashAccounting& _accounting;
    // The only member that can change after construction, through `followTill`.
    SignedInCashier _signedIn;
};

}  // namespace kordavel
