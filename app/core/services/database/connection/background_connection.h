#pragma once

#include "core/services/database/connection/query_executor.h"

#include <chrono>
#include <memory>

namespace kordavel {

// The connection to one SQLite file on a thread of its own. That thread alone holds the sqlite3
// handle and runs the statements one at a time, in the order received; every answer comes back
// on the application's (user-interface) thread: from the event loop, or, for a statement of an
// open transaction, at once when it comes while the caller still waits for it. No logging here:
// see LogInterceptor.
class BackgroundConnection : public DatabaseConnection {
  public:
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    // Whether the connection may write (and create the file), or only read it.
    enum class Access { ReadWrite, ReadOnly };

    explicit BackgroundConnection(QString path, Access access = Access::ReadWrite);
    ~BackgroundConnection() override;
    BackgroundConnection(const BackgroundConnection&) = delete;
    BackgroundConnection& operator=(const BackgroundConnection&) = delete;

    // How long a statement waits for a file that another program holds locked, for the
    // connections opened from now on (5 s; tests shorten it).
    static void setBusyTimeout(std::chrono::milliseconds timeout);
    // How long a caller waits, asleep, for the answer to a statement of its transaction before
    // it goes back to its event loop (1 ms; tests set it). Gives the one before.
    static std::chrono::microseconds setAnswerWait(std::chrono::microseconds wait);

    const QString& path() const { return _path; }
    // Opens (or creates) the file with SQLite's default settings. Fails with SqliteException.
    QCoro::Task<void> open();

    QCoro::Task<SqlRows> runSelect(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runInsert(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runUpdate(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runDelete(QString sql, SqlArgs args) override;
    QCoro::Task<void> runCustom(QString sql, SqlArgs args) override;
    QCoro::Task<void> runBatched(BatchedStatements batch) override;
    QCoro::Task<std::unique_ptr<TransactionExecutor>> beginTransaction() override;
    QCoro::Task<void> runUnitOfWork(UnitOfWork work) override;

    // The hook is not used here: the lazy connection above runs it.
    void setOpeningHook(OpeningHook) override {}
    void setTablesChangedListener(TablesChangedListener listener) override;
    void setDamageListener(DamageListener listener) override;
    QCoro::Task<void> close() override;

    struct Worker;
    // How an answer comes back: from the event loop, or at once when it comes while the caller
    // waits for it (the statements of an open transaction).
    enum class Handover { ThroughEventLoop, AtOnce };
    struct Listeners {
        TablesChangedListener tablesChanged;
        DamageListener damaged;
    };

  private:
    friend class BackgroundTransaction;
    enum class Control { Begin, Commit, Rollback };
    QCoro::Task<void> runControl(Control control, int depth);
    // How a unit of work stands to the transaction around it.
    enum class Enclosing { None, Savepoint, Joined };
    QCoro::Task<void> runUnitOfWorkIn(UnitOfWork work, Enclosing enclosing);
    QCoro::Task<SqlRows> selectWith(QString sql, SqlArgs args, Handover handover);
    QCoro::Task<qint64> insertWith(QString sql, SqlArgs args, Handover handover);
    QCoro::Task<qint64> updateWith(QString sql, SqlArgs args, Handover handover);
    QCoro::Task<void> customWith(QString sql, SqlArgs args, Handover handover);
    QCoro::Task<void> batchedWith(BatchedStatements batch, Handover handover);

    QString _path;
    Access _access;
    std::unique_ptr<Worker> _worker;
    // Shared with the answers in flight, which may outlive the connection.
    std::shared_ptr<Listeners> _listener;
};

}  // namespace kordavel
