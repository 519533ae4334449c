/*
 * Checks the rules of the working capital service with a small journal in place of the accounting
 * service. The service turns a request into a balanced entry, hands it to the journal to be
 * written, and later derives lists, balances and summaries from the accounting tables. Tests
 * therefore feed those tables in two ways: record goes through the service and its checks, while
 * post writes any entry straight to the journal, as sales, invoices or the till would. Both share
 * one database, so an entry posted directly changes the funds that the service allows to be
 * withdrawn.
 */
#include "core/models/errors/model_errors.h"
#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/database/db_definition/tables/capital_movement_fx.g.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/management/treasury/journal_posting.h"
#include "core/services/management/treasury/working_capital_service_impl.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace working_capital_tests {

// The journal as the treasury sees it: balanced entries written to the accounting tables.
class TableJournal : public JournalPosting {
  public:
    // Keeps a reference, so the database service has to outlive the journal.
    explicit TableJournal(DatabaseService& databases) : _databases(databases) {}

    // The entry is taken by value because this is a coroutine: its own copy stays alive while the
    // inserts are awaited. Both refusals come before the transaction, so a refused entry writes
    // nothing.
    QCoro::Task<qint64> addAccountMove(AccountMoveModel move, SqlRunner& in) override {
        // Debits less credits over all the lines must be exactly zero: 250.50 on account 53 and
        // -250.50 on 411 cancel out. An entry without lines passes too.
        Decimal balance;
        for (const AccountMoveLineModel& line : move.lines())
            balance += line.debit() - line.credit();
        if (!balance.isZero()) throw AppException("Unbalanced accounting entry");
        if (failNext) throw AppException("the journal refused the entry");
        // Header and lines share one transaction, opened on the runner the caller passed, so a
        // line that fails takes the header with it.
        co_return co_await in.transaction(
            [&](Transaction& tx) { return write(tx, _databases.database(), move); });
    }
    // The lines go first because they carry the header's ID. These are two separate statements on
    // the caller's runner, so undoing both together needs a transaction of the caller. An unknown
    // ID deletes nothing and raises no error.
    QCoro::Task<void> deleteAccountMove(qint64 id, SqlRunner& in) override {
        co_await in.execute("DELETE FROM AccountMoveLine WHERE AccountMove_ID = ?", id);
        co_await in.execute("DELETE FROM AccountMove WHERE ID = ?", id);
    }
    // Stays set until a test clears it. The balance is checked first, so this refusal is seen on
    // balanced entries.
    bool failNext = false;

  private:
    static QCoro::Task<qint64> write(Transaction& tx, AppDatabase& db, AccountMoveModel move) {
        // An invalid date is passed on as nullopt, which lets a test store an entry without a
        // date.
        AccountMoveCompanion row{.reference = std::optional(move.reference()),
                                 .journal = std::optional(move.journal()),
                                 .creationTime = move.createdAt().isValid()
                                                     ? std::optional(move.createdAt())
                                                     : std::nullopt,
                                 .sourceType = std::optional(move.sourceType()),
                                 .sourceId = move.sourceId()};
        // The header is inserted first because each line needs its ID.
        const qint64 id = co_await tx.insertInto(db.accountMove(), row);
        for (const AccountMoveLineModel& line : move.lines()) {
            AccountMoveLineCompanion lineRow{.account = std::optional(line.account()),
                                             .accountMoveID = std::optional(id),
                                             .debit = std::optional(line.debit()),
                                             .credit = std::optional(line.credit())};
            co_await tx.insertInto(db.accountMoveLine(), lineRow);
        }
        co_return id;
    }
    DatabaseService& _databases;
};

class WorkingCapitalTest : public kordavel::test::DatabaseFixture {
  protected:
    using Line = std::tuple<QString, QString, QString>;  // account, debit, credit
    // Bypasses the checks of the working capital service, so it can write entries that record
    // would refuse or never produce. Debit and credit are texts, parsed as decimals. Leaving out
    // the date gives kAt; passing {} gives an invalid QDateTime and so an undated entry.
    qint64 post(JournalEnum journal, const QString& source, QList<Line> lines, QDateTime at = kAt) {
        QList<AccountMoveLineModel> models;
        for (const auto& [account, debit, credit] : lines)
            models.append(AccountMoveLineModel({.account = account,
                                                .debit = Decimal::parse(debit),
                                                .credit = Decimal::parse(credit)}));
        return await(journal_.addAccountMove(AccountMoveModel({.reference = "entry",
                                                               .journal = journal,
                                                               .createdAt = at,
                                                               .lines = models,
                                                               .sourceType = source}),
                                             db()));
    }
    qint64 record(CapitalMovementRequest request) { return await(capital.record(request)); }
    qint64 countOf(const QString& table) {
        return await(db().select("SELECT COUNT(*) AS n FROM " + table))
            .first()
            .value("n")
            .toLongLong();
    }

    // Many entries share this date on purpose of order: among equal dates the list puts the entry
    // posted last first.
    static inline const QDateTime kAt = QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC);
    // Must stay above capital, which is built from it.
    TableJournal journal_{service};
    WorkingCapitalServiceImpl capital{service, journal_};
};

// The money of a mode is the balance of its accounts, whatever the source of the entries. Cash is
// 1000 + 250.50 = 1250.5. The 80 sits on 5121 and still counts as bank money, so accounts below
// 512 are included.
TEST_F(WorkingCapitalTest, WithdrawalsAreLimitedToTheMoneyOfTheirMode) {
    record(
        {.amount = d("1000"), .date = kAt, .description = " Apport ", .mode = PaymentMode::cash});
    post(JournalEnum::ESP, "TICKET_PAYMENT", {{"53", "250.50", "0"}, {"411", "0", "250.50"}});
    post(JournalEnum::BAQ, "PAYMENT", {{"5121", "80", "0"}, {"411", "0", "80"}});
    EXPECT_EQ(await(capital.available(PaymentMode::cash)), d("1250.5"));
    EXPECT_EQ(await(capital.available(PaymentMode::bank)), d("80"));
    // Cards draw on the same money as the bank, while cheques have a balance of their own, still
    // zero here.
    EXPECT_EQ(await(capital.available(PaymentMode::creditCard)), d("80"));
    EXPECT_EQ(await(capital.available(PaymentMode::check)), d("0"));

    const qint64 moves = countOf("AccountMove");
    try {
        // One hundredth more than the cash; without a mode the request is checked against cash.
        record({.amount = d("1250.51"),
                .date = kAt,
                .description = "Retrait",
                .kind = CapitalMovementKind::withdrawal});
        ADD_FAILURE() << "a withdrawal beyond the cash";
    } catch (const InsufficientFundsException& refusal) {
        EXPECT_EQ(refusal.available(), d("1250.5"));
    }
    EXPECT_THROW(record({.amount = d("80.01"),
                         .date = kAt,
                         .description = "Retrait",
                         .kind = CapitalMovementKind::withdrawal,
                         .mode = PaymentMode::bank}),
                 InsufficientFundsException);
    // Still the three entries made above: both refusals came before anything was written.
    EXPECT_EQ(countOf("AccountMove"), moves);

    // Exactly the balance is allowed.
    const qint64 id = record({.amount = d("1250.5"),
                              .date = kAt,
                              .description = "Retrait",
                              .kind = CapitalMovementKind::withdrawal});
    EXPECT_EQ(await(capital.available(PaymentMode::cash)), d("0"));
    // Four entries exist, but the ticket payment and the bank payment are no capital movements,
    // which leaves two.
    const QList<CapitalMovement> list = await(capital.list());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.first().accountMoveId, id);
    EXPECT_EQ(list.first().kind, CapitalMovementKind::withdrawal);
    EXPECT_EQ(list.first().amount, d("1250.5"));
    // Recorded as " Apport ": the spaces around a description are removed.
    EXPECT_EQ(list.last().description, "Apport");

    // Money put in is never limited.
    EXPECT_NO_THROW(record({.amount = d("999999"), .date = kAt, .description = "Apport"}));
}

TEST_F(WorkingCapitalTest, RecordsPostOnTheOwnersAccountWithTheirDetail) {
    // listed is the mode read back from the list. It can differ from the recorded one because it
    // follows the money account: a virement lands on 512 and is listed as bank, and others lands
    // on 467 and is listed as cash.
    struct Case {
        CapitalMovementKind kind;
        PaymentMode mode;
        QString moneyAccount;
        JournalEnum journal;
        PaymentMode listed;
    };
    // The order of the last two cases matters: the cash injection of 100 provides the funds that
    // the withdrawal of 100 needs.
    const QList<Case> cases = {
        {CapitalMovementKind::injection, PaymentMode::check, "511", JournalEnum::BAQ,
         PaymentMode::check},
        {CapitalMovementKind::injection, PaymentMode::bank, "512", JournalEnum::BAQ,
         PaymentMode::bank},
        {CapitalMovementKind::injection, PaymentMode::virement, "512", JournalEnum::BAQ,
         PaymentMode::bank},
        {CapitalMovementKind::injection, PaymentMode::others, "467", JournalEnum::DIV,
         PaymentMode::cash},
        {CapitalMovementKind::injection, PaymentMode::cash, "53", JournalEnum::ESP,
         PaymentMode::cash},
        {CapitalMovementKind::withdrawal, PaymentMode::cash, "53", JournalEnum::ESP,
         PaymentMode::cash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.mode).toStdString());
        const qint64 id = record({.amount = d("100"),
                                  .date = kAt,
                                  .description = "Owner",
                                  .kind = c.kind,
                                  .mode = c.mode});
        const QList<AccountMoveData> move =
            await(db().selectFrom(db().accountMove(), "WHERE ID = ?", {id}));
        ASSERT_EQ(move.size(), 1);
        EXPECT_EQ(move.first().journal, c.journal);
        EXPECT_EQ(move.first().sourceType, c.kind == CapitalMovementKind::injection
                                               ? "CAPITAL_INJECTION"
                                               : "CAPITAL_WITHDRAWAL");
        // A capital movement refers to no source document, so the ID stays NULL.
        EXPECT_FALSE(move.first().sourceId.has_value());
        const QList<AccountMoveLineData> lines = await(
            db().selectFrom(db().accountMoveLine(), "WHERE AccountMove_ID = ? ORDER BY ID", {id}));
        ASSERT_EQ(lines.size(), 2);
        // Money put in debits the money account and credits 108; a withdrawal swaps the sides. The
        // money line is written first in both directions, which is why the lines are read in ID
        // order.
        const bool in = c.kind == CapitalMovementKind::injection;
        EXPECT_EQ(lines[0].account, c.moneyAccount);
        EXPECT_EQ(lines[0].debit, d(in ? "100" : "0"));
        EXPECT_EQ(lines[0].credit, d(in ? "0" : "100"));
        EXPECT_EQ(lines[1].account, "108");
        EXPECT_EQ(lines[1].debit, d(in ? "0" : "100"));
        // All the cases share one date, so the entry just recorded heads the list.
        const CapitalMovement listed = await(capital.list()).first();
        EXPECT_EQ(listed.accountMoveId, id);
        EXPECT_EQ(listed.mode, c.listed);
    }

    // The foreign-currency detail is kept only whole.
    const qint64 partial = record({.amount = d("13500"),
                                   .date = kAt.addDays(1),
                                   .description = "Euros",
                                   .foreignCurrency = QString("EUR"),
                                   .exchangeRate = d("135")});
    const qint64 whole = record({.amount = d("13500"),
                                 .date = kAt.addDays(1),
                                 .description = "Euros",
                                 .foreignCurrency = QString("EUR"),
                                 .foreignAmount = d("100"),
                                 .exchangeRate = d("135")});
    EXPECT_EQ(countOf("Capital_movement_fx"), 1);
    const QList<CapitalMovement> list = await(capital.list());
    // Same date as the partial one and recorded after it, so it comes first.
    EXPECT_EQ(list[0].accountMoveId, whole);
    EXPECT_EQ(list[0].foreignCurrency, "EUR");
    EXPECT_EQ(list[0].foreignAmount, d("100"));
    EXPECT_EQ(list[0].exchangeRate, d("135"));
    EXPECT_EQ(list[1].accountMoveId, partial);
    EXPECT_FALSE(list[1].foreignCurrency.has_value());

    // Zero and negative amounts are refused alike, since the direction comes from the kind and not
    // from the sign. A description of spaces is empty once trimmed.
    const QList<std::pair<CapitalMovementRequest, QString>> refused = {
        {{.amount = d("0"), .date = kAt, .description = "x"}, "amount: must be positive"},
        {{.amount = d("-5"), .date = kAt, .description = "x"}, "amount: must be positive"},
        {{.amount = d("5"), .date = kAt, .description = "   "}, "description: required"},
    };
    for (const auto& [request, message] : refused) {
        try {
            record(request);
            // Reached only when the request was accepted, which would otherwise let the case pass
            // without a check.
            ADD_FAILURE() << message.toStdString();
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

// The request carries a full currency detail, so a detail row would exist if it were written
// without its entry.
TEST_F(WorkingCapitalTest, AFailedPostingLeavesNoDetailBehind) {
    journal_.failNext = true;
    EXPECT_THROW(record({.amount = d("10"),
                         .date = kAt,
                         .description = "Euros",
                         .foreignCurrency = QString("EUR"),
                         .foreignAmount = d("1"),
                         .exchangeRate = d("10")}),
                 AppException);
    EXPECT_EQ(countOf("AccountMove"), 0);
    EXPECT_EQ(countOf("Capital_movement_fx"), 0);
}

// Entries count as capital movements by their content, not by who posted them. They are sorted by
// date from the newest, and among equal dates from the latest entry.
TEST_F(WorkingCapitalTest, TheListIncludesTillMovementsAndOrdersNewestFirst) {
    const qint64 till = post(JournalEnum::ESP, "CAPITAL_INJECTION",
                             {{"53", "1000", "0"}, {"108", "0", "1000"}}, kAt);
    const qint64 sameDate = record({.amount = d("5"), .date = kAt, .description = "B"});
    const qint64 older = record({.amount = d("5"), .date = kAt.addDays(-1), .description = "A"});
    // The {} gives an entry without a date.
    const qint64 undated =
        post(JournalEnum::ESP, "CAPITAL_WITHDRAWAL", {{"108", "1", "0"}, {"53", "0", "1"}}, {});
    // Has the source of a withdrawal, but both lines are on 108 and no money account moves, so it
    // is not listed.
    post(JournalEnum::ESP, "CAPITAL_WITHDRAWAL", {{"108", "1", "0"}, {"108", "0", "1"}});
    // Moves cash without touching 108, so it is not listed either.
    post(JournalEnum::ESP, "CASH_MOVEMENT", {{"53", "3", "0"}, {"758", "0", "3"}});
    QList<qint64> ids;
    for (const CapitalMovement& movement : await(capital.list()))
        ids.append(movement.accountMoveId);
    // sameDate comes before till because it was posted after it on the same date; older is a day
    // earlier, and the undated entry goes last.
    EXPECT_EQ(ids, (QList<qint64>{sameDate, till, older, undated}));
    const CapitalMovement last = await(capital.list()).last();
    // A missing date is read as the first day of year -1, which sorts behind the dated entries.
    // QDate has no year 0.
    EXPECT_EQ(last.date.date(), QDate(-1, 1, 1));
    EXPECT_EQ(last.kind, CapitalMovementKind::withdrawal);
    EXPECT_EQ(last.amount, d("1"));
}

// An empty database gives zeros everywhere, not missing values. The second part mixes owner
// movements with payments and invoices to show which entries feed which figure.
TEST_F(WorkingCapitalTest, TheSummaryAddsTheMoneyTheOwnerAndThePartners) {
    const WorkingCapitalSummary empty = await(capital.summary());
    for (const Decimal& figure :
         {empty.cash, empty.bank, empty.cheques, empty.injected, empty.withdrawn,
          empty.paidToSuppliers, empty.receivedFromCustomers, empty.ownerContribution(),
          empty.treasury()})
        EXPECT_EQ(figure, d("0"));
    EXPECT_TRUE(await(capital.list()).isEmpty());

    record({.amount = d("5000"), .date = kAt, .description = "Apport"});
    record({.amount = d("300"), .date = kAt, .description = "Apport", .mode = PaymentMode::check});
    record({.amount = d("1200"),
            .date = kAt,
            .description = "Retrait",
            .kind = CapitalMovementKind::withdrawal});
    post(JournalEnum::ESP, "TICKET_PAYMENT", {{"53", "100", "0"}, {"411", "0", "100"}});
    post(JournalEnum::BAQ, "PAYMENT", {{"401", "700", "0"}, {"512", "0", "700"}});
    post(JournalEnum::VTE, "INVOICE_SALE", {{"411", "900", "0"}, {"700", "0", "900"}});
    post(JournalEnum::ACH, "INVOICE_BUY", {{"601", "40", "0"}, {"401", "0", "40"}});
    // Credits 108 without a capital source: its 50 counts as cash, since 530 belongs to 53, but
    // not as money injected.
    post(JournalEnum::DIV, "OTHER", {{"108", "0", "50"}, {"530", "50", "0"}});
    const WorkingCapitalSummary s = await(capital.summary());
    // 5000 - 1200 + 100 + 50 = 3950.
    EXPECT_EQ(s.cash, d("3950"));
    // A balance can be negative: the supplier was paid 700 from an account that had received
    // nothing.
    EXPECT_EQ(s.bank, d("-700"));
    EXPECT_EQ(s.cheques, d("300"));
    // 5000 in cash and 300 by cheque. Less the 1200 withdrawn, this gives the contribution of
    // 4100.
    EXPECT_EQ(s.injected, d("5300"));
    EXPECT_EQ(s.withdrawn, d("1200"));
    EXPECT_EQ(s.ownerContribution(), d("4100"));
    // Only settled amounts count: the purchase of 40 credits 401 and adds nothing here, just as
    // the sale of 900 debits 411 and leaves the customers' figure at 100.
    EXPECT_EQ(s.paidToSuppliers, d("700"));
    EXPECT_EQ(s.receivedFromCustomers, d("100"));
    // Cash, bank and cheques together: 3950 - 700 + 300.
    EXPECT_EQ(s.treasury(), d("3550"));
}

TEST_F(WorkingCapitalTest, RemovingTakesOnlyOwnerMovementsNotPostedByTheTill) {
    const qint64 owner = record({.amount = d("10"),
                                 .date = kAt,
                                 .description = "Euros",
                                 .foreignCurrency = QString("EUR"),
                                 .foreignAmount = d("1"),
                                 .exchangeRate = d("10")});
    const qint64 sale =
        post(JournalEnum::VTE, "INVOICE_SALE", {{"411", "9", "0"}, {"700", "0", "9"}});
    // Looks like an owner's injection by source and accounts. Only the cash movement stored below,
    // which holds this entry's ID, marks it as posted by the till.
    const qint64 fromTill =
        post(JournalEnum::ESP, "CAPITAL_INJECTION", {{"53", "20", "0"}, {"108", "0", "20"}});
    CashMovementsCompanion movement = CashMovementsCompanion::insert(
        "M-C01-000001", "r1", "s1", "u1", MovementKind::manualIn, MovementDirection::inflow, 2000,
        CashPaymentMode::cash, MovementStatus::valid, kAt,
        {.counterpart = std::optional(CashCounterpart::owner),
         .accountMoveId = std::optional(fromTill)});
    await(db().insertInto(db().cashMovements(), movement));

    // A sale, a till entry and an ID that does not exist are refused with the same type of error.
    for (const qint64 refused : {sale, fromTill, qint64(999)}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(await(capital.remove(refused)), ArgumentError);
    }
    // None of the refusals removed an entry.
    EXPECT_EQ(countOf("AccountMove"), 3);
    // Takes the header, both lines and the currency detail; the sale and the till entry stay.
    await(capital.remove(owner));
    EXPECT_EQ(countOf("AccountMove"), 2);
    EXPECT_EQ(countOf("Capital_movement_fx"), 0);
    EXPECT_EQ(await(db().select("SELECT COUNT(*) AS n FROM AccountMoveLine WHERE "
                                "AccountMove_ID = ?",
                                owner))
                  .first()
                  .value("n")
                  .toLongLong(),
              0);
}

}  // namespace working_capital_tests
