#pragma once

#include "core/services/database/connection/query_executor.h"

#include <functional>

namespace kordavel {

// Where the statement log goes: standard output unless replaced (tests read the lines).
class StatementLog {
  public:
    using Sink = std::function<void(const QString& line)>;
    // Installs `sink` (an empty one restores standard output) and returns the previous one.
    static Sink setSink(Sink sink);
    // Off: no line is built or written. On by default; returns the previous setting.
    static bool setEnabled(bool enabled);
    static bool isEnabled();
    static void write(const QString& line);
};

// Logs every statement that passes on its way down, masked and timed, and hands every result
// and every failure back unchanged. Long argument lists and batches are cut short in the line.
class LogInterceptor : public DatabaseConnection {
  public:
    explicit LogInterceptor(std::unique_ptr<DatabaseConnection> inner);

    QCoro::Task<SqlRows> runSelect(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runInsert(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runUpdate(QString sql, SqlArgs args) override;
    QCoro::Task<qint64> runDelete(QString sql, SqlArgs args) override;
    QCoro::Task<void> runCustom(QString sql, SqlArgs args) override;
    QCoro::Task<void> runBatched(BatchedStatements batch) override;
    QCoro::Task<std::unique_ptr<TransactionExecutor>> beginTransaction() override;
    // One line for the whole unit of work: "Running unit of work".
    QCoro::Task<void> runUnitOfWork(UnitOfWork work) override;

    void setOpeningHook(OpeningHook hook) override;
    void setTablesChangedListener(TablesChangedListener listener) override;
    void setDamageListener(DamageListener listener) override;
    QCoro::Task<void> close() override;

    DatabaseConnection& inner() { return *_inner; }

  private:
    std::unique_ptr<DatabaseConnection> _inner;
};

}  // namespace kordavel
