/*
 * Checks how the journal service posts, reverses, lists, updates and deletes entries, comparing
 * its answers with what the tables hold. The rules that recur are that debits equal credits, that
 * a source has one entry, and that a failed operation leaves nothing half done. A posting runs by
 * itself or joins a transaction the caller passes in, and the service takes its time from the test
 * clock. Rows are counted in both tables, since an entry and its lines have to appear and vanish
 * together. The tests start from an empty journal, but with the chart of accounts already filled.
 */
#include "core/errors/app_exception.h"
#include "core/services/database/database.h"
#include "tests/core/services/management/accounting/accounting_fixture.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::describeLines;
using kordavel::test::moveLine;

namespace {

// The builders differ in the source they set: manual() gives none, so its entries can be posted
// repeatedly, while sourced() gives the type and id by which a second posting is recognised.
class JournalTest : public kordavel::test::AccountingFixture {
  protected:
    // The lines are not checked here, so a test can also build an entry that does not balance.
    AccountMoveModel manual(QList<AccountMoveLineModel> lines, QString reference = "OD-1") {
        return AccountMoveModel({.reference = std::move(reference),
                                 .journal = JournalEnum::DIV,
                                 .lines = std::move(lines)});
    }
    AccountMoveModel sourced(const char* type, qint64 id, QList<AccountMoveLineModel> lines) {
        return AccountMoveModel({.reference = QStringLiteral("TCK/1/2025"),
                                 .journal = JournalEnum::VTE,
                                 .lines = std::move(lines),
                                 .sourceType = QString::fromLatin1(type),
                                 .sourceId = id});
    }
    // Balanced, with 119 of debit against 100 + 19 of credit. The row counts in the tests rely on
    // its three lines.
    QList<AccountMoveLineModel> sale() {
        return {moveLine("411", "119", nullptr), moveLine("700", nullptr, "100"),
                moveLine("4457", nullptr, "19")};
    }
    // Reads the raw row, so that NULL columns and the stored texts can be checked without going
    // through the service's models.
    SqlRow storedMove(qint64 id) {
        return await(db().select("SELECT * FROM \"AccountMove\" WHERE \"ID\" = ?", id)).value(0);
    }
};

// The check sums debits minus credits exactly, absent amounts as zero; a refused entry writes
// nothing.
TEST_F(JournalTest, AnEntryIsStoredOnlyWhenItBalances) {
    struct Case {
        const char* name;
        QList<AccountMoveLineModel> lines;
        const char* refusal;  // nullptr: stored
    };
    // An entry without lines sums to 0 and is therefore stored. In the last case one line carries
    // both amounts: 10 - 2.5 - 12 = -4.5, so a line's debit and credit both enter the sum and the
    // sign tells which side is larger.
    const Case cases[] = {
        {"no lines", {}, nullptr},
        {"equal by value",
         {moveLine("53", "100.00", nullptr), moveLine("758", nullptr, "100")},
         nullptr},
        {"absent amounts",
         {moveLine("53", "50", nullptr), moveLine("411", nullptr, "50"),
          moveLine("512", nullptr, nullptr)},
         nullptr},
        {"one cent of debit",
         {moveLine("53", "100.01", nullptr), moveLine("758", nullptr, "100")},
         "Unbalanced accounting entry: total debit - total credit = 0.01 (must be 0)."},
        {"more credit",
         {moveLine("53", "10", "2.5"), moveLine("758", nullptr, "12")},
         "Unbalanced accounting entry: total debit - total credit = -4.5 (must be 0)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and the stored entries stay, so each case is measured
        // against the counts just before it.
        const qint64 before = count("AccountMove");
        const qint64 linesBefore = count("AccountMoveLine");
        if (c.refusal) {
            try {
                await(journal.addAccountMove(manual(c.lines)));
                // Reached only when the posting did not throw; without it an accepted unbalanced
                // entry would pass this check unnoticed.
                ADD_FAILURE() << "stored";
            } catch (const AppException& error) {
                EXPECT_EQ(error.message(), QString::fromLatin1(c.refusal));
            }
            EXPECT_EQ(count("AccountMove"), before);
            EXPECT_EQ(count("AccountMoveLine"), linesBefore);
            // An update is held to the same balance. Entry 1 exists by now, stored by the first
            // case, so the refusal is not due to an unknown id; the accepted cases therefore have
            // to come before the refused ones.
            EXPECT_THROW(await(journal.updateAccountMove(1, manual(c.lines))), AppException);
        } else {
            await(journal.addAccountMove(manual(c.lines)));
            EXPECT_EQ(count("AccountMove"), before + 1);
            // A line with neither debit nor credit is stored too: the third case adds three rows.
            EXPECT_EQ(count("AccountMoveLine"), linesBefore + c.lines.size());
        }
    }
}

// What a stored entry holds: the clock's time when no creation time is given, the amounts as
// given (absent ones empty), "Sold" only when a line carries one, no source for a manual entry.
TEST_F(JournalTest, TheStoredRowsHoldTheModelAndTheClocksTime) {
    // A fixed time allows the stored creation and update times to be compared for equality.
    clock.set(QDateTime(QDate(2025, 3, 4), QTime(9, 30), Qt::UTC));
    QList<AccountMoveLineModel> lines{
        moveLine("53", "20", nullptr),
        AccountMoveLineModel({.account = "758", .credit = test::d("20"), .sold = test::d("7")})};
    const qint64 id = await(journal.addAccountMove(manual(lines, "OD-7")));

    const SqlRow move = storedMove(id);
    EXPECT_EQ(move.value("Reference").toString(), "OD-7");
    EXPECT_EQ(move.value("Journal").toString(), "DIV");
    // Compared as an instant and not as text, so the check does not depend on the form in which
    // the time is written.
    const QDateTime creation = sql::parseDateTime(move.value("creationTime").toString());
    EXPECT_EQ(creation, clock.now());
    EXPECT_EQ(sql::parseDateTime(move.value("updatedTime").toString()), clock.now());
    EXPECT_TRUE(move.value("Source_type").isNull());
    EXPECT_TRUE(move.value("Source_id").isNull());
    EXPECT_TRUE(move.value("Remote_ID").isNull());

    // The rows are read in id order, which has to match the order of the lines given, as the
    // indexes below assume.
    const SqlRows stored = await(db().select(
        "SELECT * FROM \"AccountMoveLine\" WHERE \"AccountMove_ID\" = ? ORDER BY \"ID\"", id));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].value("Debit").toString(), "20");
    EXPECT_TRUE(stored[0].value("Credit").isNull());
    EXPECT_TRUE(stored[0].value("Sold").isNull());
    EXPECT_TRUE(stored[1].value("Debit").isNull());
    EXPECT_EQ(stored[1].value("Sold").toString(), "7");

    // A given creation time is kept.
    const QDateTime given(QDate(2024, 12, 31), QTime(23, 0), Qt::UTC);
    AccountMoveModel dated({.reference = "OD-8", .createdAt = given, .lines = lines});
    // The clock still stands at 4 March 2025, so storing it in place of the given time would be
    // noticed.
    const qint64 datedId = await(journal.addAccountMove(dated));
    EXPECT_EQ(sql::parseDateTime(storedMove(datedId).value("creationTime").toString()), given);
}

// One entry per source: posting again returns the first entry whatever the new lines; a source
// type without an id is never matched.
TEST_F(JournalTest, ASourceIsPostedOnce) {
    const qint64 first = await(journal.addAccountMove(sourced("TICKET_SALE", 7, sale())));
    // These lines balance, so nothing but the source can keep them out. The three lines counted
    // below are those of the first posting.
    const qint64 again = await(journal.addAccountMove(
        sourced("TICKET_SALE", 7, {moveLine("53", "5", nullptr), moveLine("411", nullptr, "5")})));
    EXPECT_EQ(again, first);
    EXPECT_EQ(count("AccountMove"), 1);
    EXPECT_EQ(count("AccountMoveLine"), 3);

    struct Case {
        const char* name;
        AccountMoveModel move;
    };
    // Both the type and the id have to match. The two cases without an id are compared with the
    // first entry only; that they are also distinct from each other shows in the count of 5, the
    // first entry plus four.
    const Case distinct[] = {
        {"another id", sourced("TICKET_SALE", 8, sale())},
        {"another type", sourced("TICKET_PAYMENT", 7, sale())},
        {"a type without id",
         AccountMoveModel({.lines = sale(), .sourceType = QStringLiteral("TICKET_SALE")})},
        {"the same type without id again",
         AccountMoveModel({.lines = sale(), .sourceType = QStringLiteral("TICKET_SALE")})},
    };
    for (const Case& c : distinct) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(await(journal.addAccountMove(c.move)), first);
    }
    EXPECT_EQ(count("AccountMove"), 5);

    // Two postings of one new source started together store one entry.
    auto one = journal.addAccountMove(sourced("INVOICE_PAYMENT", 3, sale()));
    auto two = journal.addAccountMove(sourced("INVOICE_PAYMENT", 3, sale()));
    // Both tasks were created before either is awaited, so the second posting cannot rely on the
    // first having finished. Equal ids and a count that grows by one show that a single entry was
    // stored.
    EXPECT_EQ(await(std::move(one)), await(std::move(two)));
    EXPECT_EQ(count("AccountMove"), 6);
}

// Posted inside the caller's transaction, the entry commits with it or not at all.
TEST_F(JournalTest, APostingJoinsTheCallersTransaction) {
    // The exception comes after a posting that succeeded, so the empty tables below show a
    // rollback and not a refusal. Passing tx is what ties the entry to the caller's transaction.
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     co_await journal.addAccountMove(sourced("INVOICE_SALE", 1, sale()), tx);
                     throw AppException("the invoice could not be confirmed");
                 })),
                 AppException);
    EXPECT_EQ(count("AccountMove"), 0);
    EXPECT_EQ(count("AccountMoveLine"), 0);

    // The second posting has no lines, which balances and would be stored as a new entry if the
    // source were not found. A different id turns the result into -1, which the check after the
    // commit catches.
    const qint64 id = await(db().transaction([&](Transaction& tx) -> QCoro::Task<qint64> {
        const qint64 posted =
            co_await journal.addAccountMove(sourced("INVOICE_SALE", 1, sale()), tx);
        // The caller sees its own entry before the commit, and a second posting finds it.
        co_return co_await journal.addAccountMove(
            sourced("INVOICE_SALE", 1, QList<AccountMoveLineModel>()), tx) == posted
            ? posted
            : -1;
    }));
    EXPECT_GT(id, 0);
    EXPECT_EQ(count("AccountMove"), 1);
}

// The reversal mirrors every line under "<type>_CANCEL", once; the reversed entry stays.
TEST_F(JournalTest, AReversalMirrorsTheSourcesEntryOnce) {
    // A source without an entry has nothing to reverse: the result is empty and no row is written.
    EXPECT_EQ(await(journal.reverseMoveForSource("INVOICE_SALE", 4)), std::nullopt);
    EXPECT_EQ(count("AccountMove"), 0);

    QList<AccountMoveLineModel> lines = sale();
    // Same amounts as in sale(), with a "Sold" value added to show that the reversal does not copy
    // it.
    lines[0] =
        AccountMoveLineModel({.account = "411", .debit = test::d("119"), .sold = test::d("119")});
    const qint64 posted = await(journal.addAccountMove(sourced("INVOICE_SALE", 4, lines)));
    // Makes the reversal an hour later than the entry. The list is newest first, so the mirror is
    // at index 0 and the original at index 1.
    clock.advanceSeconds(3600);
    const auto reversal = await(journal.reverseMoveForSource("INVOICE_SALE", 4));
    ASSERT_TRUE(reversal.has_value());
    EXPECT_NE(*reversal, posted);
    // A repeated reversal returns the id of the first one instead of mirroring the entry again.
    EXPECT_EQ(await(journal.reverseMoveForSource("INVOICE_SALE", 4)), reversal);
    EXPECT_EQ(count("AccountMove"), 2);

    const QList<AccountMoveModel> all = await(journal.listAllMoves());
    ASSERT_EQ(all.size(), 2);
    const AccountMoveModel& mirror = all[0];
    EXPECT_EQ(mirror.id(), reversal);
    // Debit and credit trade places line by line, so the two entries cancel out on each account.
    // Reference, journal and source id are carried over, while the creation time is that of the
    // reversal.
    EXPECT_EQ(describeLines(mirror.lines()), (QStringList{"C 411 119", "D 700 100", "D 4457 19"}));
    EXPECT_FALSE(mirror.lines()[0].sold().has_value());
    EXPECT_EQ(mirror.reference(), "TCK/1/2025");
    EXPECT_EQ(mirror.journal(), JournalEnum::VTE);
    EXPECT_EQ(mirror.sourceType(), "INVOICE_SALE_CANCEL");
    EXPECT_EQ(mirror.sourceId(), 4);
    EXPECT_EQ(mirror.createdAt(), clock.now());
    // The original keeps its lines and its "Sold" value; the reversal is an added entry, not a
    // change to it.
    EXPECT_EQ(describeLines(all[1].lines()), (QStringList{"D 411 119", "C 700 100", "C 4457 19"}));
    EXPECT_EQ(all[1].lines()[0].sold(), test::d("119"));
}

// The ledger is for one exact number: each entry with a line on it once, with all its lines, in
// ascending id.
TEST_F(JournalTest, TheLedgerListsTheEntriesOfOneExactAccount) {
    const qint64 a = await(journal.addAccountMove(sourced("INVOICE_SALE", 1, sale())));
    // 445 is the beginning of 4457, so a search by prefix would wrongly list this entry with the
    // others.
    const qint64 b = await(journal.addAccountMove(
        manual({moveLine("445", "3", nullptr), moveLine("53", nullptr, "3")})));
    // Two lines on the same account: a plain join on the lines would list this entry twice.
    const qint64 c = await(journal.addAccountMove(
        manual({moveLine("4457", "1", nullptr), moveLine("4457", "2", nullptr),
                moveLine("53", nullptr, "3")})));

    struct Case {
        const char* account;
        QList<qint64> entries;
    };
    // Neither the shorter number 44 nor an empty text may act as a prefix that matches longer
    // accounts.
    const Case cases[] = {
        {"4457", {a, c}}, {"445", {b}}, {"53", {b, c}}, {"44", {}}, {"", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.account);
        const QList<AccountMoveModel> ledger =
            await(journal.listAccountMove(QString::fromLatin1(k.account)));
        QList<qint64> ids;
        // An entry without an id becomes -1, which shows up as a difference in the lists and not
        // as a failed access.
        for (const AccountMoveModel& move : ledger) ids << move.id().value_or(-1);
        EXPECT_EQ(ids, k.entries);
    }
    const QList<AccountMoveModel> ledger = await(journal.listAccountMove("4457"));
    ASSERT_EQ(ledger.size(), 2);
    // The lines on 411 and 700 come along although the ledger was asked for 4457 alone.
    EXPECT_EQ(describeLines(ledger[0].lines()),
              (QStringList{"D 411 119", "C 700 100", "C 4457 19"}));
    EXPECT_EQ(ledger[0].sourceType(), "INVOICE_SALE");
    EXPECT_EQ(ledger[0].sourceId(), 1);
    EXPECT_EQ(ledger[1].lines().size(), 3);
    // The lines read back carry their own id and that of their entry, neither of which was set
    // when they were posted.
    for (const AccountMoveLineModel& line : ledger[1].lines()) {
        EXPECT_TRUE(line.id().has_value());
        EXPECT_EQ(line.accountMoveId(), c);
    }
}

// Newest first as instants: stored texts mix the UTC and the offset forms.
TEST_F(JournalTest, TheGeneralJournalListsTheNewestFirst) {
    const char* stamps[] = {
        "2024-05-02T10:30:00.000Z",        // 10:30 UTC
        "2024-05-02T11:00:00.000 +01:00",  // 10:00 UTC, after the first as text
        "2024-05-03T00:15:00.000 +02:00",  // 22:15 UTC the day before
        "2024-05-02T10:30:00.000Z",        // a tie: the later id first
    };
    // Inserted with SQL because the exact text of the time matters here. The ids follow the order
    // of the array, from 1 to 4.
    for (const char* stamp : stamps)
        await(
            db().execute("INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", "
                         "\"creationTime\") VALUES (?, 'DIV', ?)",
                         QString::fromLatin1(stamp), QString::fromLatin1(stamp)));
    QList<qint64> ids;
    for (const AccountMoveModel& move : await(journal.listAllMoves())) ids << *move.id();
    // As instants: entry 3 at 22:15 UTC, entries 4 and 1 at 10:30, entry 2 at 10:00. Sorted as
    // text, entry 2 with its "11:00" would come before the two at 10:30.
    EXPECT_EQ(ids, (QList<qint64>{3, 4, 1, 2}));
}

// An update replaces the reference, journal, creation time (as given, none included) and lines,
// and keeps the source; an id without an entry is refused.
TEST_F(JournalTest, AnUpdateReplacesTheEntryAndKeepsItsSource) {
    const qint64 id = await(journal.addAccountMove(sourced("TICKET_SALE", 9, sale())));
    // A second entry with the same accounts, to show that the update and the delete below touch
    // the lines of their own entry only.
    const qint64 other = await(journal.addAccountMove(manual(sale())));
    // No creation time is given, so the stored one is cleared and not kept or taken from the
    // clock. The source given here must have no effect, or the entry would lose its link to the
    // ticket.
    await(journal.updateAccountMove(id, AccountMoveModel({.reference = "TCK/1/2025 (corrected)",
                                                          .journal = JournalEnum::ESP,
                                                          .lines = {moveLine("53", "50", nullptr),
                                                                    moveLine("411", nullptr, "50")},
                                                          .sourceType = "IGNORED",
                                                          .sourceId = 77})));
    const SqlRow move = storedMove(id);
    EXPECT_EQ(move.value("Reference").toString(), "TCK/1/2025 (corrected)");
    EXPECT_EQ(move.value("Journal").toString(), "ESP");
    EXPECT_TRUE(move.value("creationTime").isNull());
    EXPECT_EQ(move.value("Source_type").toString(), "TICKET_SALE");
    EXPECT_EQ(move.value("Source_id").toLongLong(), 9);
    const QList<AccountMoveModel> ledger = await(journal.listAccountMove("53"));
    // The old lines are gone and not merely added to: the entry has two lines now, where sale()
    // gave it three.
    ASSERT_EQ(ledger.size(), 1);
    EXPECT_EQ(describeLines(ledger[0].lines()), (QStringList{"D 53 50", "C 411 50"}));
    EXPECT_EQ(await(journal.listAccountMove("4457")).size(), 1);  // the other entry's lines stay

    // An empty entry balances, so this refusal can only come from the unknown id.
    EXPECT_THROW(await(journal.updateAccountMove(other + 10, manual({}))), AppException);
    await(journal.deleteAccountMove(id));
    EXPECT_EQ(count("AccountMove"), 1);
    // The three lines left belong to the other entry; those of the deleted one went with it.
    EXPECT_EQ(count("AccountMoveLine"), 3);
    // Deleting an id that no longer exists is refused as well, not silently accepted.
    EXPECT_THROW(await(journal.deleteAccountMove(id)), AppException);
}

// When the second statement of an update or a delete fails, the first one is undone: the journal
// is as it was.
TEST_F(JournalTest, AFailedUpdateOrDeleteLeavesTheJournalUnchanged) {
    const qint64 id = await(journal.addAccountMove(sourced("INVOICE_SALE", 2, sale())));
    const auto before = await(journal.listAllMoves());
    // The raw row is kept besides the models, so that the comparison below covers the stored
    // columns themselves.
    const SqlRow stored = storedMove(id);

    struct Case {
        const char* name;
        const char* trigger;  // makes the operation's second statement fail
        std::function<QCoro::Task<void>()> operation;
    };
    // The triggers follow the order of the statements. An update changes the entry before it
    // removes the old lines, and a delete removes the lines before the entry. With the other order
    // the failure would come first and there would be nothing to undo.
    const Case cases[] = {
        {"update: the lines cannot be removed",
         "CREATE TRIGGER refuse BEFORE DELETE ON \"AccountMoveLine\" "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         [&] {
             return journal.updateAccountMove(
                 id, manual({moveLine("53", "1", nullptr), moveLine("411", nullptr, "1")}, "X"));
         }},
        {"delete: the entry cannot be removed",
         "CREATE TRIGGER refuse BEFORE DELETE ON \"AccountMove\" "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         [&] { return journal.deleteAccountMove(id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trigger has to exist before the operation is called, which is why the cases hold
        // functions and not tasks already created.
        await(db().execute(QString::fromLatin1(c.trigger)));
        EXPECT_THROW(await(c.operation()), std::exception);
        // Both cases use the same trigger name, so the second could not be created while the first
        // still exists.
        await(db().execute("DROP TRIGGER refuse"));
        const auto after = await(journal.listAllMoves());
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(describeLines(after[0].lines()), describeLines(before[0].lines()));
        // Shows that the changed reference and journal of the failed update were rolled back,
        // which the lines compared above would not reveal.
        EXPECT_EQ(storedMove(id).values(), stored.values());
    }
}

// The chart: the top-level accounts with their ids; children through "Parent" only.
TEST_F(JournalTest, TheChartListsTopLevelAccountsAndDirectChildren) {
    QStringList top;
    for (const AccountingRecordModel& record : await(journal.listRecords())) {
        EXPECT_GT(record.id(), 0);
        top << record.number();
    }
    // The order is part of the check: the accounts are expected in ascending number.
    EXPECT_EQ(top, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));

    struct Case {
        const char* number;
        const char* child;     // one expected child
        const char* notChild;  // a deeper account that is not a direct child
    };
    // Going one level down from 4 gives 44 but not 445, although both start with 4. The last case
    // has no deeper account to exclude, and its empty text matches no number.
    const Case cases[] = {{"445", "4457", "44575"}, {"4", "44", "445"}, {"4457", "44575", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        QStringList children;
        for (const AccountingRecordModel& record :
             await(journal.childRecords(QString::fromLatin1(c.number))))
            children << record.number();
        EXPECT_TRUE(children.contains(QString::fromLatin1(c.child)))
            << children.join(' ').toStdString();
        EXPECT_FALSE(children.contains(QString::fromLatin1(c.notChild)));
    }
    // A known account without children gives an empty list, while an unknown number is refused, so
    // a caller can tell the two apart.
    EXPECT_TRUE(await(journal.childRecords("44575")).isEmpty());
    EXPECT_THROW(await(journal.childRecords("999")), AppException);
}

}  // namespace
