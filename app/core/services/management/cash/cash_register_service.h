#pragma once

#include "core/models/cash/cash_actor.h"
#include "core/services/database/db_definition/tables/cash_closings.g.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_transfers.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"
#include "core/services/database/queries/table_watch.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kordavel {

class SqlRunner;

// A count of the drawer by denomination: unit value in minor units -> number of pieces. The
// till's counter may send the unit value 1 with a lump sum as its number of pieces.
using CashBreakdown = QMap<qint64, qint64>;

// The figures of one session, derived from its movements; never stored.
struct SessionTotals {
    qint64 opening = 0;
    qint64 cashIn = 0;   // positive drawer effects
    qint64 cashOut = 0;  // negative drawer effects, as positive amounts
    qint64 nonCash = 0;  // card, cheque and transfer movements, signed by direction
    int count = 0;       // movements counted (not the opening float nor a responsibility transfer)
    int reversedCount = 0;

    // The cash that should be in the drawer ("amount_too_large" past 64 bits).
    qint64 theoretical() const;
    bool operator==(const SessionTotals&) const = default;
};

struct CashMath {
    // The signed effect of one movement on the cash in the drawer: nothing for the opening float,
    // a responsibility transfer or another payment mode than cash; + amount in, - amount out.
    static qint64 effect(qint64 amount, MovementDirection direction, MovementKind kind,
                         CashPaymentMode paymentMode);
    // An amount given to an operation: "amount_invalid" below `least`, "amount_too_large"
    // beyond Money::kMaxMinor.
    static void requireAmount(qint64 amount, qint64 least = 0);
};

// What the incoming cashier sees when a take-over starts.
struct TransferReview {
    CashTransfer transfer;
    CashUser sender;
    CashUser recipient;
    CashRegister cashRegister;
};

// The register and the session in which a cashier may sell.
struct SellingSession {
    CashRegister cashRegister;
    CashSession session;
};

// A till sale or refund movement linked to its document, for an operation that stores the
// document and the movement in one transaction of its own.
struct LinkedMovement {
    QString registerUuid;
    qint64 amount = 0;
    MovementKind kind = MovementKind::cashSale;  // cashSale or cashRefund
    CashPaymentMode paymentMode = CashPaymentMode::cash;
    QString sourceType;  // "ticket", "invoice_payment" or "credit_note"
    qint64 sourceLocalId = 0;
    QString sourceRef;
    std::optional<QString> reason{};
    // Stored with the movement: a later call with the same key finds it.
    std::optional<QString> requestKey{};
};

// The one service that changes registers, sessions, movements, hand-overs and closings. Every
// changing operation authorises its actor first, then checks and writes in one transaction with
// exactly one audit row, and returns the written row read again; refusals are CashExceptions.
// Amounts are minor units; ids are the rows' uuids.
class CashRegisterService {
  public:
    // The cashier signed in at the till as it is now; none while nobody is.
    using SignedInCashier = std::function<std::optional<CashActor>()>;

    virtual ~CashRegisterService() = default;

    // Once a till follows the service, the till's own operations (opening a session, manual
    // movements, the linked sales and refunds, closing, the hand-over and the take-over, and a
    // cashier's cancellation of their hand-over) act only for the cashier signed in at it, as
    // they start and again in their transaction: a view that outlived an idle sign-out is refused
    // with "till_signed_out". The administrator's interventions are not till operations. An empty
    // function stops following.
    virtual void followTill(SignedInCashier signedIn) = 0;

    // ---- registers and sessions ----

    // Code "C" + the next free number, two digits at least.
    virtual QCoro::Task<CashRegister> createRegister(CashActor actor, QString name) = 0;
    virtual QCoro::Task<void> renameRegister(CashActor actor, QString registerUuid,
                                             QString name) = 0;
    // Only a closed register; nothing sets the flag back.
    virtual QCoro::Task<void> setArchived(CashActor actor, QString registerUuid) = 0;
    // By code.
    virtual QCoro::Task<QList<CashRegister>> registers(bool includeArchived = false) = 0;
    // The session open or with a pending hand-over on the register.
    virtual QCoro::Task<std::optional<CashSession>> activeSession(QString registerUuid) = 0;
    // Opens a closed register on this device with its opening float (0 allowed) and binds the
    // register to the device.
    virtual QCoro::Task<CashSession> openSession(CashActor actor, QString registerUuid,
                                                 qint64 openingFloat,
                                                 std::optional<CashBreakdown> breakdown = {}) = 0;
    virtual QCoro::Task<SessionTotals> totals(QString sessionUuid) = 0;
    static SessionTotals totalsOf(const CashSession& session, const QList<CashMovement>& movements);
    // The register and the session the actor may sell in now; asked before a sale begins.
    virtual QCoro::Task<SellingSession> sellingSession(CashActor actor, QString registerUuid) = 0;
    virtual TableWatch<std::optional<CashRegister>> watchRegister(QString registerUuid) = 0;
    virtual TableWatch<std::optional<CashSession>> watchActiveSession(QString registerUuid) = 0;

    // ---- movements and till sales ----

    // A manual movement in cash (`manualIn`, `manualOut`, `withdrawal`); a request key already
    // used returns its movement and writes nothing.
    virtual QCoro::Task<CashMovement> recordMovement(CashActor actor, QString registerUuid,
                                                     MovementKind kind, qint64 amount,
                                                     CashCounterpart counterpart, QString reason,
                                                     std::optional<QString> externalRef = {},
                                                     std::optional<QString> requestKey = {}) = 0;
    // An administrator's adjustment of any open session of a register of this device.
    virtual QCoro::Task<CashMovement> recordAdjustment(CashActor actor, QString registerUuid,
                                                       qint64 amount, MovementDirection direction,
                                                       QString reason,
                                                       std::optional<QString> requestKey = {}) = 0;
    // Writes the opposite movement and marks the reversed one; gives the correction.
    virtual QCoro::Task<CashMovement> reverseMovement(CashActor actor, QString movementUuid,
                                                      QString reason) = 0;
    // One movement per document: a document already recorded gives its movement back.
    virtual QCoro::Task<CashMovement> recordTicketSale(CashActor actor, QString registerUuid,
                                                       qint64 amount, CashPaymentMode paymentMode,
                                                       qint64 ticketId, QString ticketRef) = 0;
    virtual QCoro::Task<CashMovement> recordInvoiceSale(CashActor actor, QString registerUuid,
                                                        qint64 amount, CashPaymentMode paymentMode,
                                                        qint64 paymentId, QString invoiceRef) = 0;
    // `reason` is the reference of the refunded ticket.
    virtual QCoro::Task<CashMovement> recordTicketRefund(CashActor actor, QString registerUuid,
                                                         qint64 amount, CashPaymentMode paymentMode,
                                                         qint64 creditNoteId, QString creditNoteRef,
                                                         QString reason) = 0;
    // The same steps inside the caller's transaction, for an operation that stores the sale's or
    // refund's documents in it too. `tillUser` authorises the actor (operateTill) and is asked
    // before that transaction opens, since a refusal writes its audit row outside any transaction.
    // `recordLinked` answers the movement already linked to that document unchanged.
    virtual QCoro::Task<CashUser> tillUser(CashActor actor) = 0;
    virtual QCoro::Task<CashMovement> recordLinked(CashUser user, LinkedMovement movement,
                                                   SqlRunner& in) = 0;
    virtual QCoro::Task<std::optional<CashMovement>> movementByRequestKey(QString requestKey,
                                                                          SqlRunner& in) = 0;
    virtual QCoro::Task<std::optional<CashMovement>> movementBySource(QString sourceType,
                                                                      qint64 sourceLocalId,
                                                                      SqlRunner& in) = 0;
    // The cash the session's drawer should hold now, read in `in`.
    virtual QCoro::Task<SessionTotals> totals(QString sessionUuid, SqlRunner& in) = 0;
    // The session's valid ticket sales not yet refunded in it, newest first.
    virtual QCoro::Task<QList<CashMovement>> refundableSales(QString sessionUuid) = 0;
    // Newest first.
    virtual QCoro::Task<QList<CashMovement>> sessionMovements(QString sessionUuid) = 0;
    virtual TableWatch<QList<CashMovement>> watchSessionMovements(QString sessionUuid) = 0;

    // ---- hand-overs between cashiers ----

    virtual QCoro::Task<CashTransfer> declareTransfer(
        CashActor actor, QString registerUuid, qint64 declaredAmount, QString recipientUuid,
        QString comment, std::optional<CashBreakdown> breakdown = {}) = 0;
    // A register in anomaly refuses the take-over ("register_anomaly") until an administrator
    // resolves the anomaly.
    virtual QCoro::Task<TransferReview> beginTakeover(CashActor actor, QString transferUuid) = 0;
    // Gives the new session; a repeated confirmation gives the same one without the PIN. A
    // register in anomaly refuses it, and stays in anomaly.
    virtual QCoro::Task<CashSession> confirmTakeover(
        CashActor actor, QString transferUuid, qint64 countedAmount, QString pin, QString comment,
        std::optional<CashBreakdown> breakdown = {}) = 0;
    virtual QCoro::Task<void> abortTakeover(CashActor actor, QString transferUuid) = 0;
    virtual QCoro::Task<void> refuseTransfer(CashActor actor, QString transferUuid,
                                             QString reason) = 0;
    virtual QCoro::Task<void> cancelTransfer(CashActor actor, QString transferUuid,
                                             QString reason) = 0;
    virtual QCoro::Task<CashTransfer> reassignTransfer(CashActor actor, QString transferUuid,
                                                       QString newRecipientUuid,
                                                       QString reason) = 0;
    // The register's newest transfer that is pending or in review.
    virtual QCoro::Task<std::optional<CashTransfer>> openTransfer(QString registerUuid) = 0;
    virtual TableWatch<std::optional<CashTransfer>> watchOpenTransfer(QString registerUuid) = 0;

    // ---- closings ----

    // The cashier's own closing with the count of the drawer.
    virtual QCoro::Task<CashClosing> closeSession(CashActor actor, QString registerUuid,
                                                  qint64 countedAmount, QString comment,
                                                  std::optional<CashBreakdown> breakdown = {}) = 0;
    // An administrator ends whatever session is active on the register, from any device.
    virtual QCoro::Task<CashClosing> forceClose(CashActor actor, QString registerUuid,
                                                QString reason,
                                                std::optional<qint64> countedAmount = {}) = 0;
    // A note on a gap; a later note replaces it.
    virtual QCoro::Task<void> resolveClosingGap(CashActor actor, QString closingUuid,
                                                QString note) = 0;
    virtual QCoro::Task<void> resolveTransferGap(CashActor actor, QString transferUuid,
                                                 QString note) = 0;

    // ---- anomalies and start-up recovery ----

    virtual QCoro::Task<void> flagAnomaly(CashActor actor, QString registerUuid,
                                          QString reason) = 0;
    virtual QCoro::Task<void> resolveAnomaly(CashActor actor, QString registerUuid,
                                             QString note) = 0;
    // The consistency pass over this device's registers, once at start.
    virtual QCoro::Task<void> recover() = 0;
};

}  // namespace kordavel
