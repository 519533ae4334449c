/*
 * Creates, renames, archives and lists cash registers, opens their sessions, and holds the checks
 * and reads that session work shares. A change runs in two halves: an outer method authorises the
 * actor and checks the plain arguments, then its twin ending in `In` works inside one transaction,
 * where it reads the current rows, writes and adds the audit row. The shared helpers take an
 * SqlRunner, so the same code reads the database directly or within a caller's transaction.
 * Opening a session leaves on the register the status, session id and device that ownOpenSession
 * checks later.
 */
#include "core/services/management/cash/cash_register_service_impl.h"

#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_store.h"

#include <QRegularExpression>
#include <QSet>

namespace kordavel {

namespace {

// The number of a register code "C<digits>", none for a code of another form.
std::optional<qint64> registerCodeNumber(const QString& code) {
    // Eighteen digits at most keep the number within 64 bits, so toLongLong cannot overflow. "C07"
    // gives 7; "C" alone or "CA1" gives none.
    static const QRegularExpression form(QStringLiteral("^C(\\d{1,18})$"));
    const QRegularExpressionMatch match = form.match(code);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toLongLong();
}

// Sum of unit value times pieces; none when an entry is not positive or the sum overflows,
// which no real drawer gives.
std::optional<qint64> breakdownTotal(const CashBreakdown& breakdown) {
    // An empty breakdown sums to 0. Three pieces of 500 and two of 200 give 1900, and so does the
    // lump form of 1900 pieces of 1.
    qint64 sum = 0;
    for (auto it = breakdown.cbegin(); it != breakdown.cend(); ++it) {
        // Zero pieces of a unit value are accepted and add nothing; a unit value of zero is not.
        if (it.key() <= 0 || it.value() < 0) return std::nullopt;
        qint64 part = 0;
        // The builtins return true when the result does not fit in 64 bits, so the overflow is
        // caught without performing a signed overflow, which would be undefined behaviour.
        if (__builtin_mul_overflow(it.key(), it.value(), &part) ||
            __builtin_add_overflow(sum, part, &sum))
            return std::nullopt;
    }
    return sum;
}

}  // namespace

CashRegisterServiceImpl::CashRegisterServiceImpl(CashStore& store, CashAuthService& auth,
                                                 CashAccounting& accounting)
    : _store(store), _auth(auth), _accounting(accounting) {}

// Passes when no till is followed. Otherwise the cashier at the till must be present, not
// read-only, and the same user as the one acting. The function is asked afresh on each call, which
// is why openSession checks at its start and openSessionIn checks again.
void CashRegisterServiceImpl::requireAtTill(const QString& userUuid) const {
    if (!_signedIn) return;
    const std::optional<CashActor> atTheTill = _signedIn();
    if (!atTheTill || atTheTill->readOnly() || atTheTill->userId() != userUuid)
        throw CashException(QStringLiteral("till_signed_out"));
}

// ---- registers ----

QCoro::Task<CashRegister> CashRegisterServiceImpl::createRegister(CashActor actor, QString name) {
    // Authorisation stays outside the transaction because a refusal writes its own audit row,
    // which must not depend on a transaction that is being abandoned.
    const CashUser me = co_await _store.authorize(actor, CashPermission::manageRegisters);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) throw CashException(QStringLiteral("name_required"));
    // The lambda captures by reference, which holds because this coroutine stays suspended, with
    // its locals alive, until the transaction ends. createRegisterIn takes its user and name by
    // value and so keeps its own copies.
    co_return co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<CashRegister> {
        return createRegisterIn(tx, me, trimmed);
    });
}

QCoro::Task<CashRegister> CashRegisterServiceImpl::createRegisterIn(Transaction& tx, CashUser me,
                                                                    QString name) {
    // Synchronised registers come with their own codes: the next code is the first number from
    // the row count on that no register holds, so two registers never share one.
    const SqlRows rows = co_await tx.select(QStringLiteral("SELECT code FROM cash_registers"));
    // Numbers are compared, not texts: a code "C007" also blocks "C07". Codes of another form are
    // left out, as they cannot equal a generated one.
    QSet<qint64> taken;
    for (const SqlRow& row : rows)
        if (const std::optional<qint64> n = registerCodeNumber(row.value("code").toString()))
            taken.insert(*n);
    // With C01, C02 and C04 stored, the search starts at 4, finds it taken and settles on 5. The
    // gap at 3 is not filled. An empty table starts at 1.
    qint64 n = rows.size() + 1;
    while (taken.contains(n)) ++n;
    // Two is a minimum width, not a limit: 7 becomes "C07" and 100 becomes "C100". The list in
    // registers() sorts by length first for this reason.
    const QString code = QLatin1Char('C') + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));

    // The uuid is made before the insert so that the audit row and the final read can name the
    // register.
    const QString uuid = newCashUuid();
    // A new register starts closed, the status that openSessionIn requires.
    CashRegistersCompanion row =
        CashRegistersCompanion::insert(code, name, RegisterStatus::closed, _store.now());
    row.uuid = uuid;
    co_await tx.insertInto(_store.db().cashRegisters(), row);
    const CashAuditEntry entry{.action = QStringLiteral("register_created"),
                               .user = me,
                               .registerId = uuid,
                               .entity = QStringLiteral("register"),
                               .entityId = uuid,
                               .details = QJsonObject{{"name", name}}};
    co_await _store.audit(entry, tx);
    co_return co_await _store.cashRegister(uuid, tx);
}

QCoro::Task<void> CashRegisterServiceImpl::renameRegister(CashActor actor, QString registerUuid,
                                                          QString name) {
    const CashUser me = co_await _store.authorize(actor, CashPermission::manageRegisters);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) throw CashException(QStringLiteral("name_required"));
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        return renameRegisterIn(tx, me, registerUuid, trimmed);
    });
}

QCoro::Task<void> CashRegisterServiceImpl::renameRegisterIn(Transaction& tx, CashUser me,
                                                            QString registerUuid, QString name) {
    // Read before the update, because the audit row needs the old name. The status is not looked
    // at, so a register can be renamed while it has a session.
    const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
    const CashRegistersCompanion change{.name = name};
    const SqlArgs where{cashRegister.uuid};
    (co_await tx.updateWhere(_store.db().cashRegisters(), change, QStringLiteral("uuid = ?"),
                             where))
        .expectOne(CashException(QStringLiteral("register_not_found")));
    const CashAuditEntry entry{
        .action = QStringLiteral("register_renamed"),
        .user = me,
        .registerId = cashRegister.uuid,
        .entity = QStringLiteral("register"),
        .entityId = cashRegister.uuid,
        .details = QJsonObject{{"before", cashRegister.name}, {"after", name}}};
    co_await _store.audit(entry, tx);
}

QCoro::Task<void> CashRegisterServiceImpl::setArchived(CashActor actor, QString registerUuid) {
    const CashUser me = co_await _store.authorize(actor, CashPermission::manageRegisters);
    co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        return archiveRegisterIn(tx, me, registerUuid);
    });
}

QCoro::Task<void> CashRegisterServiceImpl::archiveRegisterIn(Transaction& tx, CashUser me,
                                                             QString registerUuid) {
    const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
    // Together with the archived check in openSessionIn, this keeps an archived register from
    // having a session: it cannot be archived while in use, nor opened afterwards.
    if (cashRegister.status != RegisterStatus::closed)
        throw CashException(QStringLiteral("register_not_closed"));
    const CashRegistersCompanion change{.archived = true};
    const SqlArgs where{cashRegister.uuid};
    (co_await tx.updateWhere(_store.db().cashRegisters(), change, QStringLiteral("uuid = ?"),
                             where))
        .expectOne(CashException(QStringLiteral("register_not_found")));
    const CashAuditEntry entry{.action = QStringLiteral("register_archived"),
                               .user = me,
                               .registerId = cashRegister.uuid,
                               .entity = QStringLiteral("register"),
                               .entityId = cashRegister.uuid};
    co_await _store.audit(entry, tx);
}

// Archived registers appear only on request. The ID settles the order of rows with equal codes, so
// the list does not shift between calls.
QCoro::Task<QList<CashRegister>> CashRegisterServiceImpl::registers(bool includeArchived) {
    // Codes of one width sort as numbers: C99 before C100.
    co_return co_await _store.db().selectFrom(
        _store.db().cashRegisters(),
        includeArchived ? QStringLiteral("ORDER BY length(code), code, ID")
                        : QStringLiteral("WHERE archived = 0 ORDER BY length(code), code, ID"));
}

QCoro::Task<std::optional<CashSession>> CashRegisterServiceImpl::activeSession(
    QString registerUuid) {
    co_return co_await activeSessionIn(registerUuid, _store.db());
}

// ---- sessions ----

QCoro::Task<CashSession> CashRegisterServiceImpl::openSession(
    CashActor actor, QString registerUuid, qint64 openingFloat,
    std::optional<CashBreakdown> breakdown) {
    requireAtTill(actor.userId());
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    // No lower bound is passed, so the default of 0 applies and a till may open with an empty
    // drawer. A bad amount is refused before a transaction is opened.
    CashMath::requireAmount(openingFloat);
    co_return co_await _store.db().transaction([&](Transaction& tx) -> QCoro::Task<CashSession> {
        return openSessionIn(tx, me, registerUuid, openingFloat, breakdown);
    });
}

QCoro::Task<CashSession> CashRegisterServiceImpl::openSessionIn(
    Transaction& tx, CashUser me, QString registerUuid, qint64 openingFloat,
    std::optional<CashBreakdown> breakdown) {
    // A sign-out while the operation waited for the database.
    requireAtTill(me.uuid);
    // The register is read inside the transaction, so the checks below judge its present state and
    // not what a view showed earlier.
    const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, tx);
    if (cashRegister.archived) throw CashException(QStringLiteral("register_archived"));
    // Asked before the status, so a register bound to another device is reported as such even when
    // it is also open.
    co_await checkDevice(cashRegister, tx);
    if (cashRegister.status != RegisterStatus::closed)
        throw CashException(QStringLiteral("register_not_closed"));
    // The register's status and the session rows are separate records. This catches a register
    // marked closed that still has an active session, which would otherwise end up with two.
    if (co_await activeSessionIn(cashRegister.uuid, tx))
        throw CashException(QStringLiteral("register_has_session"));
    // checkDevice lets a register without a device through, so the device id is needed here to
    // bind it below.
    const CashStation station = co_await _store.station(tx);
    // One reading of the clock serves the session and its opening movement, so both carry the same
    // time.
    const QDateTime now = _store.now();

    const QString sessionUuid = newCashUuid();
    const QString sessionRef = co_await _store.nextReference(
        QStringLiteral("S"), _store.db().cashSessions(), cashRegister, tx);
    // The cashier's name is stored beside their uuid, so the session keeps the name used at
    // opening.
    CashSessionsCompanion session = CashSessionsCompanion::insert(
        sessionRef, cashRegister.uuid, me.uuid, fullName(me), SessionStatus::open,
        OpeningKind::floatAmount, openingFloat, now);
    session.uuid = sessionUuid;
    co_await tx.insertInto(_store.db().cashSessions(), session);

    // The breakdown is checked inside insertCount, after the session row has been inserted. A
    // mismatch therefore relies on the transaction to take that row back.
    const CountDraft count{.sessionUuid = sessionUuid,
                           .userUuid = me.uuid,
                           .purpose = CountPurpose::opening,
                           .total = openingFloat,
                           .breakdown = breakdown};
    co_await insertCount(count, tx);

    // The float is written as it stands: it is no movement of money in or out of the drawer.
    const QString movementRef = co_await _store.nextReference(
        QStringLiteral("M"), _store.db().cashMovements(), cashRegister, tx);
    // Direction `none` keeps the float from counting twice. With a float of 10000 and one cash
    // sale of 2500 the drawer should hold 12500; a float also counted as cash in would make it
    // 22500.
    CashMovementsCompanion movement = CashMovementsCompanion::insert(
        movementRef, cashRegister.uuid, sessionUuid, me.uuid, MovementKind::openingFloat,
        MovementDirection::none, openingFloat, CashPaymentMode::cash, MovementStatus::valid, now);
    movement.uuid = newCashUuid();
    co_await tx.insertInto(_store.db().cashMovements(), movement);

    // Status, session id and device change together. ownOpenSession refuses a register that has
    // the open status without a session id, or a session id without the open status.
    RegisterColumns columns{.currentSessionId = std::optional<QString>(sessionUuid),
                            .deviceId = std::optional<QString>(station.deviceId)};
    co_await _store.setRegisterStatus(cashRegister, RegisterStatus::open, columns, tx);

    const CashAuditEntry entry{.action = QStringLiteral("session_opened"),
                               .user = me,
                               .registerId = cashRegister.uuid,
                               .entity = QStringLiteral("session"),
                               .entityId = sessionUuid,
                               .details = QJsonObject{{"opening_float", openingFloat}}};
    co_await _store.audit(entry, tx);
    co_return co_await _store.session(sessionUuid, tx);
}

QCoro::Task<SessionTotals> CashRegisterServiceImpl::totals(QString sessionUuid) {
    co_return co_await totalsIn(sessionUuid, _store.db());
}

QCoro::Task<SellingSession> CashRegisterServiceImpl::sellingSession(CashActor actor,
                                                                    QString registerUuid) {
    // Writes nothing and holds nothing: the answer is true at the time of the read, and the
    // register may change afterwards.
    const CashUser me = co_await _store.authorize(actor, CashPermission::operateTill);
    co_return co_await ownOpenSession(me, registerUuid, _store.db());
}

TableWatch<std::optional<CashRegister>> CashRegisterServiceImpl::watchRegister(
    QString registerUuid) {
    // The query runs after this method has returned, so the uuid is captured by value, while
    // `this` requires the service to outlive the watch. The captures live in the lambda object,
    // not in the coroutine's frame, so that object must also last until a started query has
    // finished.
    return TableWatch<std::optional<CashRegister>>(
        _store.db(), {CashRegisters::sqlName()},
        [this, registerUuid]() -> QCoro::Task<std::optional<CashRegister>> {
            co_return co_await CashQueries(_store.db()).cashRegister(registerUuid);
        });
}

TableWatch<std::optional<CashSession>> CashRegisterServiceImpl::watchActiveSession(
    QString registerUuid) {
    // Only the sessions table is named as a trigger; a change to the register row alone does not
    // count as one.
    return TableWatch<std::optional<CashSession>>(
        _store.db(), {CashSessions::sqlName()},
        [this, registerUuid]() -> QCoro::Task<std::optional<CashSession>> {
            co_return co_await activeSessionIn(registerUuid, _store.db());
        });
}

// ---- shared steps ----

QCoro::Task<CashCount> CashRegisterServiceImpl::insertCount(CountDraft count, SqlRunner& in) {
    // An unusable breakdown yields none, which compares unequal to any total, so it is refused
    // just like a wrong sum. For a total of 1900, three pieces of 500 alone give 1500 and throw.
    // Without a breakdown the total is taken as given.
    if (count.breakdown && breakdownTotal(*count.breakdown) != count.total)
        throw CashException(QStringLiteral("breakdown_mismatch"));
    CashCountsCompanion row = CashCountsCompanion::insert(count.sessionUuid, count.userUuid,
                                                          count.purpose, count.total, _store.now());
    row.uuid = newCashUuid();
    row.breakdown = breakdownJson(count.breakdown);
    // These links tie a count to a hand-over or a closing; the opening count sets neither.
    row.transferId = count.transferId;
    row.closingId = count.closingId;
    co_return co_await in.insertReturning(_store.db().cashCounts(), row);
}

QCoro::Task<void> CashRegisterServiceImpl::checkDevice(CashRegister cashRegister, SqlRunner& in) {
    // A register not yet bound to a device passes on any device; opening a session is what binds
    // it.
    if (!cashRegister.deviceId) co_return;
    const CashStation station = co_await _store.station(in);
    if (*cashRegister.deviceId != station.deviceId)
        throw CashException(QStringLiteral("register_other_device"));
}

// The order of the checks decides which refusal the cashier sees, so moving one changes the error
// code callers receive for the same state.
QCoro::Task<SellingSession> CashRegisterServiceImpl::ownOpenSession(CashUser user,
                                                                    QString registerUuid,
                                                                    SqlRunner& in) {
    const CashRegister cashRegister = co_await _store.cashRegister(registerUuid, in);
    co_await checkDevice(cashRegister, in);
    // Must come before the session is loaded, since the next line dereferences the optional id.
    if (!cashRegister.currentSessionId) throw CashException(QStringLiteral("register_closed"));
    const CashSession session = co_await _store.session(*cashRegister.currentSessionId, in);
    // Covers a register that still carries a session id although its status is closed.
    if (cashRegister.status == RegisterStatus::closed)
        throw CashException(QStringLiteral("register_closed"));
    // Ownership first: another cashier learns whose register it is, whatever its state.
    if (session.cashierId != user.uuid) throw CashException(QStringLiteral("not_session_owner"));
    // Tested apart from the general check below, which would also catch this status but report it
    // as "session_frozen".
    if (cashRegister.status == RegisterStatus::anomaly)
        throw CashException(QStringLiteral("register_anomaly"));
    // What remains is a session or register that is neither closed nor in anomaly yet not open,
    // such as during a pending hand-over. Both must be open to sell.
    if (session.status != SessionStatus::open || cashRegister.status != RegisterStatus::open)
        throw CashException(QStringLiteral("session_frozen"));
    co_return SellingSession{.cashRegister = cashRegister, .session = session};
}

// The figures are worked out anew from the movements on each call. Given a transaction, they
// include movements written earlier in it.
QCoro::Task<SessionTotals> CashRegisterServiceImpl::totalsIn(QString sessionUuid, SqlRunner& in) {
    const CashSession session = co_await _store.session(sessionUuid, in);
    const QList<CashMovement> movements =
        co_await CashQueries(_store.db(), in).sessionMovements(sessionUuid);
    co_return totalsOf(session, movements);
}

// The query is bound to `in`, so openSessionIn sees the state of its own transaction, while
// activeSession and the watch pass the database itself.
QCoro::Task<std::optional<CashSession>> CashRegisterServiceImpl::activeSessionIn(
    QString registerUuid, SqlRunner& in) {
    co_return co_await CashQueries(_store.db(), in).activeSession(registerUuid);
}

QCoro::Task<std::optional<CashTransfer>> CashRegisterServiceImpl::openTransferIn(
    QString registerUuid, SqlRunner& in) {
    co_return co_await CashQueries(_store.db(), in).openTransfer(registerUuid);
}

}  // namespace kordavel
