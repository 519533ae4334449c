/*
 * Sends statements to the connection in an order that keeps outsiders out of an open transaction,
 * and builds the SQL for inserts, upserts and updates. A call on SqlRunner asks mustWait(), waits
 * for its turn if needed and then uses executor(). Database keeps one queue for plain statements,
 * transactions and file upkeep; _transactionOpen marks the turn as owned and _admitted counts
 * statements let through but not yet sent. Whoever takes the turn has to give it back through
 * transactionEnded(), which lets the queue move on.
 */
#include "core/services/database/database.h"

#include "core/helpers/async/event_loop.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

QCoro::Task<SqlRows> SqlRunner::selectArgs(QString sql, SqlArgs args) {
    // The wait comes before executor() is asked, so a transaction that ended in the meantime is
    // noticed when the statement is about to be sent. The text is still needed after the wait, so
    // waitForTurn() must not consume it.
    if (mustWait()) co_await waitForTurn(sql);
    co_return co_await answered(executor().runSelect(std::move(sql), std::move(args)));
}

QCoro::Task<qint64> SqlRunner::insertArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn(sql);
    co_return co_await answered(executor().runInsert(std::move(sql), std::move(args)));
}

QCoro::Task<RowCount> SqlRunner::updateArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn(sql);
    co_return RowCount(co_await answered(executor().runUpdate(std::move(sql), std::move(args))));
}

QCoro::Task<RowCount> SqlRunner::removeArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn(sql);
    co_return RowCount(co_await answered(executor().runDelete(std::move(sql), std::move(args))));
}

QCoro::Task<void> SqlRunner::executeArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn(sql);
    co_await answered(executor().runCustom(std::move(sql), std::move(args)));
}

QCoro::Task<void> SqlRunner::batch(BatchedStatements statements) {
    // The first statement stands for the whole batch in the warning about long waits; an empty
    // batch has none, hence the fallback text.
    if (mustWait())
        co_await waitForTurn(statements.statements.value(0, QStringLiteral("an empty batch")));
    co_await answered(executor().runBatched(std::move(statements)));
}

QCoro::Task<void> SqlRunner::runUnitOfWork(UnitOfWork work) {
    if (mustWait()) co_await waitForTurn(QStringLiteral("a unit of work"));
    // Joined work runs inside a transaction that is already open, so it goes to that transaction's
    // executor and not to executor().
    if (Transaction* joined = joinedTransaction()) {
        if (!joined->_executor)
            throw AppException(QStringLiteral("The transaction has already ended."));
        std::exception_ptr failure;
        try {
            co_await answered(joined->_executor->runJoinedUnitOfWork(std::move(work)));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Joined work has no savepoint of its own, so what it wrote before failing is still
            // part of the transaction. The transaction therefore hears of the failure too, even if
            // the caller catches the exception rethrown below.
            joined->fail(failure);
            std::rethrow_exception(failure);
        }
        co_return;
    }
    co_await answered(executor().runUnitOfWork(std::move(work)));
}

void SqlRunner::markEnded(Transaction& transaction) {
    // From here on executor() and openTransaction() throw instead of reaching a transaction that
    // is over.
    transaction._executor = nullptr;
}

void SqlRunner::runCommitted(std::vector<std::function<void()>> actions) {
    for (const std::function<void()>& action : actions) {
        // The commit already stands, so a failing action is logged and the ones after it still
        // run.
        try {
            action();
        } catch (const std::exception& e) {
            Logger::error(QStringLiteral("An action after a commit failed: %1")
                              .arg(QString::fromUtf8(e.what())));
        } catch (...) {
            Logger::error(QStringLiteral("An action after a commit failed"));
        }
    }
}

void SqlRunner::runRolledBack(std::vector<std::function<void()>> actions) {
    // Last registered, first run, as undoing requires: actions added as A, B, C run as C, B, A. A
    // failure is logged and does not stop the earlier ones.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception& e) {
            Logger::error(QStringLiteral("An action after a rollback failed: %1")
                              .arg(QString::fromUtf8(e.what())));
        } catch (...) {
            Logger::error(QStringLiteral("An action after a rollback failed"));
        }
    }
}

QString SqlRunner::quote(const QString& name) {
    QString escaped = name;
    // A quote inside a name is doubled, as SQL asks: a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

SqlRunner::Statement SqlRunner::insertStatement(const TableInfo& table, const ColumnValues& values,
                                                bool returning) {
    Statement statement;
    statement.sql = QStringLiteral("INSERT INTO ") + quote(table.aliasedName());
    if (values.isEmpty()) {
        // SQLite accepts no empty column list, so a row without values needs this form.
        statement.sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QString names;
        QString marks;
        // Names, marks and arguments grow in the same pass, so the n-th "?" belongs to the n-th
        // argument. Columns A and B give ("A", "B") VALUES (?, ?).
        for (const auto& [name, value] : values) {
            if (!names.isEmpty()) {
                names += QStringLiteral(", ");
                marks += QStringLiteral(", ");
            }
            names += quote(name);
            marks += QLatin1Char('?');
            statement.args.append(value);
        }
        statement.sql +=
            QStringLiteral(" (") + names + QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
    }
    if (returning) statement.sql += QStringLiteral(" RETURNING *");
    return statement;
}

void SqlRunner::addInsert(BatchedStatements& batch, const TableInfo& table,
                          const ColumnValues& values, QStringList& lastColumns) {
    SqlArgs args;
    args.reserve(values.size());
    // Compares the columns with those of the previous insert, to reuse its statement without
    // building the SQL again. Rows with the columns (A, B), (A, B) and (A) get the statement
    // indexes 0, 0 and 1 in a fresh batch. The table is not compared, so lastColumns has to
    // describe the batch's last entry, for this same table.
    bool same = !batch.arguments.isEmpty() && lastColumns.size() == values.size();
    for (qsizetype i = 0; i < values.size(); ++i) {
        args.append(values[i].second);
        // With different sizes `same` is already false, and the short circuit keeps lastColumns
        // from being read past its end.
        same = same && lastColumns[i] == values[i].first;
    }
    if (same) {
        batch.arguments.append({batch.arguments.last().statementIndex, std::move(args)});
        return;
    }
    lastColumns.clear();
    for (const auto& entry : values) lastColumns.append(entry.first);
    batch.add(insertStatement(table, values).sql, std::move(args));
}

SqlRunner::Statement SqlRunner::upsertStatement(const TableInfo& table, const ColumnValues& values,
                                                const QString& conflictColumn) {
    Statement statement = insertStatement(table, values);
    QStringList key;
    // Without a conflict column, the table's primary key decides whether the row exists.
    if (conflictColumn.isEmpty()) {
        for (const ColumnInfo* column : table.primaryKey()) key.append(quote(column->name));
    } else {
        if (!table.columnByName(conflictColumn))
            throw AppException(QStringLiteral("The table %1 has no column %2.")
                                   .arg(table.actualTableName(), conflictColumn));
        key.append(quote(conflictColumn));
    }
    QStringList assignments;
    for (const auto& entry : values) {
        // The key of the row that stays is never rewritten: neither its primary key nor the
        // column that found it.
        const ColumnInfo* column = table.columnByName(entry.first);
        if (!column || column->primaryKey || column->name == conflictColumn) continue;
        // In an upsert, SQLite calls the row that could not be inserted "excluded". A copy of the
        // column under that table name yields the reference to the new value and leaves the
        // table's own description untouched.
        ColumnInfo excluded = *column;
        excluded.tableName = QStringLiteral("excluded");
        assignments.append(quote(entry.first) + QStringLiteral(" = ") + excluded.qualifiedName());
    }
    statement.sql +=
        QStringLiteral(" ON CONFLICT(") + key.join(QStringLiteral(", ")) + QLatin1Char(')');
    // When only key columns were given there is nothing to assign, and DO UPDATE SET needs at
    // least one assignment; the existing row then stays as it is.
    statement.sql += assignments.isEmpty() ? QStringLiteral(" DO NOTHING")
                                           : QStringLiteral(" DO UPDATE SET ") +
                                                 assignments.join(QStringLiteral(", "));
    return statement;
}

SqlRunner::Statement SqlRunner::updateStatement(const TableInfo& table, const ColumnValues& values,
                                                const QString& where, const SqlArgs& whereArgs) {
    Statement statement;
    statement.sql =
        QStringLiteral("UPDATE ") + quote(table.aliasedName()) + QStringLiteral(" SET ");
    bool first = true;
    for (const auto& [name, value] : values) {
        if (!first) statement.sql += QStringLiteral(", ");
        first = false;
        statement.sql += quote(name) + QStringLiteral(" = ?");
        statement.args.append(value);
    }
    if (!where.isEmpty()) statement.sql += QStringLiteral(" WHERE ") + where;
    // Marks are bound in the order of the text, so the WHERE arguments follow the SET values:
    // setting NAME to x where ID = 7 binds [x, 7]. An empty `where` updates every row of the
    // table.
    statement.args.append(whereArgs);
    return statement;
}

// ---- Transaction ----

QCoro::Task<void> Transaction::waitForTurn(const QString&) {
    // Statements of a transaction do not queue: the transaction they belong to already holds the
    // turn.
    co_return;
}

QueryExecutor& Transaction::executor() {
    if (!_executor) throw AppException(QStringLiteral("The transaction has already ended."));
    return *_executor;
}

QCoro::Task<std::unique_ptr<TransactionExecutor>> Transaction::openTransaction() {
    if (!_executor) throw AppException(QStringLiteral("The transaction has already ended."));
    // Asks the transaction's own executor and not the database, so the nested transaction does not
    // wait for the turn its parent holds.
    co_return co_await answered(_executor->beginTransaction());
}

// ---- Database ----

namespace detail {

void enterBody(BodyState& state) {
    ++state.running;
}

void leaveBody(BodyState& state) {
    // When the last running part of a body suspends with nothing in flight, a statement it sent to
    // the database instead of its transaction would wait for a turn that the body itself holds.
    // Neither could go on, so such waiters are refused.
    if (--state.running == 0 && state.inFlight == 0 && !state.ended && state.database)
        state.database->refuseWaitersOfBody();
}

}  // namespace detail

Database::Database(std::unique_ptr<DatabaseConnection> connection)
    : _connection(std::move(connection)) {
    _connection->setTablesChangedListener(
        [this](const TableSet& tables) { emit tablesChanged(tables); });
    _body.database = this;
    // Fires once per start; warnLongWaits() sets it again for the next wait that is due.
    _waitTimer.setSingleShot(true);
    connect(&_waitTimer, &QTimer::timeout, this, &Database::warnLongWaits);
}

Database::~Database() {
    // The listener captures `this` and the connection is still alive here, so it is detached
    // before the object it would signal through goes away.
    _connection->setTablesChangedListener({});
}

QCoro::Task<void> Database::close() {
    co_await _connection->close();
}

bool Database::mustWait() const {
    // An open transaction is not the only reason to wait: a new statement must not overtake those
    // still in line, nor those admitted that have not resumed and sent theirs yet.
    return _transactionOpen || !_waiters.isEmpty() || _admitted > 0;
}

TaggedWaitList<Database::Turn>::Awaiter Database::waitInLine(bool transaction,
                                                             const QString& what) {
    Turn turn;
    turn.transaction = transaction;
    turn.what = what;
    // Remembers whether a transaction body was running when the statement was issued, which is
    // what refuseWaitersOfBody() later goes by.
    turn.fromBody = _body.running > 0;
    turn.since.start();
    // A running timer is left alone, because it was set for an earlier wait that falls due first.
    if (!_waitTimer.isActive()) _waitTimer.start(_waitWarningAfter);
    return _waiters.wait(std::move(turn));
}

QCoro::Task<void> Database::waitForTurn(const QString& what) {
    co_await waitInLine(false, what);
    // Let through: the caller sends its statement as soon as this returns, before any waiter
    // resumed from here.
    if (_admitted > 0) --_admitted;
    // Statements issued while admitted ones had yet to resume joined the line with no transaction
    // open, so no transactionEnded() would come for them. With two admitted and a third queued
    // behind them, the second one takes the count to 0 and lets the third go.
    if (_admitted == 0 && !_transactionOpen) admitWaiters();
}

QCoro::Task<std::unique_ptr<TransactionExecutor>> Database::openTransaction() {
    static const QString what = QStringLiteral("a transaction");
    // The turn is taken before the connection is asked, so statements issued while the transaction
    // is being opened already queue. After a wait, admitWaiters() has set _transactionOpen for
    // this caller.
    if (mustWait())
        co_await waitInLine(true, what);  // admitted as the owner of the turn
    else
        _transactionOpen = true;
    std::unique_ptr<TransactionExecutor> executor;
    std::exception_ptr error;
    try {
        executor = co_await _connection->beginTransaction();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // No transaction came of it, so the turn is given back here; otherwise the statements in
        // line would wait forever. On success the turn stays taken until transactionEnded() is
        // called.
        transactionEnded();
        std::rethrow_exception(error);
    }
    co_return executor;
}

QCoro::Task<void> Database::exclusively(std::function<QCoro::Task<void>(QueryExecutor&)> work) {
    static const QString what = QStringLiteral("the upkeep of the database file");
    if (mustWait())
        co_await waitInLine(true, what);  // admitted as the owner of the turn
    else
        _transactionOpen = true;
    std::exception_ptr error;
    try {
        // The work has to use the executor it is given: a statement sent through the database
        // would wait for the turn that this work holds. No transaction is begun for it here.
        co_await work(*_connection);
    } catch (...) {
        error = std::current_exception();
    }
    // Reached after success and failure alike, so the line moves on before the caller hears of an
    // error.
    transactionEnded();
    if (error) std::rethrow_exception(error);
}

void Database::transactionEnded() {
    // Cleared before admitWaiters(), which lets nobody through while it is set.
    _transactionOpen = false;
    _body.ended = false;
    // A statement left over from the finished body can now get its turn, and would be refused
    // wrongly if the next body suspended while it still carried the mark.
    _waiters.forEachTag([](Turn& turn) { turn.fromBody = false; });  // not the next body's
    admitWaiters();
}

// Lets the waiting statements go, in their order, up to and including the next transaction,
// which then owns the turn. They resume from the event loop in the same order, so each sends its
// statement before the next transaction sends its BEGIN.
void Database::admitWaiters() {
    // With S1, S2, T, S3 in line, where T is a transaction, S1 and S2 raise _admitted by 2, T
    // takes the turn and S3 stays until T ends.
    while (!_waiters.isEmpty() && !_transactionOpen) {
        // The tag is read and the turn recorded before the waiter is resumed, so mustWait()
        // already holds for statements issued in between.
        if (_waiters.firstTag().transaction)
            _transactionOpen = true;
        else
            ++_admitted;
        _waiters.resumeFirst();
    }
    if (_waiters.isEmpty()) _waitTimer.stop();
}

void Database::refuseWaitersOfBody() {
    // Called at every suspension of a body: nothing is built unless a statement waits in it.
    bool anyFromBody = false;
    _waiters.forEachTag([&](const Turn& turn) { anyFromBody = anyFromBody || turn.fromBody; });
    if (!anyFromBody) return;
    // Only the body's own statements fail; the others keep their places in line.
    _waiters.resumeWhere([](const Turn& turn) { return turn.fromBody; },
                         std::make_exception_ptr(AppException(
                             QString::fromLatin1(kStatementInsideOwnTransactionMessage))));
    if (_waiters.isEmpty()) _waitTimer.stop();
}

void Database::warnLongWaits() {
    const qint64 limit = _waitWarningAfter.count();
    qint64 next = -1;  // the soonest wait still to be warned of
    _waiters.forEachTag([&](Turn& turn) {
        // One warning per wait, however long it goes on.
        if (turn.warned) return;
        const qint64 waited = turn.since.elapsed();
        if (waited >= limit) {
            turn.warned = true;
            Logger::warning(QStringLiteral("A statement has waited %1 ms behind an open "
                                           "transaction: %2")
                                .arg(waited)
                                .arg(turn.what));
        } else if (next < 0 || limit - waited < next) {
            // With a limit of 1000 ms and waits of 1200 and 300 ms, the first is warned of now and
            // the timer is set for the remaining 700 ms of the second.
            next = limit - waited;
        }
    });
    // Still -1 when every waiter has been warned of or none is left; the timer then rests until
    // waitInLine() starts it again.
    if (next >= 0) _waitTimer.start(std::chrono::milliseconds(next));
}

}  // namespace kordavel
