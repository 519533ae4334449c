#pragma once

#include "core/helpers/async/wait_list.h"
#include "core/services/database/connection/query_executor.h"

#include <functional>

namespace kordavel {

class BackgroundConnection;

// A connection that opens its file when the first statement arrives: it resolves the path,
// starts the background connection and runs the opening hook, once, while later statements
// wait for the same opening.
class LazyConnection : public DatabaseConnection {
  public:
    using PathResolver = std::function<QString()>;
    explicit LazyConnection(PathResolver resolvePath);
    ~LazyConnection() override;

    QCoro::Task<SqlRows> runSelect(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runInsert(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runUpdate(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runDelete(QString sql, SqlArgs args) override;
    QCoro::Task<void> runCustom(QString sql, SqlArgs args) override;
    QCoro::Task<void> runBatched(BatchedStatements batch) override;
    QCoro::Task<std::unique_ptr<TransactionExecutor>> beginTransaction() override;
    QCoro::Task<void> runUnitOfWork(UnitOfWork work) override;

    void setOpeningHook(OpeningHook hook) override { _hook = std::move(hook); }
    void setTablesChangedListener(TablesChangedListener listener) override;
    void setDamageListener(DamageListener listener) override;
    QCoro::Task<void> close() override;

    // How many times the file was opened (one opening per connection, unless SQLite itself
    // failed to open it).
    int openings() const { return _openings; }

  private:
    QCoro::Task<BackgroundConnection*> connection();
    QCoro::Task<void> openOnce();

    PathResolver _resolvePath;
    OpeningHook _hook;
    TablesChangedListener _listener;
    DamageListener _damage;
    std::unique_ptr<BackgroundConnection> _connection;
    bool _open = false;
    bool _opening = false;
    bool _closed = false;
    // Remembered: every later statement fails with it. A file that was busy, locked or could not
    // be opened is not remembered.
    std::exception_ptr _failure;
    std::exception_ptr _roundFailure;  // the failure of the opening the waiters waited for
    WaitList _waiting;
    int _openings = 0;
};

}  // namespace kordavel
