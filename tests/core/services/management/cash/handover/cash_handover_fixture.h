#pragma once

#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/database/db_definition/tables/cash_counts.g.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/cash/cash_register_service_impl.h"
#include "tests/core/services/management/cash/cash_services_fixture.h"
#include "tests/support/fixed_company.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kordavel::test {

// A register of this device with the session that a cashier runs on it.
struct Till {
    CashRegister cashRegister;
    CashSession session;
};

// The register service on a real database file, with an administrator and three cashiers. Tills
// are written row by row, the way another device's synchronisation or an earlier run leaves
// them, so that a test can also build the states that only a crash or a bug produces.
class CashHandoverFixture : public CashServicesFixture {
  protected:
    static constexpr const char* kRecipientPin = "4826";
    static constexpr const char* kOtherPin = "7391";

    void SetUp() override {
        CashServicesFixture::SetUp();
        admin = addUser("Amina", CashRole::admin, kAdminPin);
        sender = addUser("Karim", CashRole::cashier, kCashierPin);
        recipient = addUser("Lina", CashRole::cashier, kRecipientPin);
        other = addUser("Omar", CashRole::cashier, kOtherPin);
        deviceId = await(store.station()).deviceId;
    }

    CashRegister addRegister(const QString& code, RegisterStatus status,
                             std::optional<QString> device) {
        CashRegistersCompanion row =
            CashRegistersCompanion::insert(code, "Till " + code, status, clock.now(), {});
        row.uuid = newCashUuid();
        row.deviceId = device;
        await(db().insertInto(db().cashRegisters(), row));
        return await(store.cashRegister(row.uuid.value()));
    }

    // A session row with its opening movement; the register is left as it is.
    CashSession addSession(const CashRegister& cashRegister, const CashUser& cashier,
                           SessionStatus status, qint64 opening) {
        const QString uuid = newCashUuid();
        CashSessionsCompanion row = CashSessionsCompanion::insert(
            "S-" + cashRegister.code + "-000001", cashRegister.uuid, cashier.uuid,
            fullName(cashier), status, OpeningKind::floatAmount, opening, clock.now(), {});
        row.uuid = uuid;
        await(db().insertInto(db().cashSessions(), row));
        addMovement(cashRegister.uuid, uuid, cashier, MovementKind::openingFloat,
                    MovementDirection::none, opening);
        return await(store.session(uuid));
    }

    void addMovement(const QString& registerUuid, const QString& sessionUuid, const CashUser& user,
                     MovementKind kind, MovementDirection direction, qint64 amount,
                     CashPaymentMode mode = CashPaymentMode::cash) {
        CashMovementsCompanion row = CashMovementsCompanion::insert(
            "M-" + newCashUuid().left(6), registerUuid, sessionUuid, user.uuid, kind, direction,
            amount, mode, MovementStatus::valid, clock.now(), {});
        row.uuid = newCashUuid();
        await(db().insertInto(db().cashMovements(), row));
    }

    // A cash sale of the session, recorded as the till records it.
    void sell(const Till& till, qint64 amount) {
        addMovement(till.cashRegister.uuid, till.session.uuid, sender, MovementKind::cashSale,
                    MovementDirection::inflow, amount);
    }

    // An open register of this device whose open session the sender runs, with its sales.
    Till openTill(const QString& code = "C01", qint64 opening = 0, qint64 sales = 0) {
        const CashRegister made = addRegister(code, RegisterStatus::open, deviceId);
        const CashSession session = addSession(made, sender, SessionStatus::open, opening);
        await(db().execute("UPDATE cash_registers SET current_session_id = ? WHERE uuid = ?",
                           session.uuid, made.uuid));
        Till till{await(store.cashRegister(made.uuid)), session};
        if (sales != 0) sell(till, sales);
        return till;
    }

    void requireGapComments(bool required) {
        await(
            db().execute("INSERT INTO cash_settings (uuid, setting_key, value) VALUES (?, ?, ?) "
                         "ON CONFLICT(setting_key) DO UPDATE SET value = excluded.value",
                         newCashUuid(), CashSettingsData::kGapCommentRequired,
                         required ? QStringLiteral("true") : QStringLiteral("false")));
    }

    CashTransfer declare(const Till& till, qint64 declared, const QString& comment = {},
                         std::optional<CashBreakdown> breakdown = {}) {
        return await(registers.declareTransfer(actorOf(sender), till.cashRegister.uuid, declared,
                                               recipient.uuid, comment, breakdown));
    }

    CashRegister reread(const CashRegister& row) { return await(store.cashRegister(row.uuid)); }
    CashSession reread(const CashSession& row) { return await(store.session(row.uuid)); }
    CashTransfer reread(const CashTransfer& row) { return await(store.transfer(row.uuid)); }
    using CashServicesFixture::reread;

    QList<CashCount> countsOf(const QString& sessionUuid) {
        return await(
            db().selectFrom(db().cashCounts(), "WHERE session_id = ? ORDER BY ID", {sessionUuid}));
    }
    QList<CashTransfer> transfersOf(const CashRegister& row) {
        return await(
            db().selectFrom(db().cashTransfers(), "WHERE register_id = ? ORDER BY ID", {row.uuid}));
    }
    QList<CashMovement> movementsOf(const QString& sessionUuid) {
        return await(db().selectFrom(db().cashMovements(), "WHERE session_id = ? ORDER BY ID",
                                     {sessionUuid}));
    }
    // The rows added to the journal since `before` rows were there.
    QList<CashAuditLog> auditSince(qsizetype before) { return auditRows().mid(before); }

    // An entry's lines as "account debit/credit".
    QStringList entryLines(qint64 id) {
        QStringList lines;
        for (const AccountMoveLineData& line : await(db().selectFrom(
                 db().accountMoveLine(), "WHERE AccountMove_ID = ? ORDER BY ID", {id})))
            lines.append(QStringLiteral("%1 %2/%3")
                             .arg(line.account.value_or(QString()),
                                  line.debit.value_or(Decimal()).toString(),
                                  line.credit.value_or(Decimal()).toString()));
        return lines;
    }

    // Lets the event loop deliver until `done` holds, for at most two seconds.
    static bool deliveredUntil(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        return done();
    }

    FixedCompany company;
    AccountingServiceImpl journal{service, clock, company};
    CashAccounting accounting{service, journal};
    CashRegisterServiceImpl registersImpl{store, auth, accounting};
    CashRegisterService& registers = registersImpl;

    CashUser admin;
    CashUser sender;
    CashUser recipient;
    CashUser other;
    QString deviceId;
};

}  // namespace kordavel::test
