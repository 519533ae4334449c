/*
 * Reads the cash tables for the dashboard, the journals and the histories, and derives gaps,
 * totals and alerts from the rows. A public operation awaits the store's check of the actor, then
 * runs its queries or hands over to an `Unchecked` method that holds the read itself; `usersById`
 * has no check. Gaps are not read as rows of their own: they are built from accepted transfers and
 * closings, then filtered and sorted in memory. The dashboard reuses that path for its open gaps
 * and turns each of them into an alert.
 */
#include "core/services/management/cash/cash_report_service_impl.h"

#include "core/models/cash/money.h"
#include "core/services/database/cash/cash_queries.h"
#include "core/services/management/cash/cash_session_totals.h"
#include "core/services/management/cash/cash_store.h"

#include <algorithm>

namespace kordavel {

// Zero passes for `any` alone. The session history applies this directly, the gaps report through
// `gapKept`, and `amountTestOf` states the same rule in SQL, so a change here has to be made there
// too.
bool gapPasses(qint64 amount, GapSign sign) {
    switch (sign) {
        case GapSign::any:
            return true;
        case GapSign::positive:
            return amount > 0;
        case GapSign::negative:
            return amount < 0;
        case GapSign::nonZero:
            return amount != 0;
    }
    // Reached only by a value outside the enumeration, which is let through like `any`.
    return true;
}

// An outgoing transfer that is not accepted is passed over, so a refused or pending hand-over
// leaves the closing to answer. A closing may itself hold no gap, and the result is then none as
// well, not zero.
std::optional<qint64> SessionRow::gap() const {
    if (const CashTransfer* handover = acceptedOutgoing()) return handover->declaredGap;
    if (closing) return closing->gap;
    return std::nullopt;
}

std::optional<qint64> SessionRow::counted() const {
    if (const CashTransfer* handover = acceptedOutgoing()) return handover->declaredAmount;
    if (closing) return closing->countedAmount;
    return std::nullopt;
}

// Picks its record in the same order as `gap`, so that the reason belongs to the amount shown
// beside it. With an accepted hand-over that has no comment the result is none, even if a closing
// has one.
std::optional<QString> SessionRow::gapReason() const {
    if (const CashTransfer* handover = acceptedOutgoing()) return handover->outgoingComment;
    if (closing) return closing->comment;
    return std::nullopt;
}

// Presence is tested, not the amount: a stored balance of 0 is returned as it is and does not fall
// back to the totals.
qint64 SessionRow::theoretical() const {
    if (session.finalTheoretical) return *session.finalTheoretical;
    return totals.theoretical();
}

// A register in the middle of a hand-over has another status and falls under `transferCount`
// instead; one in `anomaly` is in neither count.
int CashDashboard::openCount() const {
    return int(std::count_if(registers.cbegin(), registers.cend(), [](const RegisterOverview& o) {
        return o.cashRegister.status == RegisterStatus::open;
    }));
}

// Counts by the register's status, not by whether `transfer` is set in the overview.
int CashDashboard::transferCount() const {
    return int(std::count_if(registers.cbegin(), registers.cend(), [](const RegisterOverview& o) {
        return o.cashRegister.status == RegisterStatus::transferPending ||
               o.cashRegister.status == RegisterStatus::awaitingConfirmation;
    }));
}

MovementFilter MovementFilter::copyWith(const Changes& changes) const {
    MovementFilter next = *this;
    // The test looks at the outer optional and the assignment copies the inner one. A change
    // holding an empty date thus passes the test and removes the bound, while an absent change
    // skips the line.
    if (changes.from) next.from = *changes.from;
    if (changes.to) next.to = *changes.to;
    if (changes.registerId) next.registerId = *changes.registerId;
    if (changes.userId) next.userId = *changes.userId;
    if (changes.kind) next.kind = *changes.kind;
    if (changes.status) next.status = *changes.status;
    return next;
}

namespace {

// Bounds the latest transfers and the latest movements, each on its own. The dashboard's gaps and
// alerts are not cut.
constexpr int kDashboardRows = 10;

// The SQL comparison of a gap amount for a sign filter (none for any sign).
QString amountTestOf(GapSign sign) {
    // Each case has to agree with `gapPasses`: a narrower test here would lose rows before
    // `gapKept` could see them, while a wider one would merely read more.
    switch (sign) {
        case GapSign::any:
            return {};
        case GapSign::positive:
            return QStringLiteral("> 0");
        case GapSign::negative:
            return QStringLiteral("< 0");
        case GapSign::nonZero:
            return QStringLiteral("<> 0");
    }
    return {};
}

// Keeps a gap row when every filter that is set lets it through.
bool gapKept(const GapRow& row, bool unresolvedOnly, const GapFilter& filter) {
    if (!gapPasses(row.amount, filter.sign)) return false;
    // A resolution that is present marks the gap as documented, whatever its text.
    if (unresolvedOnly && row.resolution) return false;
    if (filter.registerId && row.registerId != *filter.registerId) return false;
    if (filter.userId && row.userId != *filter.userId) return false;
    if (filter.from && row.at < *filter.from) return false;
    // The end is excluded and the start included, so a gap at exactly midnight between two
    // adjoining periods appears in the later one alone.
    if (filter.to && !(row.at < *filter.to)) return false;
    return true;
}

// Builds the unfiltered rows, two for each transfer and at most one for each closing. A transfer
// with a declared gap of -500 and a hand-over gap of 200 charges -500 to the sender and 200 to the
// recipient. Both rows carry the same id and the same resolution, so documenting the transfer
// documents both. Amounts of zero are kept here and left to the sign filter.
QList<GapRow> gapRowsOf(const QList<CashTransfer>& accepted, const QList<CashClosing>& closings) {
    QList<GapRow> rows;
    for (const CashTransfer& t : accepted) {
        rows.append(GapRow{.kind = QStringLiteral("declared"),
                           .id = t.uuid,
                           .reference = t.reference,
                           .registerId = t.registerId,
                           .userId = t.fromUserId,
                           .at = t.requestedAt,
                           .amount = t.declaredGap,
                           .comment = t.outgoingComment,
                           .resolution = t.gapResolution});
        // Dated by the decision, or by the request when no decision date is stored, so the two
        // rows of one transfer can fall in different periods. A missing hand-over gap becomes a
        // row of 0.
        rows.append(GapRow{.kind = QStringLiteral("handover"),
                           .id = t.uuid,
                           .reference = t.reference,
                           .registerId = t.registerId,
                           .userId = t.toUserId,
                           .at = t.decidedAt.value_or(t.requestedAt),
                           .amount = t.handoverGap.value_or(0),
                           .comment = t.incomingComment,
                           .resolution = t.gapResolution});
    }
    for (const CashClosing& c : closings) {
        // A closing without a gap gives no row at all, so it stays out even under `GapSign::any`;
        // a closing with a gap of 0 does give one.
        if (!c.gap) continue;
        rows.append(GapRow{.kind = QStringLiteral("closing"),
                           .id = c.uuid,
                           .reference = c.reference,
                           .registerId = c.registerId,
                           .userId = c.userId,
                           .at = c.closedAt,
                           .amount = *c.gap,
                           .comment = c.comment,
                           .resolution = c.gapResolution});
    }
    return rows;
}

// The anomaly alert depends on the register alone; the other two need a live transfer. They are
// independent of each other, so one register can raise all three.
QList<CashAlert> registerAlerts(const RegisterOverview& overview,
                                const QHash<QString, CashUser>& users, const QDateTime& now,
                                int overdueMinutes) {
    QList<CashAlert> alerts;
    const QString name = overview.cashRegister.name;
    if (overview.cashRegister.status == RegisterStatus::anomaly)
        alerts.append(CashAlert{.code = QStringLiteral("anomaly"),
                                .args = {{QStringLiteral("register"), name}}});
    if (!overview.transfer) return alerts;
    const CashTransfer& transfer = *overview.transfer;
    // Whole minutes, rounded down. With a limit of 30, a request made 1799 seconds ago counts as
    // 29 and raises nothing, while 1800 seconds give 30 and raise the alert.
    const qint64 minutes = transfer.requestedAt.secsTo(now) / 60;
    if (minutes >= overdueMinutes)
        alerts.append(CashAlert{.code = QStringLiteral("transfer_overdue"),
                                .ref = transfer.reference,
                                .args = {{QStringLiteral("register"), name},
                                         {QStringLiteral("minutes"), QString::number(minutes)}}});
    const auto recipient = users.constFind(transfer.toUserId);
    // A recipient absent from `users` raises no alert. The map has to include inactive users, as
    // `usersById` does, or this case could not be found.
    if (recipient != users.cend() && !recipient->active)
        alerts.append(CashAlert{.code = QStringLiteral("recipient_inactive"),
                                .ref = transfer.reference,
                                .args = {{QStringLiteral("register"), name},
                                         {QStringLiteral("name"), fullName(*recipient)}}});
    return alerts;
}

}  // namespace

CashReportServiceImpl::CashReportServiceImpl(CashStore& store, CashRegisterService& registers)
    : _store(store), _registers(registers) {}

QCoro::Task<CashDashboard> CashReportServiceImpl::dashboard(CashActor actor) {
    // Has to stay first: `usersById` and `gapsUnchecked`, called further down, do no check of
    // their own.
    co_await _store.authorizeRead(actor);
    const CashSettingsData settings = co_await _store.settings();
    // Read once, so that every transfer's delay is measured against the same moment.
    const QDateTime now = _store.now();
    const QHash<QString, CashUser> users = co_await usersById();
    AppDatabase& db = _store.db();
    CashQueries queries(db);

    CashDashboard result;
    // In the register list's own order (C99 before C100).
    const QList<CashRegister> registers = co_await _registers.registers(false);
    for (const CashRegister& cashRegister : registers) {
        RegisterOverview overview{.cashRegister = cashRegister};
        overview.session = co_await queries.activeSession(cashRegister.uuid);
        overview.transfer = co_await queries.openTransfer(cashRegister.uuid);
        // Summed by SQLite: the dashboard follows every write, over sessions of any length.
        if (overview.session) overview.totals = co_await sessionTotalsInSql(db, *overview.session);
        // Must come before the move on the next line, which leaves `overview` without its
        // contents.
        result.alerts.append(registerAlerts(overview, users, now, settings.transferOverdueMinutes));
        result.registers.append(std::move(overview));
    }

    // The default filter keeps non-zero gaps of any date, register or user, so an undocumented gap
    // stays on the dashboard however old it is. A transfer with two non-zero gaps gives two rows,
    // and so two alerts with the same reference.
    result.gaps = co_await gapsUnchecked(true, GapFilter{});
    for (const GapRow& gap : result.gaps)
        result.alerts.append(
            CashAlert{.code = QStringLiteral("unresolved_gap"),
                      .ref = gap.reference,
                      .args = {{QStringLiteral("amount"), Money::format(gap.amount, true)}}});

    // The leading space matters, as the text is appended directly to an SQL clause.
    const QString limit = QStringLiteral(" LIMIT %1").arg(kDashboardRows);
    // `julianday` turns the stored text into a number, so rows are ordered by instant, and the ID
    // settles equal times. The movements query below states its order twice: the inner one chooses
    // the ten ids, but membership in that set gives the outer rows no order.
    result.latestTransfers = co_await db.selectFrom(
        db.cashTransfers(),
        QStringLiteral("ORDER BY julianday(requested_at) DESC, ID DESC") + limit);
    // The ten ids picked first: sorting whole rows of every movement costs twice as much.
    result.latestMovements = co_await db.selectFrom(
        db.cashMovements(),
        QStringLiteral("WHERE ID IN (SELECT ID FROM cash_movements ORDER BY julianday(created_at) "
                       "DESC, ID DESC") +
            limit + QStringLiteral(") ORDER BY julianday(created_at) DESC, ID DESC"));
    co_return result;
}

QCoro::Task<QList<GapRow>> CashReportServiceImpl::gaps(CashActor actor, bool unresolvedOnly,
                                                       GapFilter filter) {
    co_await _store.authorizeRead(actor);
    co_return co_await gapsUnchecked(unresolvedOnly, std::move(filter));
}

// Callers must have checked the actor. Only the sign and the documentation narrow the SQL read;
// the period, register and user are applied in memory by `gapKept`.
QCoro::Task<QList<GapRow>> CashReportServiceImpl::gapsUnchecked(bool unresolvedOnly,
                                                                GapFilter filter) {
    CashQueries queries(_store.db());
    // SQLite leaves out the rows that gapKept would drop for their sign or documentation, so
    // that the dashboard reads the open gaps alone; gapKept still decides.
    const QString amountTest = amountTestOf(filter.sign);
    const QList<CashTransfer> accepted =
        co_await queries.acceptedTransfers(unresolvedOnly, amountTest);
    const QList<CashClosing> closings = co_await queries.gapClosings(unresolvedOnly, amountTest);
    QList<GapRow> rows;
    // `gapRowsOf` makes both rows of every transfer it is given, so one read for its hand-over gap
    // also brings its declared gap, perhaps 0, which is dropped here. The temporary list lives as
    // long as the loop, which lets its rows be moved out.
    for (GapRow& row : gapRowsOf(accepted, closings))
        if (gapKept(row, unresolvedOnly, filter)) rows.append(std::move(row));
    // Newest first. Being stable, the sort leaves rows of the same instant in the order of
    // `gapRowsOf`: transfers before closings, and the declared gap before the hand-over gap.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const GapRow& a, const GapRow& b) { return b.at < a.at; });
    co_return rows;
}

QCoro::Task<QList<SessionRow>> CashReportServiceImpl::sessionHistory(CashActor actor,
                                                                     SessionHistoryFilter filter) {
    co_await _store.authorizeRead(actor);
    co_return co_await historyUnchecked(std::move(filter));
}

// Completes each session with further reads, awaited one after another: its movements, its
// transfers and its closing. The cost therefore grows with the number of sessions the filter
// selects. The rows keep the order of the session query.
QCoro::Task<QList<SessionRow>> CashReportServiceImpl::historyUnchecked(
    SessionHistoryFilter filter) {
    CashQueries queries(_store.db());
    const CashSessionFilter sessionFilter{.registerId = filter.registerId,
                                          .cashierId = filter.userId,
                                          .from = filter.from,
                                          .to = filter.to};
    const QList<CashSession> sessions = co_await queries.sessionHistory(sessionFilter);
    QList<SessionRow> rows;
    for (const CashSession& session : sessions) {
        const QList<CashMovement> moves = co_await queries.sessionMovements(session.uuid);
        // The movements are summed in memory here, whereas the dashboard has SQLite sum them for
        // its running sessions.
        SessionRow row{.session = session, .totals = CashRegisterService::totalsOf(session, moves)};
        if (session.previousTransferId)
            row.incoming = co_await _store.transfer(*session.previousTransferId);
        // A refused hand-over is no longer linked from its session: find it by its sender.
        if (session.nextTransferId)
            row.outgoing = co_await _store.transfer(*session.nextTransferId);
        else
            row.outgoing = co_await queries.latestTransferFromSession(session.uuid);
        row.closing = co_await queries.closingOfSession(session.uuid);
        // Tested last, because the gap depends on the transfer and closing just read. A session
        // without a gap counts as 0: it appears under `any` and is left out by the other three
        // signs.
        if (gapPasses(row.gap().value_or(0), filter.sign)) rows.append(std::move(row));
    }
    co_return rows;
}

QCoro::Task<QList<CashSession>> CashReportServiceImpl::userSessions(CashActor actor,
                                                                    QString userId) {
    co_await _store.authorize(actor, CashPermission::manageUsers);
    CashQueries queries(_store.db());
    co_return co_await queries.sessionsOfCashier(userId);
}

QCoro::Task<QList<CashMovement>> CashReportServiceImpl::movements(CashActor actor,
                                                                  MovementFilter filter) {
    co_await _store.authorizeRead(actor);
    co_return co_await movementsUnchecked(std::move(filter));
}

namespace {

// Shared by the full journal, its figures and its newest rows, so that all of them select the same
// movements. A new field of `MovementFilter` has no effect on them until it is copied here.
CashJournalFilter journalFilterOf(const MovementFilter& filter) {
    return CashJournalFilter{.from = filter.from,
                             .to = filter.to,
                             .registerId = filter.registerId,
                             .userId = filter.userId,
                             .kind = filter.kind,
                             .status = filter.status};
}

}  // namespace

// Passes no row limit to the query, unlike `movementJournal`, which reads only as many movements
// as it is asked to show.
QCoro::Task<QList<CashMovement>> CashReportServiceImpl::movementsUnchecked(MovementFilter filter) {
    CashQueries queries(_store.db());
    co_return co_await queries.journal(journalFilterOf(filter));
}

QCoro::Task<MovementJournal> CashReportServiceImpl::movementJournal(CashActor actor,
                                                                    MovementFilter filter,
                                                                    int shown) {
    co_await _store.authorizeRead(actor);
    CashQueries queries(_store.db());
    const CashJournalFilter journal = journalFilterOf(filter);
    // Counted and summed by SQLite: only the rows shown are read.
    const CashJournalFigures figures = co_await queries.journalFigures(journal);
    // These figures cover the whole filter, not the list beside them: with 1200 matching movements
    // and `shown` at 50, `count` is 1200 while `newest` is asked for 50.
    MovementJournal result{
        .count = int(figures.count), .cashIn = figures.cashIn, .cashOut = figures.cashOut};
    result.newest = co_await queries.journal(journal, shown);
    co_return result;
}

QCoro::Task<QList<CashTransfer>> CashReportServiceImpl::transfers(CashActor actor,
                                                                  std::optional<QDateTime> from,
                                                                  std::optional<QString> registerId,
                                                                  std::optional<QDateTime> to) {
    co_await _store.authorizeRead(actor);
    co_return co_await transfersUnchecked(std::move(from), std::move(registerId), std::move(to));
}

QCoro::Task<QList<CashTransfer>> CashReportServiceImpl::transfersUnchecked(
    std::optional<QDateTime> from, std::optional<QString> registerId, std::optional<QDateTime> to) {
    CashQueries queries(_store.db());
    // An absent argument leaves its field of the filter unset.
    const CashTransferFilter filter{.registerId = registerId, .from = from, .to = to};
    co_return co_await queries.transferReport(filter);
}

QCoro::Task<QList<CashClosing>> CashReportServiceImpl::closings(CashActor actor,
                                                                std::optional<QString> registerId) {
    co_await _store.authorizeRead(actor);
    CashQueries queries(_store.db());
    co_return co_await queries.closings(registerId);
}

QCoro::Task<QList<CashAuditLog>> CashReportServiceImpl::auditLog(
    CashActor actor, std::optional<AuditSeverity> severity) {
    co_await _store.authorizeRead(actor);
    CashQueries queries(_store.db());
    co_return co_await queries.auditJournal(severity);
}

// Loads the whole table at each call and does no check, so what is returned is for the caller to
// guard.
QCoro::Task<QHash<QString, CashUser>> CashReportServiceImpl::usersById() {
    AppDatabase& db = _store.db();
    const QList<CashUser> rows = co_await db.selectFrom(db.cashUsers());
    QHash<QString, CashUser> byId;
    for (const CashUser& user : rows) byId.insert(user.uuid, user);
    co_return byId;
}

// A hash keeps no order, so this serves lookups by uuid; the dashboard takes its registers from
// the service's list instead.
QCoro::Task<QHash<QString, CashRegister>> CashReportServiceImpl::registersById() {
    CashQueries queries(_store.db());
    const QList<CashRegister> rows = co_await queries.registers(true);
    QHash<QString, CashRegister> byId;
    for (const CashRegister& r : rows) byId.insert(r.uuid, r);
    co_return byId;
}

}  // namespace kordavel
