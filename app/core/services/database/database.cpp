#include "core/services/database/database.h"

#include "core/helpers/async/event_loop.h"

namespace kordavel {

QCoro::Task<SqlRows> SqlRunner::selectArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn();
    co_return co_await executor().runSelect(std::move(sql), std::move(args));
}

QCoro::Task<qint64> SqlRunner::insertArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn();
    co_return co_await executor().runInsert(std::move(sql), std::move(args));
}

QCoro::Task<qint64> SqlRunner::updateArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn();
    co_return co_await executor().runUpdate(std::move(sql), std::move(args));
}

QCoro::Task<qint64> SqlRunner::removeArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn();
    co_return co_await executor().runDelete(std::move(sql), std::move(args));
}

QCoro::Task<void> SqlRunner::executeArgs(QString sql, SqlArgs args) {
    if (mustWait()) co_await waitForTurn();
    co_await executor().runCustom(std::move(sql), std::move(args));
}

QCoro::Task<void> SqlRunner::batch(BatchedStatements statements) {
    if (mustWait()) co_await waitForTurn();
    co_await executor().runBatched(std::move(statements));
}

void SqlRunner::markEnded(Transaction& transaction) {
    transaction._executor = nullptr;
}

QString SqlRunner::quote(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

SqlRunner::Statement SqlRunner::insertStatement(const TableInfo& table, const ColumnValues& values,
                                                bool returning) {
    Statement statement;
    statement.sql = QStringLiteral("INSERT INTO ") + quote(table.aliasedName());
    if (values.isEmpty()) {
        statement.sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QString names;
        QString marks;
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

SqlRunner::Statement SqlRunner::upsertStatement(const TableInfo& table,
                                                const ColumnValues& values) {
    Statement statement = insertStatement(table, values);
    QStringList key;
    for (const ColumnInfo* column : table.primaryKey()) key.append(quote(column->name));
    QStringList assignments;
    for (const auto& entry : values) {
        const ColumnInfo* column = table.columnByName(entry.first);
        if (column && column->primaryKey) continue;
        ColumnInfo excluded = *column;
        excluded.tableName = QStringLiteral("excluded");
        assignments.append(quote(entry.first) + QStringLiteral(" = ") + excluded.qualifiedName());
    }
    statement.sql +=
        QStringLiteral(" ON CONFLICT(") + key.join(QStringLiteral(", ")) + QLatin1Char(')');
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
    statement.args.append(whereArgs);
    return statement;
}

// ---- Transaction ----

QCoro::Task<void> Transaction::waitForTurn() {
    co_return;
}

QueryExecutor& Transaction::executor() {
    if (!_executor) throw AppException(QStringLiteral("The transaction has already ended."));
    return *_executor;
}

QCoro::Task<std::unique_ptr<TransactionExecutor>> Transaction::openTransaction() {
    if (!_executor) throw AppException(QStringLiteral("The transaction has already ended."));
    co_return co_await _executor->beginTransaction();
}

// ---- Database ----

class Database::TurnAwaiter {
  public:
    TurnAwaiter(Database& database, bool transaction)
        : _database(database), _transaction(transaction) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        _database._waiters.push_back({handle, _transaction});
    }
    void await_resume() const noexcept {}

  private:
    Database& _database;
    bool _transaction;
};

Database::Database(std::unique_ptr<DatabaseConnection> connection)
    : _connection(std::move(connection)) {
    _connection->setTablesChangedListener(
        [this](const TableSet& tables) { emit tablesChanged(tables); });
}

Database::~Database() {
    _connection->setTablesChangedListener({});
}

QCoro::Task<void> Database::close() {
    co_await _connection->close();
}

bool Database::mustWait() const {
    return _transactionOpen || !_waiters.empty();
}

QCoro::Task<void> Database::waitForTurn() {
    co_await TurnAwaiter(*this, false);
}

QCoro::Task<std::unique_ptr<TransactionExecutor>> Database::openTransaction() {
    if (mustWait())
        co_await TurnAwaiter(*this, true);  // admitted as the owner of the turn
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
        transactionEnded();
        std::rethrow_exception(error);
    }
    co_return executor;
}

void Database::transactionEnded() {
    _transactionOpen = false;
    admitWaiters();
}

// Lets the waiting statements go, in their order, up to and including the next transaction,
// which then owns the turn. They resume from the event loop in the same order, so each sends its
// statement before the next transaction sends its BEGIN.
void Database::admitWaiters() {
    while (!_waiters.empty() && !_transactionOpen) {
        const Waiter waiter = _waiters.front();
        _waiters.pop_front();
        if (waiter.transaction) _transactionOpen = true;
        postToEventLoop([handle = waiter.handle] { handle.resume(); });
    }
}

}  // namespace kordavel
