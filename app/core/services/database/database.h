#pragma once

#include "core/helpers/async/failure.h"
#include "core/helpers/async/wait_list.h"
#include "core/services/database/connection/query_executor.h"
#include "core/services/database/row_count.h"
#include "core/services/database/tables/table_support.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace kordavel {

class Database;
class Transaction;

// The failure of a statement sent on the database from inside its own transaction's body, which
// would otherwise wait for that transaction forever.
inline constexpr const char* kStatementInsideOwnTransactionMessage =
    "A statement was sent on the database from inside its own transaction body; use the "
    "Transaction handle.";

namespace detail {

// A coroutine that nobody awaits and that frees itself at its end.
struct DetachedCoroutine {
    struct promise_type {
        DetachedCoroutine get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

// What the database knows of the body of its open transaction.
struct BodyState {
    int running = 0;   // raised while the body (or a savepoint's body) runs
    int inFlight = 0;  // statements of the transaction that the body awaits
    bool ended = false;
    Database* database = nullptr;
};
void enterBody(BodyState& state);
// When the body suspends awaiting nothing of its transaction, the statements it sent on the
// database can only be what it awaits: they fail, since they would wait for it forever.
void leaveBody(BodyState& state);

// Awaits a statement of a transaction and resumes the transaction's body as the body's own, so
// that what the body does until its next suspension is known to come from the body.
template <typename T>
class ResumedAsOwner {
  public:
    ResumedAsOwner(QCoro::Task<T>&& task, BodyState* state)
        : _task(std::move(task)), _state(state) {}
    // A statement answered at once, while the body is known to run, never left the body: it
    // goes on without suspending (resuming itself from inside this awaiter would nest a frame a
    // statement).
    bool await_ready() const noexcept { return _task.isReady() && _state->running > 0; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        _awaiting = awaiting;
        _driven = true;
        ++_state->inFlight;
        // Answered at once to a body resumed by something else (a refusal, a latch): resumed as
        // the body's own from the event loop, once whoever awaits this statement awaits it, so
        // that what it does next counts as the body's.
        if (_task.isReady())
            postToEventLoop([this] { drive(this); });
        else
            drive(this);
    }
    T await_resume() {
        if (!_driven) return _task.operator co_await().await_resume();
        if (_error) std::rethrow_exception(_error);
        if constexpr (!std::is_void_v<T>) return std::move(*_result);
    }

  private:
    static DetachedCoroutine drive(ResumedAsOwner* self) {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(self->_task);
            else
                self->_result.emplace(co_await std::move(self->_task));
        } catch (...) {
            self->_error = std::current_exception();
        }
        // `self` lives in the awaiting frame, which may end while it runs.
        BodyState* state = self->_state;
        const std::coroutine_handle<> awaiting = self->_awaiting;
        --state->inFlight;
        enterBody(*state);
        awaiting.resume();
        leaveBody(*state);
    }

    QCoro::Task<T> _task;
    BodyState* _state;
    std::coroutine_handle<> _awaiting;
    bool _driven = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> _result{};
    std::exception_ptr _error;
};

struct BodyScope {
    explicit BodyScope(BodyState* state) : _state(state) { enterBody(*_state); }
    ~BodyScope() { leaveBody(*_state); }
    BodyScope(const BodyScope&) = delete;
    BodyScope& operator=(const BodyScope&) = delete;
    BodyState* _state;
};

}  // namespace detail

// What services run their SQL through: the database itself, or an open transaction (whose
// handle the transaction body receives). Every call is answered on the calling thread.
class SqlRunner {
  public:
    virtual ~SqlRunner() = default;

    // The arguments are bound to the statement's "?" in order: integers, texts, doubles, byte
    // arrays, booleans (1 and 0), date-times (their stored text), std::optional (empty: NULL),
    // or one SqlArgs list holding them all.
    template <typename... Args>
    QCoro::Task<SqlRows> select(QString sql, Args&&... args) {
        return selectArgs(std::move(sql), makeArgs(std::forward<Args>(args)...));
    }
    // The new row's id.
    template <typename... Args>
    QCoro::Task<qint64> insert(QString sql, Args&&... args) {
        return insertArgs(std::move(sql), makeArgs(std::forward<Args>(args)...));
    }
    // The number of rows changed, which the caller reads, checks (`expectOne`) or explicitly
    // lets go (`ignored()`).
    template <typename... Args>
    [[nodiscard]] QCoro::Task<RowCount> update(QString sql, Args&&... args) {
        return updateArgs(std::move(sql), makeArgs(std::forward<Args>(args)...));
    }
    template <typename... Args>
    [[nodiscard]] QCoro::Task<RowCount> remove(QString sql, Args&&... args) {
        return removeArgs(std::move(sql), makeArgs(std::forward<Args>(args)...));
    }
    template <typename... Args>
    QCoro::Task<void> execute(QString sql, Args&&... args) {
        return executeArgs(std::move(sql), makeArgs(std::forward<Args>(args)...));
    }

    QCoro::Task<SqlRows> selectArgs(QString sql, SqlArgs args);
    QCoro::Task<qint64> insertArgs(QString sql, SqlArgs args);
    [[nodiscard]] QCoro::Task<RowCount> updateArgs(QString sql, SqlArgs args);
    [[nodiscard]] QCoro::Task<RowCount> removeArgs(QString sql, SqlArgs args);
    QCoro::Task<void> executeArgs(QString sql, SqlArgs args);
    QCoro::Task<void> batch(BatchedStatements statements);

    // Runs `work(SqlSession&)` (a plain function, not a coroutine) on the connection's own thread
    // inside one transaction (on a transaction: one savepoint), committed when it returns and
    // rolled back when it throws; its result or its failure comes back once. Statements prepared
    // through the session are kept prepared between units of work. It waits for its turn like any
    // statement, and the tables it wrote are announced after its commit. Include
    // "connection/sql_session.h" to write one.
    template <typename Work>
    auto unitOfWork(Work work) -> QCoro::Task<std::invoke_result_t<Work&, SqlSession&>>;

    // Runs `body(Transaction&)` (a coroutine) as one unit: committed when it returns, rolled back
    // when it throws (the failure then reaches the caller). On the database, the transaction
    // waits for its turn, and statements of other coroutines wait until it ends. On a
    // transaction, it is a savepoint: its rollback leaves the outer transaction going; on a flat
    // transaction (below), it joins it.
    template <typename Body>
    auto transaction(Body body) -> std::invoke_result_t<Body&, Transaction&>;
    // A transaction for an operation whose parts are never rolled back alone: inside it, the
    // nested transactions and units of work of the services it calls join it instead of each
    // opening a savepoint (two statements and a journal of every page they touch). A part that
    // fails still fails the whole: the transaction then rolls back at its end, even when a
    // caller caught the part's failure and went on. On a transaction, a savepoint whose own
    // parts join it likewise (or, on a flat transaction, a part that joins it).
    template <typename Body>
    auto flatTransaction(Body body) -> std::invoke_result_t<Body&, Transaction&>;
    // A savepoint even inside a flat transaction: for a caller that rolls the part back alone
    // and goes on. On the database, a transaction.
    template <typename Body>
    auto savepoint(Body body) -> std::invoke_result_t<Body&, Transaction&>;

    // Runs `action` once what this runner wrote is committed: at once on the database, after the
    // outermost commit on a transaction (a savepoint hands its actions to the transaction around
    // it); dropped when the transaction or the savepoint rolls back. Bus events of an operation go
    // here, so that nobody hears of a change that did not happen. A failing action is logged.
    virtual void afterCommit(std::function<void()> action) = 0;
    // Runs `action` when what this runner wrote is rolled back: on a transaction, when it or a
    // savepoint around the write rolls back (a committed savepoint hands the action to the
    // transaction around it); never on the database, whose statements are not undone. Actions
    // run newest first, so state kept outside the file (a document counter in memory) can be put
    // back as it was. A failing action is logged.
    virtual void onRollback(std::function<void()> action) = 0;

    // Typed statements on generated tables.
    template <typename Table>
    QCoro::Task<QList<typename Table::Row>> selectFrom(const Table& table, QString rest = {},
                                                       SqlArgs args = {});
    template <typename Table>
    QCoro::Task<qint64> insertInto(const Table& table, typename Table::Companion companion);
    // Inserts and reads the stored row back.
    template <typename Table>
    QCoro::Task<typename Table::Row> insertReturning(const Table& table,
                                                     typename Table::Companion companion);
    // Inserts, or on a conflict of the primary key (or of the named unique column, such as
    // "uuid") sets the other present columns from "excluded". The new row's id on an insert.
    template <typename Table>
    QCoro::Task<qint64> insertOnConflictUpdate(const Table& table,
                                               typename Table::Companion companion,
                                               QString conflictColumn = {});
    // Several inserts in one round trip.
    template <typename Table>
    QCoro::Task<void> insertAll(const Table& table, QList<typename Table::Companion> companions);
    // Sets the present columns of the rows that `where` selects; 0 without any SQL when no
    // column is present.
    template <typename Table>
    [[nodiscard]] QCoro::Task<RowCount> updateWhere(const Table& table,
                                                    typename Table::Companion companion,
                                                    QString where, SqlArgs whereArgs = {});
    template <typename Table>
    [[nodiscard]] QCoro::Task<RowCount> deleteWhere(const Table& table, QString where,
                                                    SqlArgs whereArgs = {});

    template <typename T>
    static SqlValue toSqlValue(T&& value) {
        using V = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<V, SqlValue>)
            return value;
        else if constexpr (std::is_same_v<V, bool>)
            return SqlValue(qint64(value ? 1 : 0));
        else if constexpr (std::is_same_v<V, QDateTime>)
            return sql::bind(value);
        else if constexpr (requires {
                               value.has_value();
                               *value;
                           })
            return value ? toSqlValue(*value) : SqlValue();
        else if constexpr (std::is_integral_v<V>)
            return SqlValue(qint64(value));
        else if constexpr (std::is_convertible_v<T, QString> && !std::is_same_v<V, QByteArray>)
            return SqlValue(QString(std::forward<T>(value)));
        else
            return SqlValue::fromValue(std::forward<T>(value));
    }
    template <typename... Args>
    static SqlArgs makeArgs(Args&&... args) {
        if constexpr (sizeof...(Args) == 1 &&
                      (std::is_same_v<std::remove_cvref_t<Args>, SqlArgs> && ...)) {
            return (SqlArgs(std::forward<Args>(args)), ...);
        } else {
            SqlArgs list;
            list.reserve(sizeof...(Args));
            (list.append(toSqlValue(std::forward<Args>(args))), ...);
            return list;
        }
    }

  protected:
    enum class Nesting { Default, Flat, Savepoint };
    template <typename Body>
    auto transactionOf(Body body, Nesting nesting) -> std::invoke_result_t<Body&, Transaction&>;
    // The flat transaction that a nested transaction or unit of work joins; none on the
    // database and on a transaction that is not flat.
    virtual Transaction* joinedTransaction() { return nullptr; }
    virtual bool isFlat() const { return false; }

    // Whether a statement must wait before it may be sent (a transaction of another coroutine).
    virtual bool mustWait() const = 0;
    // `what` names the waiting statement in the warning of a long wait.
    virtual QCoro::Task<void> waitForTurn(const QString& what) = 0;
    virtual QueryExecutor& executor() = 0;
    virtual QCoro::Task<std::unique_ptr<TransactionExecutor>> openTransaction() = 0;
    virtual void transactionEnded() = 0;
    // The state of the open transaction's body; answers of a transaction's statements resume
    // the body through it, answers of the database's own do not (`answerState` null).
    virtual detail::BodyState* bodyState() = 0;
    virtual detail::BodyState* answerState() = 0;

    template <typename T>
    QCoro::Task<T> answered(QCoro::Task<T> task);
    QCoro::Task<void> runUnitOfWork(UnitOfWork work);

    static void markEnded(Transaction& transaction);
    // What a committed transaction or savepoint leaves to do: handed to the transaction around
    // it, or run.
    virtual void committed(std::vector<std::function<void()>> actions) {
        runCommitted(std::move(actions));
    }
    static void runCommitted(std::vector<std::function<void()>> actions);
    // The rollback actions of a committed transaction or savepoint: kept by the transaction
    // around it, dropped once the outermost commit has made the writes final.
    virtual void keepRollbackActions(std::vector<std::function<void()>> actions) { (void)actions; }
    static void runRolledBack(std::vector<std::function<void()>> actions);

  public:
    // Statement builders, shared by the typed statements.
    struct Statement {
        QString sql;
        SqlArgs args;
    };
    static Statement insertStatement(const TableInfo& table, const ColumnValues& values,
                                     bool returning = false);
    // The insert of `values` added to `batch`; a row with the columns of the one before
    // (`lastColumns`, kept by the caller) runs the same statement without building its text.
    static void addInsert(BatchedStatements& batch, const TableInfo& table,
                          const ColumnValues& values, QStringList& lastColumns);
    // The companion's columns, refused (InvalidDataException) as the table's check finds them;
    // its text form is built only for a refusal.
    template <typename Table>
    static ColumnValues checkedColumns(const Table& table, const typename Table::Companion& row,
                                       bool isInserting) {
        ColumnValues values = row.toColumns();
        const VerificationResult failures = table.verify(values, isInserting);
        if (!failures.isEmpty()) requireValid(failures, row.toString());
        return values;
    }
    static Statement upsertStatement(const TableInfo& table, const ColumnValues& values,
                                     const QString& conflictColumn = {});
    static Statement updateStatement(const TableInfo& table, const ColumnValues& values,
                                     const QString& where, const SqlArgs& whereArgs);
    static QString quote(const QString& name);
};

// An open transaction or savepoint. Its statements run inside it, at once.
class Transaction : public SqlRunner {
  public:
    Transaction(TransactionExecutor& executor, detail::BodyState* body, bool flat = false)
        : _executor(&executor), _body(body), _flat(flat) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool isActive() const { return _executor != nullptr; }
    void afterCommit(std::function<void()> action) override {
        _afterCommit.push_back(std::move(action));
    }
    void onRollback(std::function<void()> action) override {
        _onRollback.push_back(std::move(action));
    }

  protected:
    bool mustWait() const override { return false; }
    QCoro::Task<void> waitForTurn(const QString& what) override;
    QueryExecutor& executor() override;
    QCoro::Task<std::unique_ptr<TransactionExecutor>> openTransaction() override;
    void transactionEnded() override {}
    void committed(std::vector<std::function<void()>> actions) override {
        for (auto& action : actions) _afterCommit.push_back(std::move(action));
    }
    void keepRollbackActions(std::vector<std::function<void()>> actions) override {
        for (auto& action : actions) _onRollback.push_back(std::move(action));
    }
    detail::BodyState* bodyState() override { return _body; }
    detail::BodyState* answerState() override { return _body; }
    Transaction* joinedTransaction() override { return _flat ? this : nullptr; }
    bool isFlat() const override { return _flat; }

  private:
    friend class SqlRunner;
    // A part that joined this transaction failed: it must not commit.
    void fail(std::exception_ptr failure) {
        if (!_failedPart) _failedPart = std::move(failure);
    }

    TransactionExecutor* _executor;
    detail::BodyState* _body;
    bool _flat;
    std::exception_ptr _failedPart;
    std::vector<std::function<void()>> _afterCommit;
    std::vector<std::function<void()>> _onRollback;
};

// The database object: the connection chain below it, one transaction at a time, and the
// table-change notifications.
class Database : public QObject, public SqlRunner {
    Q_OBJECT
  public:
    explicit Database(std::unique_ptr<DatabaseConnection> connection);
    ~Database() override;

    // Waits for the statements already sent, then closes the file. The object refuses every
    // later statement.
    QCoro::Task<void> close();

    DatabaseConnection& connection() { return *_connection; }

    // Runs `work` on the connection below this object once no transaction is open, every other
    // statement and transaction waiting meanwhile as for a transaction: the file's own upkeep
    // (a repair). The work sends its statements on the executor it is given, never on this
    // object, which would wait for it.
    QCoro::Task<void> exclusively(std::function<QCoro::Task<void>(QueryExecutor&)> work);

    // A statement that has waited this long behind a transaction is logged as a warning with its
    // SQL (it may be waiting for a transaction that waits for it).
    void setWaitWarningAfter(std::chrono::milliseconds after) { _waitWarningAfter = after; }

    void afterCommit(std::function<void()> action) override { runCommitted({std::move(action)}); }
    void onRollback(std::function<void()> action) override { (void)action; }

  signals:
    // The tables written by one statement outside a transaction, or by one committed
    // transaction (triggers included). A rolled-back transaction announces nothing.
    void tablesChanged(const kordavel::TableSet& tables);

  protected:
    bool mustWait() const override;
    QCoro::Task<void> waitForTurn(const QString& what) override;
    QueryExecutor& executor() override { return *_connection; }
    QCoro::Task<std::unique_ptr<TransactionExecutor>> openTransaction() override;
    void transactionEnded() override;
    detail::BodyState* bodyState() override { return &_body; }
    detail::BodyState* answerState() override { return nullptr; }

  private:
    // A statement or a transaction waiting for its turn.
    struct Turn {
        bool transaction = false;
        QString what;
        QElapsedTimer since;
        bool warned = false;
        bool fromBody = false;  // sent while the open transaction's body ran
    };
    friend void detail::leaveBody(detail::BodyState& state);
    TaggedWaitList<Turn>::Awaiter waitInLine(bool transaction, const QString& what);
    void admitWaiters();
    void refuseWaitersOfBody();
    void warnLongWaits();

    std::unique_ptr<DatabaseConnection> _connection;
    bool _transactionOpen = false;
    // Statements let through at the end of a transaction whose resumption is still queued on the
    // event loop: until they have sent their statement, a newcomer waits in line behind them.
    int _admitted = 0;
    detail::BodyState _body;
    TaggedWaitList<Turn> _waiters;
    std::chrono::milliseconds _waitWarningAfter{5000};
    QTimer _waitTimer;
};

// ---- templates ----

template <typename Body>
auto SqlRunner::transaction(Body body) -> std::invoke_result_t<Body&, Transaction&> {
    return transactionOf(std::move(body), Nesting::Default);
}

template <typename Body>
auto SqlRunner::flatTransaction(Body body) -> std::invoke_result_t<Body&, Transaction&> {
    return transactionOf(std::move(body), Nesting::Flat);
}

template <typename Body>
auto SqlRunner::savepoint(Body body) -> std::invoke_result_t<Body&, Transaction&> {
    return transactionOf(std::move(body), Nesting::Savepoint);
}

template <typename Body>
auto SqlRunner::transactionOf(Body body, Nesting nesting)
    -> std::invoke_result_t<Body&, Transaction&> {
    using Result = typename std::invoke_result_t<Body&, Transaction&>::value_type;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    if (Transaction* joined = nesting == Nesting::Savepoint ? nullptr : joinedTransaction()) {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<Result>)
                co_await body(*joined);
            else
                result.emplace(co_await body(*joined));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            joined->fail(failure);
            std::rethrow_exception(failure);
        }
        if constexpr (std::is_void_v<Result>)
            co_return;
        else
            co_return std::move(*result);
    }
    std::unique_ptr<TransactionExecutor> executor = co_await openTransaction();
    detail::BodyState* const state = bodyState();
    Transaction handle(*executor, state, nesting == Nesting::Flat || isFlat());
    std::exception_ptr error;
    try {
        // The body runs at once, up to its first suspension: that part is its own too.
        std::optional<std::invoke_result_t<Body&, Transaction&>> started;
        {
            detail::BodyScope scope(state);
            started.emplace(body(handle));
            // A body that has already ended (every answer taken at once) never suspended: what it
            // left waiting on the database runs after the commit, it is not refused.
            if (started->isReady() && !answerState()) state->ended = true;
        }
        if constexpr (std::is_void_v<Result>)
            co_await std::move(*started);
        else
            result.emplace(co_await std::move(*started));
    } catch (...) {
        error = std::current_exception();
    }
    if (!error && handle._failedPart) error = handle._failedPart;
    markEnded(handle);
    if (!answerState()) state->ended = true;  // the outermost body is done
    if (!error) {
        try {
            co_await answered(executor->commitTransaction());
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error) {
        try {
            co_await answered(executor->rollbackTransaction());
        } catch (...) {
            // The first failure is the one the caller needs; this one goes to the log.
            logFailure(QStringLiteral("Rolling back after a failure"), std::current_exception());
        }
    }
    transactionEnded();
    if (error) {
        runRolledBack(std::move(handle._onRollback));
        std::rethrow_exception(error);
    }
    keepRollbackActions(std::move(handle._onRollback));
    committed(std::move(handle._afterCommit));
    if constexpr (!std::is_void_v<Result>) co_return std::move(*result);
}

namespace detail {
template <typename T>
QCoro::Task<T> resumedAsOwner(QCoro::Task<T> task, BodyState* state) {
    co_return co_await ResumedAsOwner<T>(std::move(task), state);
}
}  // namespace detail

// Not a coroutine: the database's own statements pay no extra frame.
template <typename T>
QCoro::Task<T> SqlRunner::answered(QCoro::Task<T> task) {
    if (detail::BodyState* state = answerState())
        return detail::resumedAsOwner(std::move(task), state);
    return task;
}

template <typename Work>
auto SqlRunner::unitOfWork(Work work) -> QCoro::Task<std::invoke_result_t<Work&, SqlSession&>> {
    using Result = std::invoke_result_t<Work&, SqlSession&>;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    UnitOfWork run = [&work, &result](SqlSession& session) {
        if constexpr (std::is_void_v<Result>)
            work(session);
        else
            result.emplace(work(session));
    };
    co_await runUnitOfWork(std::move(run));
    if constexpr (!std::is_void_v<Result>) co_return std::move(*result);
}

template <typename Table>
QCoro::Task<QList<typename Table::Row>> SqlRunner::selectFrom(const Table& table, QString rest,
                                                              SqlArgs args) {
    QString sql = QStringLiteral("SELECT * FROM ") + quote(table.aliasedName());
    if (!rest.isEmpty()) sql += QLatin1Char(' ') + rest;
    const SqlRows rows = co_await select(std::move(sql), std::move(args));
    QList<typename Table::Row> result;
    result.reserve(rows.size());
    for (const SqlRow& row : rows) result.append(table.map(row));
    co_return result;
}

template <typename Table>
QCoro::Task<qint64> SqlRunner::insertInto(const Table& table, typename Table::Companion companion) {
    const ColumnValues values = checkedColumns(table, companion, true);
    Statement statement = insertStatement(table, values);
    co_return co_await insert(std::move(statement.sql), std::move(statement.args));
}

template <typename Table>
QCoro::Task<typename Table::Row> SqlRunner::insertReturning(const Table& table,
                                                            typename Table::Companion companion) {
    const ColumnValues values = checkedColumns(table, companion, true);
    Statement statement = insertStatement(table, values, true);
    const SqlRows rows = co_await select(std::move(statement.sql), std::move(statement.args));
    co_return table.map(rows.value(0));
}

template <typename Table>
QCoro::Task<qint64> SqlRunner::insertOnConflictUpdate(const Table& table,
                                                      typename Table::Companion companion,
                                                      QString conflictColumn) {
    const ColumnValues values = checkedColumns(table, companion, true);
    Statement statement = upsertStatement(table, values, conflictColumn);
    co_return co_await insert(std::move(statement.sql), std::move(statement.args));
}

template <typename Table>
QCoro::Task<void> SqlRunner::insertAll(const Table& table,
                                       QList<typename Table::Companion> companions) {
    BatchedStatements statements;
    QStringList lastColumns;
    for (const auto& companion : companions)
        addInsert(statements, table, checkedColumns(table, companion, true), lastColumns);
    co_await batch(std::move(statements));
}

template <typename Table>
QCoro::Task<RowCount> SqlRunner::updateWhere(const Table& table,
                                             typename Table::Companion companion, QString where,
                                             SqlArgs whereArgs) {
    const ColumnValues values = checkedColumns(table, companion, false);
    if (values.isEmpty()) co_return RowCount(0);
    Statement statement = updateStatement(table, values, where, whereArgs);
    co_return co_await update(std::move(statement.sql), std::move(statement.args));
}

template <typename Table>
QCoro::Task<RowCount> SqlRunner::deleteWhere(const Table& table, QString where, SqlArgs whereArgs) {
    QString sql = QStringLiteral("DELETE FROM ") + quote(table.aliasedName());
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    co_return co_await remove(std::move(sql), std::move(whereArgs));
}

}  // namespace kordavel
