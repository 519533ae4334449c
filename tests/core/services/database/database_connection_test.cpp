/*
 * These tests drive the app's database object against a real SQLite file and check how it opens
 * and closes, logs statements, orders transactions, announces written tables and converts values.
 * Plain test code starts coroutine tasks on db() and passes them to await(), which hands back the
 * result or lets the task's exception through. Many checks read the inherited log by index, so a
 * test clears it before the steps it wants to measure. The connection opens with the first
 * statement, so an opening hook has to be set before that.
 */
#include "core/services/database/connection/background_connection.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/platform/platform_app.h"
#include "tests/core/services/database/database_fixture.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <optional>

using namespace kordavel;
using kordavel::test::await;

namespace {

// The members db(), service and log used throughout are inherited; this class adds only a row
// count.
class DatabaseConnectionTest : public kordavel::test::DatabaseFixture {
  protected:
    // The table name is joined into the SQL because SQLite cannot bind an identifier, so pass
    // fixed names only. The count is itself a logged statement: check log entries by index before
    // calling it.
    qint64 count(const QString& table) {
        return await(db().select("SELECT count(*) AS n FROM " + table))
            .value(0)
            .value("n")
            .toLongLong();
    }
};

TEST_F(DatabaseConnectionTest, OpensTheFileOnceForTwoStatementsIssuedAtOnce) {
    int openings = 0;
    QStringList order;
    // The hook creates the table that both statements below need. If either ran before the hook
    // had finished, it would fail with a missing table.
    db().connection().setOpeningHook([&](QueryExecutor& raw) -> QCoro::Task<void> {
        ++openings;
        co_await raw.runCustom("CREATE TABLE t (v INTEGER)", {});
        order.append("opened");
    });
    EXPECT_FALSE(QFile::exists(PlatformInterface::databasePath()));  // nothing before a statement

    // Both tasks are created before either is awaited, so the second statement is issued while the
    // first may still be waiting for the opening.
    auto first = db().insert("INSERT INTO t (v) VALUES (?)", 1);
    auto second = db().select("SELECT v FROM t");
    EXPECT_EQ(await(std::move(first)), 1);
    const SqlRows rows = await(std::move(second));
    order.append("answered");
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(order, QStringList({"opened", "answered"}));
    // One row here means the select ran after the insert, in the order the two were issued.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("v").toLongLong(), 1);
    EXPECT_TRUE(QFile::exists(PlatformInterface::databasePath()));
    // The opening sequence runs below the log.
    EXPECT_FALSE(log.join('\n').contains("CREATE TABLE"));
}

TEST_F(DatabaseConnectionTest, RemembersAFailedOpeningUntilANewObjectIsBuilt) {
    int openings = 0;
    // Selecting from a table that does not exist makes the opening itself fail with a genuine
    // SQLite error.
    db().connection().setOpeningHook([&](QueryExecutor& raw) -> QCoro::Task<void> {
        ++openings;
        co_await raw.runCustom("SELECT * FROM no_schema_yet", {});
    });
    QString first;
    try {
        await(db().select("SELECT 1"));
    } catch (const SqliteException& error) {
        first = error.message();
    }
    EXPECT_TRUE(first.contains("no such table: no_schema_yet"));
    // The duration differs from run to run, so it is taken from the logged line. Split at spaces,
    // " => failed after 12ms (...)" has an empty field 0 and "12ms" as field 4; chopping two
    // characters leaves "12". Both values go into one arg() call, so a percent sign in the error
    // text cannot be taken for a placeholder.
    EXPECT_EQ(log.last(), QStringLiteral(" => failed after %1ms (%2)")
                              .arg(log.last().section(' ', 4, 4).chopped(2), first));
    // The same error for every later statement, without a second opening.
    EXPECT_THROW(await(db().select("SELECT 1")), SqliteException);
    EXPECT_EQ(openings, 1);
    // A new object after close() tries again.
    await(service.close());
    // The hook was set on the connection of the closed object, so this opening runs without it and
    // succeeds.
    await(db().select("SELECT 1"));
}

TEST_F(DatabaseConnectionTest, KeepsOneDatabaseObjectUntilClosed) {
    AppDatabase& first = db();
    EXPECT_EQ(&db(), &first);
    await(first.execute("CREATE TABLE t (v INTEGER)"));

    // The allocator may hand the new object the old one's address: its end is what tells.
    QPointer<AppDatabase> old = &first;
    await(service.close());
    EXPECT_TRUE(old.isNull());
    AppDatabase& second = db();
    // The table made through the first object is found through the second, because it lives in the
    // file and not in the object.
    EXPECT_EQ(await(second.select("SELECT name FROM sqlite_master WHERE name = 't'")).size(), 1);
    await(service.close());
    await(service.close());  // nothing held: nothing to do
}

TEST_F(DatabaseConnectionTest, AClosedDatabaseRefusesStatements) {
    // Built directly instead of through the service, so the test still holds the object after
    // closing it. After service.close(), db() would hand out a new one.
    AppDatabase database(PlatformInterface::createDatabaseConnection());
    await(database.execute("SELECT 1"));
    await(database.close());
    EXPECT_THROW(await(database.select("SELECT 1")), AppException);
}

TEST_F(DatabaseConnectionTest, LogsStatementsWithMaskedArgumentsAndTimings) {
    await(db().execute("CREATE TABLE t (a TEXT, b TEXT, c TEXT)"));
    await(db().insert("INSERT INTO t VALUES (?, ?, ?)", "secret-key", "1234", "Alice"));
    // Each statement leaves two lines, the SQL with its arguments and then the outcome with its
    // time, so two statements give four.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], "Running CREATE TABLE t (a TEXT, b TEXT, c TEXT) with []");
    EXPECT_TRUE(log[1].startsWith(" => succeeded after ")) << log[1].toStdString();
    EXPECT_TRUE(log[1].endsWith("ms"));
    // Each argument becomes one mask, which keeps the number of arguments readable but not their
    // values.
    EXPECT_EQ(log[2], "Running INSERT INTO t VALUES (?, ?, ?) with [***, ***, ***]");
    // The search covers the whole log, so a value leaking into an outcome line would be found as
    // well.
    for (const char* value : {"secret-key", "1234", "Alice"})
        EXPECT_FALSE(log.join('\n').contains(value)) << value;
}

TEST_F(DatabaseConnectionTest, AFailingStatementIsLoggedAndItsErrorReachesTheCaller) {
    try {
        await(db().select("SELECT * FROM missing_table"));
        FAIL() << "no error";
    } catch (const SqliteException& error) {
        // 1 is SQLITE_ERROR, SQLite's general code for a statement it cannot prepare, such as one
        // naming an unknown table.
        EXPECT_EQ(error.primaryCode(), 1);
        EXPECT_TRUE(error.message().contains("no such table: missing_table"));
        ASSERT_EQ(log.size(), 2);
        EXPECT_EQ(log[1], QStringLiteral(" => failed after %1ms (%2)")
                              .arg(log[1].section(' ', 4, 4).chopped(2))
                              .arg(error.message()));
    }
}

TEST_F(DatabaseConnectionTest, LogsBatchesAndTransactions) {
    await(db().execute("CREATE TABLE t (v INTEGER)"));
    log.clear();
    BatchedStatements batch;
    // The same SQL is added twice on purpose. The logged batch lists that text once, and both
    // argument sets refer to it by index 0, while the delete has index 1.
    batch.add("INSERT INTO t VALUES (?)", {1});
    batch.add("INSERT INTO t VALUES (?)", {2});
    batch.add("DELETE FROM t WHERE v = ?", {1});
    await(db().batch(batch));
    EXPECT_EQ(
        log[0],
        "Running batch with BatchedStatements([INSERT INTO t VALUES (?), DELETE FROM t WHERE v "
        "= ?], [ArgumentsForBatchedStatement(0, [***]), ArgumentsForBatchedStatement(0, "
        "[***]), ArgumentsForBatchedStatement(1, [***])])");
    // The inserts store 1 and 2, then the delete removes 1, leaving one row. Had the delete run
    // first, two would remain.
    EXPECT_EQ(count("t"), 1);

    log.clear();
    await(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.insert("INSERT INTO t VALUES (?)", 3);
    }));
    // The five lines are "begin", which has no outcome line, then the insert and the commit with
    // two lines each.
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[0], "begin");
    EXPECT_EQ(log[1], "Running INSERT INTO t VALUES (?) with [***]");
    EXPECT_EQ(log[3], "Running commit");
    EXPECT_TRUE(log[4].startsWith(" => succeeded after "));

    log.clear();
    EXPECT_THROW(await(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
                     co_await tx.insert("INSERT INTO t VALUES (?)", 4);
                     throw AppException("stop");
                 })),
                 AppException);
    // The last two lines are the rollback and its outcome. They are read from the end, so the
    // lines before them do not matter.
    EXPECT_EQ(log.at(log.size() - 2), "Running rollback");
    // The two rows are the 2 left by the batch and the 3 that was committed; the 4 was rolled
    // back.
    EXPECT_EQ(count("t"), 2);
}

TEST_F(DatabaseConnectionTest, AStatementOfAnotherCoroutineWaitsForTheOpenTransaction) {
    await(db().execute("CREATE TABLE t (v INTEGER)"));
    // Declared outside the body so that the task can be started inside the transaction and awaited
    // after it. Awaiting it in the body would hang: the statement waits for the transaction to
    // end, and the body would be waiting for the statement.
    std::optional<QCoro::Task<SqlRows>> outside;
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.insert("INSERT INTO t VALUES (1)");
        outside.emplace(db().select("SELECT count(*) AS n FROM t"));
        // These further statements give the outside select a chance to slip in before the commit,
        // which it must not take.
        co_await tx.insert("INSERT INTO t VALUES (2)");
        co_await tx.select("SELECT 1");
    }));
    // It saw both rows: it ran after the commit, not inside the transaction.
    EXPECT_EQ(await(std::move(*outside)).value(0).value("n").toLongLong(), 2);
    EXPECT_LT(log.indexOf("Running commit"),
              log.indexOf("Running SELECT count(*) AS n FROM t with []"));
}

TEST_F(DatabaseConnectionTest, TransactionsOfTwoCoroutinesRunOneAfterTheOther) {
    await(db().execute("CREATE TABLE t (v INTEGER)"));
    auto writer = [&](int value) {
        // The value is captured by copy because the body may run after writer() has returned, when
        // its parameter is gone.
        return db().transaction([this, value](Transaction& tx) -> QCoro::Task<qint64> {
            co_await tx.insert("INSERT INTO t VALUES (?)", value);
            const SqlRows rows = co_await tx.select("SELECT count(*) AS n FROM t");
            co_await tx.insert("INSERT INTO t VALUES (?)", value);
            co_return rows.value(0).value("n").toLongLong();
        });
    };
    auto first = writer(1);
    auto second = writer(2);
    // The first transaction counts only its own first row. The second finds both rows of the first
    // plus its own, which makes 3; any interleaving that let it count earlier would give a smaller
    // number.
    EXPECT_EQ(await(std::move(first)), 1);
    EXPECT_EQ(await(std::move(second)), 3);
}

// Where a transaction's body takes each answer at once (it waits for it while the statement
// runs), a long chain of awaited statements nests no frame per statement and still gives the
// event loop its turns; a statement outside a transaction always goes back to the event loop,
// as the screens that send one expect.
TEST_F(DatabaseConnectionTest, AnswersTakenAtOnceNestNothingAndLeaveTheEventLoopItsTurns) {
    // The setting belongs to the class and not to this test's connection, so the guard puts the
    // old value back for later tests, even if an assertion leaves the test early.
    const auto previous = BackgroundConnection::setAnswerWait(std::chrono::milliseconds(50));
    const auto restore = qScopeGuard([previous] { BackgroundConnection::setAnswerWait(previous); });
    await(db().execute("CREATE TABLE t (v INTEGER)"));
    constexpr int kRows = 10000;
    int done = 0;
    int timerAt = -1;
    // A zero timer fires once the event loop gets a turn and notes how many rounds were done by
    // then. A value still at -1 means it did not fire.
    QTimer::singleShot(0, [&] { timerAt = done; });
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        // Ten thousand rounds of two awaited statements: if each one nested a frame, the chain
        // would be 20000 deep and could exhaust the stack.
        for (int i = 0; i < kRows; ++i) {
            const SqlRows rows = co_await tx.select("SELECT ? AS v", i);
            co_await tx.insert("INSERT INTO t VALUES (?)", rows.value(0).value("v").toInt());
            ++done;
        }
    }));
    EXPECT_EQ(done, kRows);
    EXPECT_EQ(count("t"), kRows);
    // The timer ran while the transaction went on, not after it.
    EXPECT_GE(timerAt, 0);
    EXPECT_LT(timerAt, kRows);

    QCoro::Task<SqlRows> outside = db().select("SELECT 1");
    // This has to be checked before await() runs the event loop, since the task may be finished
    // afterwards.
    EXPECT_FALSE(outside.isReady());
    EXPECT_EQ(await(std::move(outside)).size(), 1);
}

TEST_F(DatabaseConnectionTest, AnInnerTransactionRollsBackToItsSavepointOnly) {
    await(db().execute("CREATE TABLE t (v INTEGER)"));
    await(db().transaction([](Transaction& outer) -> QCoro::Task<void> {
        co_await outer.insert("INSERT INTO t VALUES (1)");
        bool failed = false;
        try {
            // The inner failure is caught within the outer body. Left uncaught, it would end the
            // outer body too and roll back everything.
            co_await outer.transaction([](Transaction& inner) -> QCoro::Task<void> {
                co_await inner.insert("INSERT INTO t VALUES (2)");
                throw AppException("inner failure");
            });
        } catch (const AppException& error) {
            failed = error.message() == "inner failure";
        }
        EXPECT_TRUE(failed);
        // A body holding its own copies, as services write them, inside a co_await.
        const QString sql = QStringLiteral("INSERT INTO t VALUES (?)").repeated(1);
        const qint64 kept = co_await outer.transaction(
            [sql, value = qint64(3)](Transaction& inner) -> QCoro::Task<qint64> {
                co_return co_await inner.insert(sql, value);
            });
        EXPECT_GT(kept, 0);
    }));
    const SqlRows rows = await(db().select("SELECT v FROM t ORDER BY v"));
    // Row 1 comes from the outer body and row 3 from the second inner transaction; row 2 went with
    // the savepoint.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("v").toLongLong(), 1);
    EXPECT_EQ(rows[1].value("v").toLongLong(), 3);
}

TEST_F(DatabaseConnectionTest,
       AnnouncesWrittenTablesIncludingTriggerWritesAndNothingAfterRollback) {
    await(db().execute("CREATE TABLE Item (ID INTEGER PRIMARY KEY, Quantity TEXT)"));
    await(db().execute("CREATE TABLE ItemJournal (ID INTEGER PRIMARY KEY, Item_ID INTEGER)"));
    await(db().execute("CREATE TABLE Marker (ID INTEGER PRIMARY KEY)"));
    await(db().execute(
        "CREATE TRIGGER item_journal AFTER INSERT ON Item BEGIN INSERT INTO ItemJournal (Item_ID) "
        "VALUES (NEW.ID);END"));
    QList<TableSet> spy;
    // Connected after the tables and the trigger exist, so the setup statements are not counted.
    // The connection ends with this database object, so the service must not be closed in between.
    QObject::connect(&db(), &Database::tablesChanged, [&](const TableSet& t) { spy.append(t); });
    auto announced = [&](int i) { return spy.at(i); };

    await(db().insert("INSERT INTO Item (Quantity) VALUES ('5')"));
    ASSERT_EQ(spy.size(), 1);
    // The statement names only Item; ItemJournal is written by the trigger.
    EXPECT_EQ(announced(0), TableSet({"Item", "ItemJournal"}));

    // A reading statement announces nothing.
    await(db().select("SELECT * FROM Item"));
    EXPECT_EQ(spy.size(), 1);

    // A committed transaction announces once, after its commit; what a savepoint rolled back
    // is not announced.
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.insert("INSERT INTO Marker DEFAULT VALUES");
        // Marker has been written by now, but the transaction is still open, so the count has not
        // moved.
        EXPECT_EQ(spy.size(), 1);
        try {
            co_await tx.transaction([](Transaction& inner) -> QCoro::Task<void> {
                co_await inner.insert("INSERT INTO Item (Quantity) VALUES ('1')");
                throw AppException("undo");
            });
        } catch (const AppException&) {
        }
    }));
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(announced(1), TableSet({"Marker"}));

    // A rolled-back transaction announces nothing.
    EXPECT_THROW(await(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
                     co_await tx.insert("INSERT INTO Item (Quantity) VALUES ('2')");
                     throw AppException("undo");
                 })),
                 AppException);
    EXPECT_EQ(spy.size(), 2);

    // Emptying a whole table (which SQLite truncates without row events) is announced too.
    await(db().remove("DELETE FROM Marker")).ignored();
    ASSERT_EQ(spy.size(), 3);
    EXPECT_EQ(announced(2), TableSet({"Marker"}));
    // A failing statement announces nothing.
    EXPECT_THROW(await(db().insert("INSERT INTO Marker (ID) VALUES (1), (1)")), SqliteException);
    // The second value repeats the primary key 1, so SQLite undoes the whole statement, including
    // the first row it had already inserted.
    EXPECT_EQ(spy.size(), 3);
}

TEST_F(DatabaseConnectionTest, ReadsEveryStoredKindAndBindsEveryArgumentKind) {
    await(db().execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)"));
    // The values are picked for what could get lost: an integer beyond 32 bits, text with a
    // non-ASCII letter and both kinds of quote, a blob starting with a zero byte (hence the
    // explicit length 2), and an empty optional, which is stored as NULL.
    await(db().insert("INSERT INTO t VALUES (?, ?, ?, ?, ?)", qint64(1) << 40, 2.5,
                      QString::fromUtf8("é\"'"), QByteArray("\0\1", 2), std::optional<QString>()));
    await(db().insert("INSERT INTO t (i) VALUES (?)", true));
    const SqlRows rows = await(db().select("SELECT * FROM t ORDER BY rowid"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("i").toLongLong(), qint64(1) << 40);
    EXPECT_EQ(rows[0].value("r").toDouble(), 2.5);
    EXPECT_EQ(rows[0].value("s").toString(), QString::fromUtf8("é\"'"));
    EXPECT_EQ(rows[0].value("b").toByteArray(), QByteArray("\0\1", 2));
    EXPECT_TRUE(rows[0].value("n").isNull());
    // The bound true comes back as the integer 1.
    EXPECT_EQ(rows[1].value("i").toLongLong(), 1);
    EXPECT_EQ(rows[0].labels(), QStringList({"i", "r", "s", "b", "n"}));
    // A wrong number of arguments is refused.
    EXPECT_THROW(await(db().selectArgs("SELECT ?", {})), AppException);

    // Texts that repeat the row above, or only look like it, read as stored.
    const SqlRows texts =
        await(db().select("SELECT 'ab' AS s UNION ALL SELECT 'ab' UNION ALL SELECT 'ac' UNION ALL "
                          "SELECT 'é' UNION ALL SELECT 'é' UNION ALL SELECT '' UNION ALL SELECT '' "
                          "UNION ALL SELECT NULL UNION ALL SELECT 'ab' UNION ALL SELECT 2"));
    // NULL is written as a marker here, since toString() alone could not tell it from the empty
    // strings just before it.
    QStringList read;
    for (const SqlRow& row : texts)
        read << (row.value("s").isNull() ? QStringLiteral("<null>") : row.value("s").toString());
    EXPECT_EQ(read, QStringList({"ab", "ab", "ac", QString::fromUtf8("é"), QString::fromUtf8("é"),
                                 "", "", "<null>", "ab", "2"}));
    // The last value is an integer although the rows above hold text, so the type has to follow
    // each value and not the column.
    EXPECT_EQ(texts.last().value("s").typeId(), QMetaType::LongLong);
}

// The labels of a cached statement are kept between its runs; a schema change that gives
// `SELECT *` other columns, more of them or others of the same number, shows in the next run,
// whether the statement runs alone or inside a unit of work, and rows already read keep theirs.
TEST_F(DatabaseConnectionTest, AStatementReadAfterItsTableChangedShowsTheNewColumns) {
    // Each read uses this same text, so that a cached statement can be reused across the schema
    // changes.
    const QString all = QStringLiteral("SELECT * FROM t");
    const auto alone = [&] { return await(db().select(all)); };
    const auto inUnitOfWork = [&] {
        return await(db().unitOfWork([&](SqlSession& s) { return s.select(all, {}); }));
    };
    // Each round creates the table and drops it at its end, so the second way of reading starts
    // from the same state as the first.
    for (const auto& read :
         {std::function<SqlRows()>(alone), std::function<SqlRows()>(inUnitOfWork)}) {
        await(db().execute("CREATE TABLE t (a INTEGER)"));
        await(db().insert("INSERT INTO t (a) VALUES (1)"));
        // Kept until the end of the round to show that later schema changes do not alter rows
        // already read.
        const SqlRows before = read();
        EXPECT_EQ(read().value(0).labels(), QStringList({"a"}));

        await(db().execute("ALTER TABLE t ADD COLUMN b TEXT DEFAULT 'x'"));
        const SqlRows added = read();
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(added[0].labels(), QStringList({"a", "b"}));
        EXPECT_EQ(added[0].size(), 2);
        EXPECT_EQ(added[0].value("b").toString(), "x");

        await(db().execute("DROP TABLE t"));
        // The new table has two columns, just like the old one after its ALTER, so comparing the
        // number of columns would not reveal the change.
        await(db().execute("CREATE TABLE t (c INTEGER, d INTEGER)"));
        await(db().insert("INSERT INTO t (c, d) VALUES (3, 4)"));
        const SqlRows renamed = read();
        ASSERT_EQ(renamed.size(), 1);
        EXPECT_EQ(renamed[0].labels(), QStringList({"c", "d"}));
        EXPECT_EQ(renamed[0].value("d").toLongLong(), 4);
        EXPECT_FALSE(renamed[0].contains("a"));

        EXPECT_EQ(before.value(0).labels(), QStringList({"a"}));
        EXPECT_EQ(before.value(0).value("a").toLongLong(), 1);
        await(db().execute("DROP TABLE t"));
    }
}

}  // namespace
