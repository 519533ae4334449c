#include "core/services/database/connection/lazy_connection.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/db_definition/tables/cash_settings.g.h"
#include "core/services/database/platform/platform_app.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/core/services/database/database_fixture.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace kordavel;
using kordavel::test::await;
using namespace std::chrono_literals;

namespace {

const QString kTrap = QString::fromLatin1(kStatementInsideOwnTransactionMessage);

QCoro::Task<void> pause(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

class DatabaseEngineTest : public kordavel::test::DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        ConsoleLogger::setSink([this](const QString& text) { warnings << text; });
        await(db().execute("CREATE TABLE t (v INTEGER)"));
        log.clear();
    }
    void TearDown() override {
        ConsoleLogger::setSink(nullptr);
        DatabaseFixture::TearDown();
    }
    qint64 count() {
        return await(db().select("SELECT count(*) AS n FROM t")).value(0).value("n").toLongLong();
    }
    QStringList warnings;
};

// Each way a body can await a statement sent on the database instead of on its handle: the
// statement fails at once with the message (the body catches it and goes on), and the
// transaction still commits its own rows.
TEST_F(DatabaseEngineTest, AStatementAwaitedByItsOwnTransactionBodyFailsAtOnce) {
    using Misuse = std::function<QCoro::Task<void>(Database&)>;
    const QList<std::pair<const char*, Misuse>> cases = {
        {"select", [](Database& d) -> QCoro::Task<void> { co_await d.select("SELECT 1"); }},
        {"insert",
         [](Database& d) -> QCoro::Task<void> { co_await d.insert("INSERT INTO t VALUES (9)"); }},
        {"transaction",
         [](Database& d) -> QCoro::Task<void> {
             co_await d.transaction([](Transaction&) -> QCoro::Task<void> { co_return; });
         }},
        {"unit of work",
         [](Database& d) -> QCoro::Task<void> { co_await d.unitOfWork([](SqlSession&) {}); }},
    };
    for (const auto& [name, use] : cases) {
        const Misuse& misuse = use;  // a lambda below takes it, and no binding
        for (const bool afterAnAnswer : {false, true}) {
            SCOPED_TRACE(std::string(name) + (afterAnAnswer ? " after an answer" : " at once"));
            QString caught;
            auto body = [&](Transaction& tx) -> QCoro::Task<void> {
                if (afterAnAnswer) co_await tx.insert("INSERT INTO t VALUES (1)");
                try {
                    co_await misuse(db());
                } catch (const AppException& error) {
                    caught = error.message();
                }
                co_await tx.insert("INSERT INTO t VALUES (2)");
            };
            const qint64 before = count();
            await(db().transaction(body));
            EXPECT_EQ(caught, kTrap);
            EXPECT_EQ(count(), before + (afterAnAnswer ? 2 : 1));
        }
    }
    // Inside a savepoint, and after one ended, the body is still known.
    QStringList caught;
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.transaction([&](Transaction& inner) -> QCoro::Task<void> {
            co_await inner.insert("INSERT INTO t VALUES (3)");
            try {
                co_await db().select("SELECT 1");
            } catch (const AppException& error) {
                caught << error.message();
            }
        });
        try {
            co_await db().select("SELECT 1");
        } catch (const AppException& error) {
            caught << error.message();
        }
    }));
    EXPECT_EQ(caught, QStringList({kTrap, kTrap}));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// Not awaited by the body, a statement on the database is another caller's: it waits for the
// commit and then runs (the body goes on with its own statements meanwhile).
TEST_F(DatabaseEngineTest, AStatementTheBodyStartsWithoutAwaitingRunsAfterTheCommit) {
    std::optional<QCoro::Task<SqlRows>> later;
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        later.emplace(db().select("SELECT count(*) AS n FROM t"));
        co_await tx.insert("INSERT INTO t VALUES (1)");
        co_await tx.insert("INSERT INTO t VALUES (2)");
    }));
    EXPECT_EQ(await(std::move(*later)).value(0).value("n").toLongLong(), 2);
}

// What an operation leaves for after its commit runs once the outermost transaction has
// committed, in order, and never for what rolled back: the savepoint that failed drops its own.
TEST_F(DatabaseEngineTest, ActionsAfterTheCommitRunOnlyForWhatWasCommitted) {
    QStringList ran;
    db().afterCommit([&] { ran << "direct"; });
    EXPECT_EQ(ran, QStringList({"direct"}));
    ran.clear();

    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.insert("INSERT INTO t VALUES (1)");
        tx.afterCommit([&] { ran << "outer"; });
        co_await tx.transaction([&](Transaction& kept) -> QCoro::Task<void> {
            co_await kept.insert("INSERT INTO t VALUES (2)");
            kept.afterCommit([&] { ran << "kept savepoint"; });
        });
        try {
            co_await tx.transaction([&](Transaction& failed) -> QCoro::Task<void> {
                failed.afterCommit([&] { ran << "failed savepoint"; });
                co_await failed.insert("INSERT INTO missing VALUES (3)");
            });
        } catch (const std::exception&) {
        }
        tx.afterCommit([] { throw std::runtime_error("boom"); });
        tx.afterCommit([&] { ran << "after a failing action"; });
        EXPECT_TRUE(ran.isEmpty());
    }));
    EXPECT_EQ(ran, QStringList({"outer", "kept savepoint", "after a failing action"}));
    EXPECT_TRUE(warnings.join('\n').contains("An action after a commit failed: boom"));

    ran.clear();
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     tx.afterCommit([&] { ran << "rolled back"; });
                     co_await tx.insert("INSERT INTO missing VALUES (1)");
                 })),
                 std::exception);
    EXPECT_TRUE(ran.isEmpty());
}

// What a write leaves to undo outside the file runs only when the write is rolled back, newest
// first: a savepoint that fails runs its own at once, a committed savepoint's wait for the
// transaction around it, and a committed transaction drops them.
TEST_F(DatabaseEngineTest, RollbackActionsRunOnlyForWhatWasRolledBack) {
    QStringList ran;
    db().onRollback([&] { ran << "direct"; });
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        tx.onRollback([&] { ran << "committed"; });
        try {
            co_await tx.transaction([&](Transaction& failed) -> QCoro::Task<void> {
                failed.onRollback([&] { ran << "failed savepoint"; });
                co_await failed.insert("INSERT INTO missing VALUES (3)");
            });
        } catch (const std::exception&) {
        }
        EXPECT_EQ(ran, QStringList({"failed savepoint"}));
    }));
    EXPECT_EQ(ran, QStringList({"failed savepoint"}));

    ran.clear();
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     tx.onRollback([&] { ran << "first"; });
                     co_await tx.transaction([&](Transaction& kept) -> QCoro::Task<void> {
                         kept.onRollback([&] { ran << "kept savepoint"; });
                         co_await kept.insert("INSERT INTO t VALUES (1)");
                     });
                     tx.onRollback([] { throw std::runtime_error("boom"); });
                     tx.onRollback([&] { ran << "last"; });
                     co_await tx.insert("INSERT INTO missing VALUES (1)");
                 })),
                 std::exception);
    EXPECT_EQ(ran, QStringList({"last", "kept savepoint", "first"}));
    EXPECT_TRUE(warnings.join('\n').contains("An action after a rollback failed: boom"));
}

TEST_F(DatabaseEngineTest, AStatementWaitingLongBehindATransactionIsLoggedWithItsSql) {
    db().setWaitWarningAfter(20ms);
    std::optional<QCoro::Task<qint64>> quick;
    auto slow = db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.insert("INSERT INTO t VALUES (1)");
        co_await pause(60ms);  // the body holds the transaction
        co_await tx.insert("INSERT INTO t VALUES (2)");
    });
    auto outside = db().select("SELECT v FROM t WHERE v > ?", 0);
    await(std::move(slow));
    EXPECT_EQ(await(std::move(outside)).size(), 2);
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains("A statement has waited ")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains("behind an open transaction: SELECT v FROM t WHERE v > ?"));

    // A short wait is not warned of.
    warnings.clear();
    db().setWaitWarningAfter(5000ms);
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        quick.emplace(db().insert("INSERT INTO t VALUES (3)"));
        co_await tx.insert("INSERT INTO t VALUES (4)");
    }));
    await(std::move(*quick));
    EXPECT_TRUE(warnings.isEmpty());
}

QCoro::Task<void> upsertSetting(AppDatabase& db, QString key, QString value, QString uuid) {
    CashSettingsCompanion row{.uuid = uuid, .settingKey = key, .value = value};
    const QString conflict = QStringLiteral("setting_key");
    co_await db.insertOnConflictUpdate(db.cashSettings(), std::move(row), conflict);
}

TEST_F(DatabaseEngineTest, InsertsOrUpdatesOnANamedUniqueColumn) {
    await(upsertSetting(db(), "currency", "DZD", "u1"));
    await(upsertSetting(db(), "rounding", "0.05", "u2"));
    log.clear();
    await(upsertSetting(db(), "currency", "EUR", "u3"));
    EXPECT_EQ(log[0],
              "Running INSERT INTO \"cash_settings\" (\"uuid\", \"setting_key\", \"value\") VALUES "
              "(?, ?, ?) ON CONFLICT(\"setting_key\") DO UPDATE SET \"uuid\" = "
              "\"excluded\".\"uuid\", \"value\" = \"excluded\".\"value\" with [***, ***, ***]");
    const SqlRows rows =
        await(db().select("SELECT ID, uuid, setting_key, value FROM cash_settings ORDER BY ID"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("setting_key").toString(), "currency");
    EXPECT_EQ(rows[0].value("value").toString(), "EUR");  // the same row, updated
    EXPECT_EQ(rows[0].value("uuid").toString(), "u3");
    EXPECT_EQ(rows[1].value("value").toString(), "0.05");

    // Keyed on uuid, the other unique column is set from the incoming row.
    await(db().insertOnConflictUpdate(
        db().cashSettings(),
        CashSettingsCompanion{
            .uuid = QString("u2"), .settingKey = QString("round"), .value = QString("0.10")},
        "uuid"));
    const SqlRows after =
        await(db().select("SELECT setting_key, value FROM cash_settings "
                          "WHERE uuid = 'u2'"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].value("setting_key").toString(), "round");
    EXPECT_EQ(after[0].value("value").toString(), "0.10");

    EXPECT_THROW(await(db().insertOnConflictUpdate(
                     db().cashSettings(),
                     CashSettingsCompanion{.settingKey = QString("x"), .value = QString("y")},
                     "no_such_column")),
                 AppException);
}

struct Item {
    QString name;
    qint64 quantity;
};

QCoro::Task<qint64> storeItems(Database& db, QList<Item> items) {
    // By reference: a closure with copies inside a co_await expression trips g++ 12.
    co_return co_await db.unitOfWork([&items](SqlSession& s) {
        SqlStatement insert = s.prepare("INSERT INTO t2 (name, qty) VALUES (?, ?)");
        for (const Item& item : items) insert.bind(item.name, item.quantity).step();
        return s.execute("UPDATE t2 SET qty = qty + 1 WHERE qty > ?", 1);
    });
}

TEST_F(DatabaseEngineTest, AUnitOfWorkRunsInOneTransactionAndAnswersOnce) {
    await(db().execute("CREATE TABLE t2 (id INTEGER PRIMARY KEY, name TEXT UNIQUE, qty INTEGER)"));
    QList<TableSet> announced;
    QObject::connect(&db(), &Database::tablesChanged,
                     [&](const TableSet& t) { announced.append(t); });
    log.clear();

    QList<Item> items;
    for (int i = 0; i < 1000; ++i) items.append({QStringLiteral("item %1").arg(i), i % 3});
    EXPECT_EQ(await(storeItems(db(), items)), 333);  // the update's changes come back
    EXPECT_EQ(log, QStringList({"Running unit of work", log.value(1)}));
    EXPECT_TRUE(log.value(1).startsWith(" => succeeded after "));
    EXPECT_EQ(announced, QList<TableSet>({TableSet({"t2"})}));

    // A failure half-way rolls everything back and reaches the caller unchanged; nothing is
    // announced. The statements stay prepared for the next unit of work.
    try {
        await(storeItems(db(), {{"new one", 5}, {"item 1", 1}}));
        FAIL() << "no error";
    } catch (const SqliteException& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.sql(), "INSERT INTO t2 (name, qty) VALUES (?, ?)");
    }
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(await(db().select("SELECT id FROM t2")).size(), 1000);
    EXPECT_EQ(await(db().select("SELECT id FROM t2 WHERE name = 'new one'")).size(), 0);

    // Reads, every bound kind, and an exception of the work itself.
    const auto read = await(db().unitOfWork([](SqlSession& s) {
        s.execute("INSERT INTO t2 (name, qty) VALUES (?, ?)", std::optional<QString>(), 2.5);
        SqlStatement st = s.prepare("SELECT name, qty FROM t2 WHERE name IS ? OR qty = ?");
        st.bind(nullptr, qint64(3));
        QStringList seen;
        while (st.step()) seen << (st.isNull(0) ? QString("null") : st.text(0));
        return std::make_pair(seen.size(), s.select("SELECT count(*) AS n FROM t2"));
    }));
    EXPECT_EQ(read.second.value(0).value("n").toLongLong(), 1001);
    EXPECT_EQ(read.first, 334);
    EXPECT_THROW(await(db().unitOfWork([](SqlSession& s) -> int {
                     s.execute("DELETE FROM t2");
                     throw AppException("stop");
                 })),
                 AppException);
    EXPECT_EQ(await(db().select("SELECT count(*) AS n FROM t2")).value(0).value("n").toInt(), 1001);
    EXPECT_THROW(await(db().unitOfWork([](SqlSession& s) { s.prepare("SELECT 1; SELECT 2"); })),
                 AppException);
}

TEST_F(DatabaseEngineTest, AUnitOfWorkWaitsForAnotherTransactionAndNestsInOne) {
    std::optional<QCoro::Task<qint64>> work;
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.insert("INSERT INTO t VALUES (1)");
        work.emplace(
            db().unitOfWork([](SqlSession& s) { return s.select("SELECT v FROM t").size(); }));
        co_await tx.insert("INSERT INTO t VALUES (2)");
    }));
    EXPECT_EQ(await(std::move(*work)), 2);  // it ran after the commit

    // On a transaction it is a savepoint: its failure leaves the transaction going.
    QList<TableSet> announced;
    QObject::connect(&db(), &Database::tablesChanged,
                     [&](const TableSet& t) { announced.append(t); });
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.unitOfWork([](SqlSession& s) { s.execute("INSERT INTO t VALUES (3)"); });
        try {
            co_await tx.unitOfWork([](SqlSession& s) {
                s.execute("INSERT INTO t VALUES (4)");
                throw AppException("undo");
            });
        } catch (const AppException&) {
        }
        // The body is still known after a unit of work answered it.
        bool refused = false;
        try {
            co_await db().select("SELECT 1");
        } catch (const AppException& error) {
            refused = error.message() == kTrap;
        }
        EXPECT_TRUE(refused);
    }));
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(announced, QList<TableSet>({TableSet({"t"})}));
}

QCoro::Task<void> twoTransactionsInARow(Database& db) {
    co_await db.transaction([](Transaction& tx) -> QCoro::Task<void> {
        (void)co_await tx.insert("INSERT INTO t VALUES (1)");
    });
    // At once: the statement let through by the end of the first has not resumed yet.
    co_await db.transaction([](Transaction& tx) -> QCoro::Task<void> {
        (void)co_await tx.insert("INSERT INTO t VALUES (3)");
    });
}

// A statement that waited behind a transaction goes before a transaction asked for after that
// one ended, even while its own resumption is still queued: it never runs inside the newcomer.
TEST_F(DatabaseEngineTest, AStatementLetThroughGoesBeforeATransactionThatCameAfter) {
    QCoro::Task<void> transactions = twoTransactionsInARow(db());
    QCoro::Task<qint64> waiting = db().unitOfWork([](SqlSession& s) {
        s.execute("INSERT INTO t VALUES (2)");
        return s.select("SELECT v FROM t").size();
    });
    EXPECT_EQ(await(std::move(waiting)), 2);
    await(std::move(transactions));
    EXPECT_EQ(count(), 3);
}

// Inside a flat transaction the nested transactions and units of work join it instead of each
// opening a savepoint; an explicit savepoint still rolls back alone.
TEST_F(DatabaseEngineTest, TheNestedPartsOfAFlatTransactionJoinIt) {
    log.clear();
    await(db().flatTransaction([&](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.insert("INSERT INTO t VALUES (1)");
        co_await tx.transaction([&](Transaction& inner) -> QCoro::Task<void> {
            co_await inner.insert("INSERT INTO t VALUES (2)");
            co_await inner.transaction([&](Transaction& deeper) -> QCoro::Task<void> {
                co_await deeper.insert("INSERT INTO t VALUES (3)");
            });
        });
        co_await tx.unitOfWork([](SqlSession& s) { s.execute("INSERT INTO t VALUES (4)"); });
        try {
            co_await tx.savepoint([&](Transaction& alone) -> QCoro::Task<void> {
                co_await alone.insert("INSERT INTO t VALUES (5)");
                throw AppException("undone alone");
            });
        } catch (const AppException&) {
        }
    }));
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(log.count("begin"), 2);  // the transaction and the explicit savepoint

    // A part that failed is never committed, even when the body caught its failure and went on:
    // the whole rolls back and the part's failure reaches the caller.
    for (const bool unitOfWork : {false, true}) {
        SCOPED_TRACE(unitOfWork ? "unit of work" : "nested transaction");
        try {
            await(db().flatTransaction([&](Transaction& tx) -> QCoro::Task<void> {
                co_await tx.insert("INSERT INTO t VALUES (6)");
                try {
                    if (unitOfWork)
                        co_await tx.unitOfWork([](SqlSession& s) {
                            s.execute("INSERT INTO t VALUES (7)");
                            throw AppException("failed part");
                        });
                    else
                        co_await tx.transaction([&](Transaction& inner) -> QCoro::Task<void> {
                            co_await inner.insert("INSERT INTO t VALUES (7)");
                            throw AppException("failed part");
                        });
                } catch (const AppException&) {
                }
                co_await tx.insert("INSERT INTO t VALUES (8)");
            }));
            ADD_FAILURE() << "committed";
        } catch (const AppException& error) {
            EXPECT_EQ(error.message(), "failed part");
        }
        EXPECT_EQ(count(), 4);
    }

    // On an ordinary transaction it is a savepoint whose own parts join it.
    log.clear();
    await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
        try {
            co_await tx.flatTransaction([&](Transaction& part) -> QCoro::Task<void> {
                co_await part.transaction([&](Transaction& inner) -> QCoro::Task<void> {
                    co_await inner.insert("INSERT INTO t VALUES (9)");
                });
                throw AppException("undone alone");
            });
        } catch (const AppException&) {
        }
        co_await tx.insert("INSERT INTO t VALUES (10)");
    }));
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(log.count("begin"), 2);
}

TEST_F(DatabaseEngineTest, TheLogCutsLongArgumentListsAndBatchesAndCanBeTurnedOff) {
    SqlArgs many;
    QString marks;
    for (int i = 0; i < 60; ++i) {
        many.append(i);
        marks += i ? ", ?" : "?";
    }
    await(db().selectArgs("SELECT " + marks, many));
    QString expected = "Running SELECT " + marks + " with [";
    for (int i = 0; i < 50; ++i) expected += i ? ", ***" : "***";
    EXPECT_EQ(log[0], expected + ", ... (10 more)]");

    log.clear();
    BatchedStatements batch;
    for (int i = 0; i < 25; ++i) batch.add(QStringLiteral("INSERT INTO t VALUES (%1)").arg(i));
    for (int i = 0; i < 5; ++i) batch.add("INSERT INTO t VALUES (?)", {i});
    await(db().batch(batch));
    EXPECT_TRUE(log[0].contains("INSERT INTO t VALUES (19), ... (6 more)], ["))
        << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith("ArgumentsForBatchedStatement(19, []), ... (10 more)])"));

    // Off, nothing is written; the statements still run and fail as before.
    log.clear();
    const bool was = StatementLog::setEnabled(false);
    EXPECT_TRUE(was);
    await(db().insert("INSERT INTO t VALUES (1)"));
    EXPECT_THROW(await(db().select("SELECT * FROM missing")), SqliteException);
    await(db().transaction([](Transaction& tx) -> QCoro::Task<void> {
        co_await tx.insert("INSERT INTO t VALUES (2)");
    }));
    StatementLog::setEnabled(true);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    EXPECT_EQ(count(), 32);
}

// Another connection holds the file locked while the database opens it for the first time and
// runs its first statements: they wait for the lock instead of failing, and the opening is done
// once.
TEST(DatabaseEngineLock, AFileLockedForAMomentAtTheFirstOpeningIsWaitedFor) {
    kordavel::test::TempAppSupport support;
    const QString path = QDir(support.path()).filePath("locked.sqlite");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TABLE t (v INTEGER); BEGIN EXCLUSIVE; INSERT INTO t "
                           "VALUES (1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(100ms);
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });

    auto connection = std::make_unique<LazyConnection>([path] { return path; });
    LazyConnection* lazy = connection.get();
    int openings = 0;
    lazy->setOpeningHook([&](QueryExecutor& raw) -> QCoro::Task<void> {
        ++openings;
        co_await raw.runSelect("SELECT count(*) FROM t", {});
    });
    Database database(std::move(connection));
    QElapsedTimer watch;
    watch.start();
    const SqlRows rows = await(database.select("SELECT count(*) AS n FROM t"));
    const qint64 waited = watch.elapsed();
    release.join();
    EXPECT_EQ(rows.value(0).value("n").toLongLong(), 1);
    EXPECT_GE(waited, 50);
    EXPECT_EQ(openings, 1);
    await(database.insert("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(await(database.select("SELECT v FROM t")).size(), 2);
    await(database.close());
    sqlite3_close(other);
}

// A busy or locked file during the opening is tried again by the next statement; any other
// failure of the opening stays remembered.
TEST(DatabaseEngineLock, ABusyOpeningIsTriedAgainByTheNextStatement) {
    kordavel::test::TempAppSupport support;
    const QString path = QDir(support.path()).filePath("busy.sqlite");
    const QList<std::pair<int, bool>> cases = {
        {SQLITE_BUSY, true}, {SQLITE_LOCKED, true}, {SQLITE_CANTOPEN, true}, {SQLITE_ERROR, false}};
    for (const auto& [code, retried] : cases) {
        SCOPED_TRACE(code);
        auto connection = std::make_unique<LazyConnection>([path] { return path; });
        int openings = 0;
        connection->setOpeningHook([&, code = code](QueryExecutor&) -> QCoro::Task<void> {
            if (++openings == 1) throw SqliteException(code, "refused for the test");
            co_return;
        });
        Database database(std::move(connection));
        EXPECT_THROW(await(database.select("SELECT 1")), SqliteException);
        if (retried) {
            EXPECT_EQ(await(database.select("SELECT 1")).size(), 1);
            EXPECT_EQ(openings, 2);
        } else {
            EXPECT_THROW(await(database.select("SELECT 1")), SqliteException);
            EXPECT_EQ(openings, 1);
        }
        await(database.close());
    }
}

}  // namespace
