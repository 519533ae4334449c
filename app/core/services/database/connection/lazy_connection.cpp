/*
 * Puts off opening the database file until a statement needs it. The statement calls go through
 * connection(), which runs openOnce() unless the file is open, and then hand their work to the
 * background connection. Callers that arrive during an opening park in _waiting and share its
 * outcome. A lasting failure is kept in _failure and thrown again at later calls, while a file
 * that SQLite could not open, or that was unavailable for the moment, is tried again by the next
 * call.
 */
#include "core/services/database/connection/lazy_connection.h"

#include "core/errors/app_exception.h"
#include "core/services/database/connection/background_connection.h"
#include "core/services/database/connection/sqlite_exception.h"

#include <sqlite3.h>

namespace kordavel {

namespace {

// A file that another connection holds, or that cannot be opened for the moment: the next
// statement tries again.
bool isTransient(const std::exception_ptr& error) {
    return isFileUnavailable(error);
}

}  // namespace

LazyConnection::LazyConnection(PathResolver resolvePath) : _resolvePath(std::move(resolvePath)) {}

// Defined here because the header only declares BackgroundConnection, and the unique_ptr needs the
// complete type to delete it.
LazyConnection::~LazyConnection() = default;

void LazyConnection::setTablesChangedListener(TablesChangedListener listener) {
    _listener = std::move(listener);
    // Before the first statement there is no connection yet; openOnce() passes the stored listener
    // on when it makes one.
    if (_connection) _connection->setTablesChangedListener(_listener);
}

void LazyConnection::setDamageListener(DamageListener listener) {
    _damage = std::move(listener);
    if (_connection) _connection->setDamageListener(_damage);
}

QCoro::Task<BackgroundConnection*> LazyConnection::connection() {
    if (!_open) co_await openOnce();
    co_return _connection.get();
}

QCoro::Task<void> LazyConnection::openOnce() {
    while (!_open) {
        if (_closed) throw AppException(QStringLiteral("The database connection is closed."));
        if (_failure) std::rethrow_exception(_failure);
        if (_opening) {
            co_await _waiting.wait();
            // The waiters fail with the opening they waited for instead of trying again one after
            // another. If another caller has already begun a new round, _roundFailure is null
            // again and they wait for that one.
            if (_roundFailure && !_open) std::rethrow_exception(_roundFailure);
            continue;
        }
        _opening = true;
        _roundFailure = nullptr;
        std::exception_ptr error;
        // Holds for the path resolver and the hook, whose failures are remembered unless the file
        // was merely unavailable.
        bool remember = true;
        try {
            if (!_connection) {
                _connection = std::make_unique<BackgroundConnection>(_resolvePath());
                _connection->setTablesChangedListener(_listener);
                _connection->setDamageListener(_damage);
            }
            remember = false;  // SQLite failing to open the file is tried again next time
            ++_openings;
            co_await _connection->open();
            remember = true;
            // The hook gets the background connection itself: a statement sent through this object
            // would wait for the very opening that the hook is part of.
            if (_hook) co_await _hook(*_connection);
            _open = true;
        } catch (...) {
            error = std::current_exception();
        }
        _opening = false;
        if (error) {
            if (remember && !isTransient(error)) _failure = error;
            _roundFailure = error;
        }
        // Woken only after the flags and failures are settled, since the waiters read them when
        // they resume.
        _waiting.resumeAll();
        if (error) std::rethrow_exception(error);
    }
}

QCoro::Task<SqlRows> LazyConnection::runSelect(QString sql, SqlArgs args) {
    auto* c = co_await connection();
    co_return co_await c->runSelect(std::move(sql), std::move(args));
}

QCoro::Task<qint64> LazyConnection::runInsert(QString sql, SqlArgs args) {
    auto* c = co_await connection();
    co_return co_await c->runInsert(std::move(sql), std::move(args));
}

QCoro::Task<qint64> LazyConnection::runUpdate(QString sql, SqlArgs args) {
    auto* c = co_await connection();
    co_return co_await c->runUpdate(std::move(sql), std::move(args));
}

QCoro::Task<qint64> LazyConnection::runDelete(QString sql, SqlArgs args) {
    auto* c = co_await connection();
    co_return co_await c->runDelete(std::move(sql), std::move(args));
}

QCoro::Task<void> LazyConnection::runCustom(QString sql, SqlArgs args) {
    auto* c = co_await connection();
    co_await c->runCustom(std::move(sql), std::move(args));
}

QCoro::Task<void> LazyConnection::runBatched(BatchedStatements batch) {
    auto* c = co_await connection();
    co_await c->runBatched(std::move(batch));
}

QCoro::Task<std::unique_ptr<TransactionExecutor>> LazyConnection::beginTransaction() {
    auto* c = co_await connection();
    co_return co_await c->beginTransaction();
}

QCoro::Task<void> LazyConnection::runUnitOfWork(UnitOfWork work) {
    auto* c = co_await connection();
    co_await c->runUnitOfWork(std::move(work));
}

QCoro::Task<void> LazyConnection::close() {
    _closed = true;
    _open = false;
    if (_connection) co_await _connection->close();
}

}  // namespace kordavel
