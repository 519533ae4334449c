/*
 * Gives the register tests a register service built on the accounting and cash services, three
 * users and short helpers. The base fixture brings the database, the clock, the store and the
 * settings. The members here add the accounting and the register service on top, and SetUp then
 * creates the users. Tests change state through the service, as openedBy does, or straight in the
 * tables with setRegister and setSession, and then read it back.
 */
#pragma once

#include "core/services/database/cash/cash_queries.h"
#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_register_service_impl.h"
#include "tests/core/services/management/cash/cash_services_fixture.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace kordavel::test {

// The register service over the real cash services and books, with one administrator and two
// cashiers, on a real database file.
class CashRegisterFixture : public CashServicesFixture {
  protected:
    // The base goes first, as users are added to what it sets up. Both cashiers have the same PIN,
    // so a PIN alone does not tell them apart.
    void SetUp() override {
        CashServicesFixture::SetUp();
        admin = addUser("Amina", CashRole::admin, kAdminPin);
        cashier = addUser("Karim", CashRole::cashier, kCashierPin);
        other = addUser("Nadia", CashRole::cashier, kCashierPin);
    }

    CashActor adminActor() const { return actorOf(admin); }
    CashActor cashierActor() const { return actorOf(cashier); }
    CashActor otherActor() const { return actorOf(other); }

    CashRegister newRegister(const QString& name = QStringLiteral("Front")) {
        return await(registers.createRegister(adminActor(), name));
    }
    // A register opened by the cashier with a float.
    CashSession openedBy(const CashRegister& cashRegister, qint64 openingFloat,
                         const CashUser& user) {
        return await(registers.openSession(actorOf(user), cashRegister.uuid, openingFloat));
    }
    // Declaring reread in this class hides the base's overloads of that name. The using line below
    // keeps them callable.
    CashRegister reread(const CashRegister& cashRegister) {
        return await(store.cashRegister(cashRegister.uuid));
    }
    CashSession reread(const CashSession& session) { return await(store.session(session.uuid)); }
    using CashServicesFixture::reread;

    // Column changes written as another device or a broken start would have left them.
    void setRegister(const CashRegister& cashRegister, CashRegistersCompanion change) {
        // Bypasses the service, so none of its rules is applied and nothing is audited. The
        // caller's struct keeps its old values, and reread shows the new ones.
        await(db().updateWhere(db().cashRegisters(), change, QStringLiteral("uuid = ?"),
                               {cashRegister.uuid}))
            .ignored();
    }
    void setSession(const CashSession& session, CashSessionsCompanion change) {
        await(db().updateWhere(db().cashSessions(), change, QStringLiteral("uuid = ?"),
                               {session.uuid}))
            .ignored();
    }
    void setGapCommentRequired(bool required) {
        // Settings are saved as a whole, so they are read first and changed in one field, which
        // leaves the others as they were.
        CashSettingsData settings = await(stations.settings());
        settings.gapCommentRequired = required;
        await(stations.saveSettings(adminActor(), settings));
    }

    QList<CashMovement> movementsOf(const CashSession& session) {
        return await(registers.sessionMovements(session.uuid));
    }
    QList<CashCount> countsOf(const QString& sessionUuid) {
        // Ordered by ID, so that last() is the newest count.
        return await(db().selectFrom(
            db().cashCounts(), QStringLiteral("WHERE session_id = ? ORDER BY ID"), {sessionUuid}));
    }
    qint64 theoretical(const CashSession& session) {
        return await(registers.totals(session.uuid)).theoretical();
    }
    // The stored lines of an account move as "account debit/credit", and its source type.
    QStringList moveLines(qint64 moveId) {
        // A missing amount shows as - and a stored zero as 0, as in "658 0.01/0". The order by ID
        // matters, because tests compare the whole list.
        QStringList lines;
        for (const AccountMoveLineData& line : await(db().selectFrom(
                 db().accountMoveLine(), "WHERE AccountMove_ID = ? ORDER BY ID", {moveId})))
            lines.append(QStringLiteral("%1 %2/%3")
                             .arg(line.account.value_or(QString()),
                                  line.debit ? line.debit->toString() : QStringLiteral("-"),
                                  line.credit ? line.credit->toString() : QStringLiteral("-")));
        return lines;
    }
    QString moveSource(qint64 moveId) {
        // The result is empty both for a move that does not exist and for one without a source
        // type.
        const QList<AccountMoveData> moves =
            await(db().selectFrom(db().accountMove(), "WHERE ID = ?", {moveId}));
        return moves.isEmpty() ? QString() : moves.first().sourceType.value_or(QString());
    }
    // Rows of the tables an operation writes, to show that a refusal left nothing.
    QList<qint64> writtenRows() {
        // Counts show added rows, not rows changed in place, so a test that cares about a status
        // has to reread it.
        return {countOf("cash_registers"),  countOf("cash_sessions"), countOf("cash_movements"),
                countOf("cash_counts"),     countOf("cash_closings"), countOf("cash_transfers"),
                countOf("cash_audit_logs"), countOf("AccountMove")};
    }

    // Runs the event loop until `done` holds, for at most two seconds; whether it held.
    static bool processUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(2000);
        // The condition is called many times, so it should have no side effects. If it holds at
        // once, no event is processed. Each round handles events for about 5 ms at most, so the
        // deadline is looked at often.
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Asked once more, so a condition met in the last round counts even though the time is up.
        return done();
    }

    // Members are built in the order of these lines, and each service takes objects declared above
    // it. Moving one up would hand it something not yet constructed.
    FixedCompany company;
    AccountingServiceImpl journal{service, clock, company};
    CashAccounting accounting{service, journal};
    CashRegisterServiceImpl registersImpl{store, auth, accounting};
    // The same object through its interface. Tests call this one and need registersImpl only to
    // attach a till.
    CashRegisterService& registers = registersImpl;
    CashUser admin;
    CashUser cashier;
    CashUser other;
};

}  // namespace kordavel::test
