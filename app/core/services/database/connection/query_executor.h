#pragma once

#include "core/services/database/connection/sql_types.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kordavel {

class TransactionExecutor;
class SqlSession;

// Work run on the connection's own thread, with the connection's session.
using UnitOfWork = std::function<void(SqlSession& session)>;

// One layer of the road from the database object to SQLite: runs statements and answers them
// asynchronously on the thread that issued them.
class QueryExecutor {
  public:
    virtual ~QueryExecutor() = default;

    virtual QCoro::Task<SqlRows> runSelect(QString sql, SqlArgs args) = 0;
    // The new row's id.
    virtual QCoro::Task<qint64> runInsert(QString sql, SqlArgs args) = 0;
    // The number of rows changed.
    virtual QCoro::Task<qint64> runUpdate(QString sql, SqlArgs args) = 0;
    virtual QCoro::Task<qint64> runDelete(QString sql, SqlArgs args) = 0;
    virtual QCoro::Task<void> runCustom(QString sql, SqlArgs args) = 0;
    virtual QCoro::Task<void> runBatched(BatchedStatements batch) = 0;
    // A transaction on this executor; inside a transaction, a savepoint.
    virtual QCoro::Task<std::unique_ptr<TransactionExecutor>> beginTransaction() = 0;
    // Runs `work` on the connection's thread inside one transaction (inside a transaction: one
    // savepoint), rolled back when it throws, and answers once. Executors that only forward
    // statements refuse it.
    virtual QCoro::Task<void> runUnitOfWork(UnitOfWork work);
};

class TransactionExecutor : public QueryExecutor {
  public:
    virtual QCoro::Task<void> commitTransaction() = 0;
    virtual QCoro::Task<void> rollbackTransaction() = 0;
    // Runs `work` on the connection's thread as a part of this transaction, without a savepoint
    // of its own: a failure leaves what it wrote for the transaction's rollback. Executors that
    // cannot tell the difference run it as `runUnitOfWork` does.
    virtual QCoro::Task<void> runJoinedUnitOfWork(UnitOfWork work) {
        return runUnitOfWork(std::move(work));
    }
};

// The opening sequence of a new connection (schema creation, upgrade, repair). It runs on the
// raw connection, below the statement log, before the first statement is answered.
using OpeningHook = std::function<QCoro::Task<void>(QueryExecutor& raw)>;
// Told, on the issuing thread, which tables a statement outside a transaction or a commit wrote.
using TablesChangedListener = std::function<void(const TableSet& tables)>;
// Told, on the issuing thread, of a statement that SQLite answered with a damaged file
// (SQLITE_CORRUPT, SQLITE_NOTADB), with SQLite's message, before the statement's caller hears of
// it.
using DamageListener = std::function<void(const QString& message)>;

// The top of a connection chain: an executor that can also be set up and closed.
class DatabaseConnection : public QueryExecutor {
  public:
    virtual void setOpeningHook(OpeningHook hook) = 0;
    virtual void setTablesChangedListener(TablesChangedListener listener) = 0;
    virtual void setDamageListener(DamageListener listener) = 0;
    // Waits for the statements already sent, then closes the file. Later statements fail.
    virtual QCoro::Task<void> close() = 0;
};

}  // namespace kordavel
