/*
 * Runs the working capital service on the accounting service itself, so that their rules on funds,
 * rollback and removal are checked together. A capital movement passes from
 * WorkingCapitalServiceImpl through AccountingJournalPosting to AccountingServiceImpl, which
 * writes a header to AccountMove and its lines to AccountMoveLine; a foreign-currency detail goes
 * to Capital_movement_fx. CashAccounting posts till movements through the same accounting object,
 * so both sides share one balance. Failures are forced with database triggers, and row counts then
 * show whether everything was undone.
 */
#include "core/errors/app_exception.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/cash/cash_accounting.h"
#include "core/services/management/treasury/accounting_journal_posting.h"
#include "core/services/management/treasury/working_capital_service_impl.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/fixed_company.h"
#include "tests/support/model_values.h"
#include "tests/support/test_clock.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace working_capital_journal_tests {

// The working capital posting through the company's journal, as the application wires it.
class WorkingCapitalJournalTest : public kordavel::test::DatabaseFixture {
  protected:
    // The table name becomes part of the SQL text, so it has to be a valid identifier. COUNT gives
    // one row even for an empty table, so first() has something to read.
    qint64 countOf(const QString& table) {
        return await(db().select("SELECT COUNT(*) AS n FROM " + table))
            .first()
            .value("n")
            .toLongLong();
    }
    // A statement of the test that the database refuses, as a full disk or a broken file would.
    void refuse(const QString& when, const QString& table) {
        // ABORT undoes the refused statement alone and leaves the transaction open, so rows
        // written earlier disappear only if the service rolls back. A DELETE that matches no row
        // does not fire the trigger. The trigger's name holds the table but not the event, so a
        // table takes one refusal at a time and needs allow before the next.
        await(db().execute(QStringLiteral("CREATE TRIGGER refuse_%1 %2 ON %1 BEGIN SELECT "
                                          "RAISE(ABORT, 'refused by the test'); END")
                               .arg(table, when)));
    }
    void allow(const QString& table) {
        await(db().execute(QStringLiteral("DROP TRIGGER refuse_%1").arg(table)));
    }
    // Carries a complete foreign detail, 100 EUR at 135 for 13500, so recording it writes a
    // Capital_movement_fx row besides the entry.
    CapitalMovementRequest euros(CapitalMovementKind kind = CapitalMovementKind::injection) {
        return {.amount = d("13500"),
                .date = kAt,
                .description = "Euros",
                .kind = kind,
                .foreignCurrency = QString("EUR"),
                .foreignAmount = d("100"),
                .exchangeRate = d("135")};
    }

    static inline const QDateTime kAt = QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC);
    kordavel::test::ManualClock clock;
    kordavel::test::FixedCompany company;
    // From here on each member is built from ones above it, so the order of declaration matters.
    AccountingServiceImpl accounting{service, clock, company};
    AccountingJournalPosting posting{accounting};
    WorkingCapitalServiceImpl capital{service, posting};
    CashAccounting till{service, accounting};
};

TEST_F(WorkingCapitalJournalTest, FundsAreCheckedAgainstTheJournalsBalance) {
    await(capital.record({.amount = d("1000"), .date = kAt, .description = "Apport"}));
    await(till.postGap(-25050, "CL-C01-000001", kAt));  // 250.50 missing at a closing
    // 1000 - 250.50 = 749.5. The gap is given in hundredths and is no capital movement, yet it
    // lowers what the owner can withdraw.
    EXPECT_EQ(await(capital.available(PaymentMode::cash)), d("749.5"));
    try {
        // One hundredth above the balance. No mode is given, and the check falls on the cash.
        await(capital.record({.amount = d("749.51"),
                              .date = kAt,
                              .description = "Retrait",
                              .kind = CapitalMovementKind::withdrawal}));
        ADD_FAILURE() << "a withdrawal beyond the cash";
    } catch (const InsufficientFundsException& refusal) {
        EXPECT_EQ(refusal.available(), d("749.5"));
    }
    // The contribution and the gap; the refused withdrawal added no entry.
    EXPECT_EQ(countOf("AccountMove"), 2);
    // The limit is inclusive: the whole balance can be withdrawn, down to zero.
    const qint64 id = await(capital.record({.amount = d("749.5"),
                                            .date = kAt,
                                            .description = "Retrait",
                                            .kind = CapitalMovementKind::withdrawal}));
    EXPECT_EQ(await(capital.available(PaymentMode::cash)), d("0"));
    // There are three entries by now, but the gap is not among those of account 108, the owner's.
    // The contribution and the withdrawal remain.
    const QList<AccountMoveModel> ledger = await(accounting.listAccountMove("108"));
    ASSERT_EQ(ledger.size(), 2);
    const AccountMoveModel& stored = ledger.last();
    EXPECT_EQ(stored.id(), id);
    EXPECT_EQ(stored.journal(), JournalEnum::ESP);
    EXPECT_EQ(stored.sourceType(), "CAPITAL_WITHDRAWAL");
    EXPECT_EQ(stored.lines().size(), 2);
}

// An entry and its currency detail are stored or removed together. Each refusal is lifted before
// the next step, as a trigger left in place would make a later call fail for the wrong reason.
TEST_F(WorkingCapitalJournalTest, AFailureOfThePostingOrOfTheDetailLeavesNothing) {
    // The journal fails after writing the entry's header: the header goes too.
    refuse("BEFORE INSERT", "AccountMoveLine");
    EXPECT_THROW(await(capital.record(euros())), std::exception);
    allow("AccountMoveLine");
    EXPECT_EQ(countOf("AccountMove"), 0);
    EXPECT_EQ(countOf("Capital_movement_fx"), 0);

    // The detail fails after the posting: the posting goes too.
    refuse("BEFORE INSERT", "Capital_movement_fx");
    EXPECT_THROW(await(capital.record(euros())), std::exception);
    allow("Capital_movement_fx");
    EXPECT_EQ(countOf("AccountMove"), 0);
    EXPECT_EQ(countOf("AccountMoveLine"), 0);

    // Removing: a journal that fails keeps the detail with its entry.
    const qint64 id = await(capital.record(euros()));
    refuse("BEFORE DELETE", "AccountMove");
    EXPECT_THROW(await(capital.remove(id)), std::exception);
    allow("AccountMove");
    EXPECT_EQ(countOf("Capital_movement_fx"), 1);
    EXPECT_EQ(countOf("AccountMoveLine"), 2);
    // Succeeds right after the failed attempt: the rollback left an entry that can still be
    // removed.
    await(capital.remove(id));
    EXPECT_EQ(countOf("AccountMove"), 0);
    EXPECT_EQ(countOf("AccountMoveLine"), 0);
    EXPECT_EQ(countOf("Capital_movement_fx"), 0);
}

TEST_F(WorkingCapitalJournalTest, RemovingAnEntryJoinsTheCallersTransaction) {
    const qint64 id = await(capital.record({.amount = d("5"), .date = kAt, .description = "A"}));
    // The delete runs on the caller's transaction and must not commit on its own, so the exception
    // thrown after it brings back the header and both lines.
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     co_await accounting.deleteAccountMove(id, tx);
                     throw AppException("the caller failed");
                 })),
                 AppException);
    EXPECT_EQ(countOf("AccountMove"), 1);
    EXPECT_EQ(countOf("AccountMoveLine"), 2);
    // The same delete without the exception lasts once the caller's transaction ends.
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await accounting.deleteAccountMove(id, tx);
    }));
    EXPECT_EQ(countOf("AccountMove"), 0);
    EXPECT_EQ(countOf("AccountMoveLine"), 0);
    // The database itself can be passed in place of a transaction. An ID that is already gone
    // raises an error instead of being ignored.
    EXPECT_THROW(await(accounting.deleteAccountMove(id, db())), AppException);
}

TEST_F(WorkingCapitalJournalTest, TheTillsOwnerMovementsCountAsWorkingCapital) {
    // Amounts are in hundredths: 100000 stands for 1000 and 25000 for 250. The owner as
    // counterpart is what ties the movement to the working capital.
    const auto movement = [](MovementDirection direction, qint64 amount) {
        CashMovement row;
        row.reference = QStringLiteral("M-C01-000001");
        row.direction = direction;
        row.amount = amount;
        row.paymentMode = CashPaymentMode::cash;
        row.counterpart = CashCounterpart::owner;
        row.reason = QStringLiteral("Fonds de caisse");
        row.status = MovementStatus::valid;
        row.createdAt = kAt;
        return row;
    };
    const std::optional<qint64> in =
        await(till.postManual(movement(MovementDirection::inflow, 100000)));
    const std::optional<qint64> out =
        await(till.postManual(movement(MovementDirection::outflow, 25000)));
    // Both IDs are dereferenced below, so the test stops here if a posting returned none.
    ASSERT_TRUE(in && out);
    const QList<CapitalMovement> list = await(capital.list());
    ASSERT_EQ(list.size(), 2);
    // Both movements bear the same date, so the later entry comes first.
    EXPECT_EQ(list[0].accountMoveId, *out);
    EXPECT_EQ(list[0].kind, CapitalMovementKind::withdrawal);
    EXPECT_EQ(list[0].amount, d("250"));
    EXPECT_EQ(list[1].accountMoveId, *in);
    EXPECT_EQ(list[1].kind, CapitalMovementKind::injection);
    EXPECT_EQ(list[1].mode, PaymentMode::cash);
    // The movement's reference and reason, joined by a middle dot.
    EXPECT_EQ(list[1].description, "M-C01-000001 \u00B7 Fonds de caisse");
    const WorkingCapitalSummary figures = await(capital.summary());
    EXPECT_EQ(figures.injected, d("1000"));
    EXPECT_EQ(figures.withdrawn, d("250"));
    // 1000 - 250; the summary and the funds check below must give the same cash.
    EXPECT_EQ(figures.cash, d("750"));
    EXPECT_EQ(await(capital.available(PaymentMode::cash)), d("750"));
}

}  // namespace working_capital_journal_tests
