/*
 * Exercises flagging a cash register as anomalous, resolving that flag, and the recovery pass that
 * looks for registers whose status contradicts their session. The fixture class builds registers,
 * sessions and hand-over rows directly in chosen states, including contradictory ones. The first
 * three tests walk tables of such states, call the service, then compare reread rows and the audit
 * log with what each case expects. The last test goes through the service calls themselves, with
 * recovery run in the middle of a take-over.
 */
#include "tests/core/services/management/cash/handover/cash_handover_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace cash_register_anomaly_tests {

class CashRegisterAnomalyTest : public kordavel::test::CashHandoverFixture {
  protected:
    // A register of this device in the given status, with an active session of that status
    // (none for `std::nullopt`) that the register serves.
    kordavel::test::Till tillIn(const QString& code, RegisterStatus status,
                                std::optional<SessionStatus> sessionStatus) {
        // The session needs the register and the link needs the session's uuid, so the link is
        // written last. The register is then reread, because `made` predates the link. Without a
        // session status the returned till holds a default session, so callers check the case's
        // `session` before using it.
        const CashRegister made = addRegister(code, status, deviceId);
        if (!sessionStatus) return {made, {}};
        const CashSession session = addSession(made, sender, *sessionStatus, 0);
        await(db().execute("UPDATE cash_registers SET current_session_id = ? WHERE uuid = ?",
                           session.uuid, made.uuid));
        return {reread(made), session};
    }

    // A hand-over row of the session, written as stored.
    CashTransfer addTransfer(const kordavel::test::Till& till, TransferStatus status) {
        // The code joins the register's code with six characters of a fresh uuid, so several
        // hand-overs of one register are unlikely to share a code.
        CashTransfersCompanion row = CashTransfersCompanion::insert(
            "T-" + till.cashRegister.code + "-" + newCashUuid().left(6), till.cashRegister.uuid,
            till.session.uuid, sender.uuid, recipient.uuid, status, clock.now(), 0, 0, 0, {});
        row.uuid = newCashUuid();
        // Only a hand-over in review carries a review start, which lets the recovery test see that
        // the field is cleared.
        if (status == TransferStatus::inReview)
            row.reviewStartedAt = std::optional<QDateTime>(clock.now());
        await(db().insertInto(db().cashTransfers(), row));
        // The session row changes here, so the `till.session` held by the caller is stale
        // afterwards and has to be reread before it is compared.
        await(db().execute("UPDATE cash_sessions SET next_transfer_id = ? WHERE uuid = ?",
                           row.uuid.value(), till.session.uuid));
        return await(store.transfer(row.uuid.value()));
    }

    // Keeps the order of `auditRows()`. The recovery test relies on it when it compares the list
    // of actions and picks the first or last row.
    QList<CashAuditLog> auditOf(const QString& registerUuid) {
        QList<CashAuditLog> rows;
        for (const CashAuditLog& row : auditRows())
            if (row.registerId == registerUuid) rows.append(row);
        return rows;
    }
};

// Only `open` and `closed` may become `anomaly`. The other statuses, `anomaly` itself included,
// are refused with `bad_transition` and must leave both the register and the audit log as they
// were.
TEST_F(CashRegisterAnomalyTest, AnAdministratorFlagsOnlyAnOpenOrClosedRegister) {
    struct Case {
        RegisterStatus status;
        std::optional<SessionStatus> session;
        bool flagged;
    };
    const QList<Case> cases = {
        {RegisterStatus::open, SessionStatus::open, true},
        {RegisterStatus::closed, std::nullopt, true},
        {RegisterStatus::transferPending, SessionStatus::transferPending, false},
        {RegisterStatus::awaitingConfirmation, SessionStatus::transferPending, false},
        {RegisterStatus::anomaly, SessionStatus::open, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.status).toStdString());
        // Pads the counter to two digits: the first case gives "C01", the fifth "C05". The "C10"
        // used after the loop is therefore still free.
        const kordavel::test::Till till =
            tillIn(QStringLiteral("C%1").arg(++n, 2, 10, QLatin1Char('0')), c.status, c.session);
        // Counted after the setup, so that only rows written by the call under test are seen as
        // added.
        const qsizetype audited = auditRows().size();
        if (!c.flagged) {
            const CashException refusal = refusalOf(
                registers.flagAnomaly(actorOf(admin), till.cashRegister.uuid, "counted twice"));
            EXPECT_EQ(refusal.code(), "bad_transition");
            // The refusal names the actual starting status, so the case in `transferPending`
            // reports that status as `from` and "anomaly" as `to`.
            EXPECT_EQ(refusal.args(),
                      (TranslationArgs{{"from", enumName(c.status)}, {"to", "anomaly"}}));
            EXPECT_EQ(reread(till.cashRegister), till.cashRegister);
            EXPECT_EQ(auditRows().size(), audited);
            continue;
        }
        // The surrounding spaces are there on purpose: the register and the audit details must
        // both hold the trimmed "counted twice".
        await(registers.flagAnomaly(actorOf(admin), till.cashRegister.uuid, "  counted twice "));
        const CashRegister flagged = reread(till.cashRegister);
        EXPECT_EQ(flagged.status, RegisterStatus::anomaly);
        EXPECT_EQ(flagged.anomalyReason, "counted twice");
        // Flagging keeps the link to the session and leaves the session row alone; only the
        // register is stopped.
        EXPECT_EQ(flagged.currentSessionId, till.cashRegister.currentSessionId);
        if (c.session) {
            EXPECT_EQ(reread(till.session), till.session);
        }
        const QList<CashAuditLog> added = auditSince(audited);
        // An assertion that ends the test, since the lines below index `added[0]`.
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(added[0].auditAction, "anomaly_flagged");
        EXPECT_EQ(added[0].severity, AuditSeverity::warning);
        EXPECT_EQ(added[0].userId, admin.uuid);
        EXPECT_EQ(detailsOf(added[0]), (QJsonObject{{"reason", "counted twice"}}));
        // A flagged register takes no sale, declaration or closing.
        if (c.session) {
            // The session is still open and belongs to the sender, so the refusal comes from the
            // register's status and not from the session.
            EXPECT_EQ(refusalOf(registers.declareTransfer(actorOf(sender), till.cashRegister.uuid,
                                                          0, recipient.uuid, ""))
                          .code(),
                      "register_anomaly");
        }
    }

    // This register could be flagged, so each refusal below comes from its own cause: a reason
    // that is blank once trimmed, an unknown register, or a user without the right. The final
    // check shows that none of them changed the status.
    const kordavel::test::Till till = tillIn("C10", RegisterStatus::open, SessionStatus::open);
    EXPECT_EQ(refusalOf(registers.flagAnomaly(actorOf(admin), till.cashRegister.uuid, " ")).code(),
              "reason_required");
    EXPECT_EQ(refusalOf(registers.flagAnomaly(actorOf(admin), newCashUuid(), "x")).code(),
              "register_not_found");
    EXPECT_EQ(refusalOf(registers.flagAnomaly(actorOf(sender), till.cashRegister.uuid, "x")).code(),
              "forbidden");
    EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::open);
}

// The status after a resolution is derived from the session: no active session gives `closed`, an
// open one gives `open`. A session with a hand-over pending is refused, and the anomaly stays.
TEST_F(CashRegisterAnomalyTest, ResolvingAnAnomalyReturnsTheRegisterToWhatItsSessionSays) {
    struct Case {
        const char* name;
        std::optional<SessionStatus> session;
        std::optional<QString> refusal;
        // Not read for a refused case, because the loop moves on before comparing it; the third
        // row can leave it out.
        RegisterStatus after = RegisterStatus::closed;
    };
    const QList<Case> cases = {
        {"no active session", std::nullopt, std::nullopt, RegisterStatus::closed},
        {"an open session", SessionStatus::open, std::nullopt, RegisterStatus::open},
        {"a hand-over pending", SessionStatus::transferPending, "transfer_in_review"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kordavel::test::Till till =
            tillIn(QStringLiteral("C%1").arg(++n, 2, 10, QLatin1Char('0')), RegisterStatus::anomaly,
                   c.session);
        // Clearing the link forces the resolution to find the active session by itself rather than
        // trust `current_session_id`. The reason is written here because `tillIn` sets only the
        // status.
        await(db().execute(
            "UPDATE cash_registers SET anomaly_reason = 'drawer jammed', current_session_id = "
            "NULL WHERE uuid = ?",
            till.cashRegister.uuid));
        const CashRegister before = reread(till.cashRegister);
        const qsizetype audited = auditRows().size();
        if (c.refusal) {
            EXPECT_EQ(
                refusalOf(registers.resolveAnomaly(actorOf(admin), till.cashRegister.uuid, "fixed"))
                    .code(),
                *c.refusal);
            EXPECT_EQ(reread(till.cashRegister), before);
            EXPECT_EQ(auditRows().size(), audited);
            continue;
        }
        await(registers.resolveAnomaly(actorOf(admin), till.cashRegister.uuid, " fixed "));
        const CashRegister resolved = reread(till.cashRegister);
        EXPECT_EQ(resolved.status, c.after);
        EXPECT_FALSE(resolved.anomalyReason.has_value());
        // The link cleared above must be back when a session exists, and stay empty otherwise.
        EXPECT_EQ(resolved.currentSessionId,
                  c.session ? std::optional<QString>(till.session.uuid) : std::nullopt);
        EXPECT_EQ(resolved.deviceId, deviceId);
        const QList<CashAuditLog> added = auditSince(audited);
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(added[0].auditAction, "anomaly_resolved");
        EXPECT_EQ(added[0].severity, AuditSeverity::warning);
        // The register loses its reason on resolution, so the audit row has to carry it, next to
        // the trimmed note.
        EXPECT_EQ(detailsOf(added[0]),
                  (QJsonObject{{"reason", "drawer jammed"}, {"note", "fixed"}}));
    }

    const kordavel::test::Till open = tillIn("C10", RegisterStatus::open, SessionStatus::open);
    EXPECT_EQ(
        refusalOf(registers.resolveAnomaly(actorOf(admin), open.cashRegister.uuid, "x")).code(),
        "no_anomaly");
    // The register is not in anomaly here either, yet the answer is `reason_required`: the note is
    // checked before the status.
    EXPECT_EQ(
        refusalOf(registers.resolveAnomaly(actorOf(admin), open.cashRegister.uuid, "")).code(),
        "reason_required");
    EXPECT_EQ(refusalOf(registers.resolveAnomaly(actorOf(admin), newCashUuid(), "x")).code(),
              "register_not_found");

    // A flag and its resolution give the register back to the cashier's session.
    await(registers.flagAnomaly(actorOf(admin), open.cashRegister.uuid, "check"));
    await(registers.resolveAnomaly(actorOf(admin), open.cashRegister.uuid, "checked"));
    const CashRegister back = reread(open.cashRegister);
    EXPECT_EQ(back.status, RegisterStatus::open);
    EXPECT_EQ(back.currentSessionId, open.session.uuid);
    EXPECT_EQ(detailsOf(auditRows().last()),
              (QJsonObject{{"reason", "check"}, {"note", "checked"}}));
}

// One recovery pass runs over all the cases together, so a register in a bad state must not affect
// how its neighbours are treated.
TEST_F(CashRegisterAnomalyTest, RecoveryEndsInterruptedReviewsAndFlagsEveryInconsistentRegister) {
    struct Case {
        const char* name;
        RegisterStatus status;
        std::optional<SessionStatus> session;
        std::optional<TransferStatus> transfer;
        bool serving;  // whether current_session_id names the session
        std::optional<QString> device;
        RegisterStatus after;
        // Whether this pass raises the flag, which differs from `after` being `anomaly`: a
        // register already in anomaly ends there without being flagged again.
        bool flagged;
        // `pending` also covers the interrupted review, which falls back from `inReview`; a
        // refused hand-over keeps its status.
        TransferStatus transferAfter = TransferStatus::pending;
    };
    const std::optional<QString> here = deviceId;
    const std::optional<QString> elsewhere = QStringLiteral("another-device");
    // A bound register is consistent when `open` is linked to an open session, `closed` has no
    // active session, and `transferPending` has a session in the same state. Registers of another
    // device, or of none, are left alone even when they contradict this, as the last two rows
    // show.
    const QList<Case> cases = {
        {"an interrupted review", RegisterStatus::awaitingConfirmation,
         SessionStatus::transferPending, TransferStatus::inReview, true, here,
         RegisterStatus::transferPending, false},
        {"open without its session", RegisterStatus::open, SessionStatus::open, std::nullopt, false,
         here, RegisterStatus::anomaly, true},
        {"closed under an open session", RegisterStatus::closed, SessionStatus::open, std::nullopt,
         false, here, RegisterStatus::anomaly, true},
        {"open, frozen by a refused hand-over", RegisterStatus::open,
         SessionStatus::transferPending, TransferStatus::refused, true, here,
         RegisterStatus::anomaly, true, TransferStatus::refused},
        {"open with nothing running", RegisterStatus::open, std::nullopt, std::nullopt, false, here,
         RegisterStatus::anomaly, true},
        {"a pending hand-over of an open session", RegisterStatus::transferPending,
         SessionStatus::open, TransferStatus::pending, true, here, RegisterStatus::anomaly, true},
        {"consistent and open", RegisterStatus::open, SessionStatus::open, std::nullopt, true, here,
         RegisterStatus::open, false},
        {"consistent and closed", RegisterStatus::closed, std::nullopt, std::nullopt, false, here,
         RegisterStatus::closed, false},
        {"consistent hand-over", RegisterStatus::transferPending, SessionStatus::transferPending,
         TransferStatus::pending, true, here, RegisterStatus::transferPending, false},
        {"already in anomaly", RegisterStatus::anomaly, std::nullopt, std::nullopt, false, here,
         RegisterStatus::anomaly, false},
        {"another device's", RegisterStatus::open, std::nullopt, std::nullopt, false, elsewhere,
         RegisterStatus::open, false},
        {"never bound", RegisterStatus::closed, SessionStatus::open, std::nullopt, false,
         std::nullopt, RegisterStatus::closed, false},
    };
    // Holds each case's rows as they stood before recovery, because the checks run only after all
    // registers have been built.
    struct Built {
        kordavel::test::Till till;
        std::optional<CashTransfer> transfer;
        CashRegister before;
    };
    QList<Built> built;
    int n = 0;
    for (const Case& c : cases) {
        kordavel::test::Till till =
            tillIn(QStringLiteral("C%1").arg(++n, 2, 10, QLatin1Char('0')), c.status, c.session);
        std::optional<CashTransfer> transfer;
        if (c.transfer) {
            transfer = addTransfer(till, *c.transfer);
            // `addTransfer` has just changed the session row, and the comparison at the end needs
            // the current one.
            till.session = reread(till.session);
        }
        await(db().execute(
            "UPDATE cash_registers SET device_id = ?, current_session_id = ? WHERE uuid = ?",
            c.device.value_or(QString()), c.serving ? till.session.uuid : QString(),
            till.cashRegister.uuid));
        // This update and the next store NULL where the case has no device or no link.
        if (!c.device)
            await(db().execute("UPDATE cash_registers SET device_id = NULL WHERE uuid = ?",
                               till.cashRegister.uuid));
        if (!c.serving)
            await(db().execute("UPDATE cash_registers SET current_session_id = NULL WHERE uuid = ?",
                               till.cashRegister.uuid));
        built.append({till, transfer, reread(till.cashRegister)});
    }

    // Moves time on so that the audit rows must carry the moment of recovery, not that of the
    // setup.
    clock.advanceSeconds(3600);
    await(registers.recover());

    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Built& b = built[i];
        SCOPED_TRACE(c.name);
        const CashRegister after = reread(b.before);
        EXPECT_EQ(after.status, c.after);
        QStringList actions;
        for (const CashAuditLog& row : auditOf(b.before.uuid)) {
            actions.append(row.auditAction);
            // Recovery acts for no user, so its rows name none.
            EXPECT_FALSE(row.userId.has_value());
            EXPECT_EQ(row.severity, AuditSeverity::warning);
            EXPECT_EQ(row.at, clock.now());
        }
        QStringList expected;
        // An empty optional never equals `inReview`, so cases without a hand-over add nothing
        // here.
        if (c.transfer == TransferStatus::inReview) expected.append("takeover_interrupted");
        if (c.flagged) expected.append("consistency_anomaly");
        EXPECT_EQ(actions, expected);
        if (c.flagged) {
            EXPECT_EQ(after.anomalyReason, "inconsistent_state");
            // The flag also repairs the link: "open without its session" started with none and
            // must now name its active session.
            const std::optional<QString> session =
                c.session ? std::optional<QString>(b.till.session.uuid) : std::nullopt;
            EXPECT_EQ(after.currentSessionId, session);
            const QJsonObject details = detailsOf(auditOf(b.before.uuid).last());
            // The details keep the status from before the flag, which the register itself no
            // longer shows.
            EXPECT_EQ(details.value("status").toString(), enumName(c.status));
            if (session)
                EXPECT_EQ(details.value("session").toString(), *session);
            else
                EXPECT_TRUE(details.value("session").isNull());
        } else if (c.transfer != TransferStatus::inReview) {
            // Apart from the interrupted review, whose status moves back, an unflagged register
            // must be identical to its snapshot.
            EXPECT_EQ(after, b.before);
        }
        if (b.transfer) {
            const CashTransfer transfer = reread(*b.transfer);
            EXPECT_EQ(transfer.status, c.transferAfter);
            if (c.transfer == TransferStatus::inReview) {
                EXPECT_FALSE(transfer.reviewStartedAt.has_value());
                // The row is filed under the register but its entity is the hand-over. `value(0)`
                // gives a default row if the list is empty, so a missing row fails the check
                // without an invalid access.
                EXPECT_EQ(auditOf(b.before.uuid).value(0).entityId, transfer.uuid);
            }
        }
        if (c.session) {
            // Recovery corrects registers and hand-overs, never the session, even when the session
            // is what contradicts the register.
            EXPECT_EQ(reread(b.till.session), b.till.session);
        }
    }

    // A second pass finds nothing more to do.
    const qsizetype audited = auditRows().size();
    // The flagged registers are now in anomaly and the interrupted hand-over is pending, both
    // states that recovery leaves alone.
    await(registers.recover());
    EXPECT_EQ(auditRows().size(), audited);
}

TEST_F(CashRegisterAnomalyTest, AHandOverInterruptedByARestartIsTakenOverAfterRecovery) {
    const kordavel::test::Till till = openTill("C01", 1000, 4000);
    // The declared 5000 is the sum of the 1000 and 4000 given to `openTill`, and the same figure
    // is confirmed below.
    const CashTransfer transfer = declare(till, 5000);
    await(registers.beginTakeover(actorOf(recipient), transfer.uuid));
    EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::awaitingConfirmation);

    // The application stops here and starts again.
    await(registers.recover());
    EXPECT_EQ(reread(transfer).status, TransferStatus::pending);
    const CashRegister waiting = reread(till.cashRegister);
    EXPECT_EQ(waiting.status, RegisterStatus::transferPending);
    // The link to the sender's session survives, so the hand-over can be resumed without declaring
    // it again.
    EXPECT_EQ(waiting.currentSessionId, till.session.uuid);
    EXPECT_FALSE(auditActions().contains("consistency_anomaly"));

    // The same recipient starts over on the same hand-over, which works because recovery put it
    // back to `pending`.
    const TransferReview review = await(registers.beginTakeover(actorOf(recipient), transfer.uuid));
    EXPECT_EQ(review.transfer.status, TransferStatus::inReview);
    const CashSession opened = await(
        registers.confirmTakeover(actorOf(recipient), transfer.uuid, 5000, kRecipientPin, ""));
    // Confirming opens a new session, and the register must now serve that one instead of the
    // sender's.
    EXPECT_EQ(reread(till.cashRegister).currentSessionId, opened.uuid);
    EXPECT_EQ(reread(till.cashRegister).status, RegisterStatus::open);

    // The register after a take-over is consistent too.
    const qsizetype audited = auditRows().size();
    await(registers.recover());
    EXPECT_EQ(auditRows().size(), audited);
}

}  // namespace cash_register_anomaly_tests
