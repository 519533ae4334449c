/*
 * Puts a log around a database connection: a statement gets a "Running ..." line before it and a
 * line with its outcome and time after it. `LogInterceptor` wraps the connection and
 * `LoggedTransaction` each transaction begun through it, nested ones included; both pass their
 * calls to `timed`, which runs the inner operation between two calls to `StatementLog::write`. The
 * sink and the on/off switch are shared by the whole process. While the switch is off, statements
 * go straight to the inner object.
 */
#include "core/services/database/log_interceptor.h"

#include "core/errors/app_exception.h"

#include <QElapsedTimer>

#include <cstdio>
#include <optional>
#include <utility>

namespace kordavel {

namespace {

// An empty sink stands for standard output. It is shared without a lock, so it must not be
// replaced while another thread writes.
StatementLog::Sink& sink() {
    static StatementLog::Sink current;
    return current;
}

bool& enabled() {
    static bool on = true;
    return on;
}

// The description is built only when the line is written.
auto describe(const QString& sql, const SqlArgs& args) {
    // Holds the SQL by reference, so it must be called while the caller's string lives. Of the
    // arguments only the count is taken: their values never reach the line.
    return [&sql, count = args.size()] {
        return sql + QStringLiteral(" with ") + maskedArguments(count);
    };
}

auto describeBatch(const BatchedStatements& batch) {
    return [&batch] { return QStringLiteral("batch with ") + batch.describe(); };
}

auto named(const char* text) {
    return [text] { return QString::fromLatin1(text); };
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return messageOf(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Prints "Running <description>", runs the operation, prints how it ended and hands back its
// result or its very failure. `describe` runs before the operation starts.
template <typename T, typename Describe, typename Operation>
QCoro::Task<T> timed(Describe describe, Operation operation) {
    // Nothing may suspend before `operation` is called: the two callables can refer to parameters
    // of the function that called `timed`, which are gone once that function returns.
    QElapsedTimer watch;
    watch.start();
    StatementLog::write(QStringLiteral("Running ") + describe());
    std::exception_ptr error;
    // A void operation has no value to keep, so a bool fills the place; the optional spares T a
    // default constructor.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    try {
        if constexpr (std::is_void_v<T>)
            co_await operation();
        else
            result.emplace(co_await operation());
    } catch (...) {
        // Kept so that the failure is logged before it is thrown on.
        error = std::current_exception();
    }
    if (error) {
        // The error text is put in last, so that a "%1" inside it is not taken for a place to
        // fill.
        StatementLog::write(QStringLiteral(" => failed after %1ms (%2)")
                                .arg(watch.elapsed())
                                .arg(errorText(error)));
        std::rethrow_exception(error);
    }
    StatementLog::write(QStringLiteral(" => succeeded after %1ms").arg(watch.elapsed()));
    if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

// The same logging around an open transaction or savepoint.
class LoggedTransaction : public TransactionExecutor {
  public:
    explicit LoggedTransaction(std::unique_ptr<TransactionExecutor> inner)
        : _inner(std::move(inner)) {}

    // timed() is eager: the operation takes its copies of the arguments before it suspends.
    QCoro::Task<SqlRows> runSelect(QString sql, SqlArgs args) override {
        // The switch is read when the call is made. Turned off while the statement runs, it also
        // silences the closing line, as `write` reads it again.
        if (!StatementLog::isEnabled()) return _inner->runSelect(std::move(sql), std::move(args));
        return timed<SqlRows>(describe(sql, args), [&] { return _inner->runSelect(sql, args); });
    }
    QCoro::Task<qint64> runInsert(QString sql, SqlArgs args) override {
        if (!StatementLog::isEnabled()) return _inner->runInsert(std::move(sql), std::move(args));
        return timed<qint64>(describe(sql, args), [&] { return _inner->runInsert(sql, args); });
    }
    QCoro::Task<qint64> runUpdate(QString sql, SqlArgs args) override {
        if (!StatementLog::isEnabled()) return _inner->runUpdate(std::move(sql), std::move(args));
        return timed<qint64>(describe(sql, args), [&] { return _inner->runUpdate(sql, args); });
    }
    QCoro::Task<qint64> runDelete(QString sql, SqlArgs args) override {
        if (!StatementLog::isEnabled()) return _inner->runDelete(std::move(sql), std::move(args));
        return timed<qint64>(describe(sql, args), [&] { return _inner->runDelete(sql, args); });
    }
    QCoro::Task<void> runCustom(QString sql, SqlArgs args) override {
        if (!StatementLog::isEnabled()) return _inner->runCustom(std::move(sql), std::move(args));
        return timed<void>(describe(sql, args), [&] { return _inner->runCustom(sql, args); });
    }
    QCoro::Task<void> runBatched(BatchedStatements batch) override {
        if (!StatementLog::isEnabled()) return _inner->runBatched(std::move(batch));
        return timed<void>(describeBatch(batch), [&] { return _inner->runBatched(batch); });
    }
    QCoro::Task<void> runUnitOfWork(UnitOfWork work) override {
        if (!StatementLog::isEnabled()) return _inner->runUnitOfWork(std::move(work));
        return timed<void>(named("unit of work"), [&] { return _inner->runUnitOfWork(work); });
    }
    // Described like `runUnitOfWork`, so the log does not tell the two apart.
    QCoro::Task<void> runJoinedUnitOfWork(UnitOfWork work) override {
        if (!StatementLog::isEnabled()) return _inner->runJoinedUnitOfWork(std::move(work));
        return timed<void>(named("unit of work"),
                           [&] { return _inner->runJoinedUnitOfWork(work); });
    }
    QCoro::Task<std::unique_ptr<TransactionExecutor>> beginTransaction() override {
        // A single line, without time or outcome; a failed begin passes on unlogged. The wrapper
        // is made even while the log is off, so that turning it on later shows the rest of the
        // transaction.
        StatementLog::write(QStringLiteral("begin"));
        auto inner = co_await _inner->beginTransaction();
        co_return std::make_unique<LoggedTransaction>(std::move(inner));
    }
    QCoro::Task<void> commitTransaction() override {
        if (!StatementLog::isEnabled()) return _inner->commitTransaction();
        return timed<void>(named("commit"), [&] { return _inner->commitTransaction(); });
    }
    QCoro::Task<void> rollbackTransaction() override {
        if (!StatementLog::isEnabled()) return _inner->rollbackTransaction();
        return timed<void>(named("rollback"), [&] { return _inner->rollbackTransaction(); });
    }

  private:
    std::unique_ptr<TransactionExecutor> _inner;
};

}  // namespace

StatementLog::Sink StatementLog::setSink(Sink next) {
    // Moved out before the new one goes in; giving the result back to `setSink` restores the
    // earlier state, standard output included.
    Sink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

bool StatementLog::setEnabled(bool on) {
    return std::exchange(enabled(), on);
}

bool StatementLog::isEnabled() {
    return enabled();
}

void StatementLog::write(const QString& line) {
    // Tested here as well, for callers that do not look at the switch first, such as
    // `beginTransaction`.
    if (!enabled()) return;
    // The sink gets the line without a line break and must not call `setSink`, which would replace
    // it while it runs.
    if (const Sink& current = sink()) {
        current(line);
        return;
    }
    const QByteArray text = line.toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
}

// `inner` must not be null: the methods below call it without a test.
LogInterceptor::LogInterceptor(std::unique_ptr<DatabaseConnection> inner)
    : _inner(std::move(inner)) {}

// The same eager pattern as LoggedTransaction: nothing is built while the log is off.
QCoro::Task<SqlRows> LogInterceptor::runSelect(QString sql, SqlArgs args) {
    // This is a plain function, not a coroutine: with the log off the inner task is handed back as
    // it is, with no extra frame.
    if (!StatementLog::isEnabled()) return _inner->runSelect(std::move(sql), std::move(args));
    return timed<SqlRows>(describe(sql, args), [&] { return _inner->runSelect(sql, args); });
}

QCoro::Task<qint64> LogInterceptor::runInsert(QString sql, SqlArgs args) {
    if (!StatementLog::isEnabled()) return _inner->runInsert(std::move(sql), std::move(args));
    return timed<qint64>(describe(sql, args), [&] { return _inner->runInsert(sql, args); });
}

QCoro::Task<qint64> LogInterceptor::runUpdate(QString sql, SqlArgs args) {
    if (!StatementLog::isEnabled()) return _inner->runUpdate(std::move(sql), std::move(args));
    return timed<qint64>(describe(sql, args), [&] { return _inner->runUpdate(sql, args); });
}

QCoro::Task<qint64> LogInterceptor::runDelete(QString sql, SqlArgs args) {
    if (!StatementLog::isEnabled()) return _inner->runDelete(std::move(sql), std::move(args));
    return timed<qint64>(describe(sql, args), [&] { return _inner->runDelete(sql, args); });
}

QCoro::Task<void> LogInterceptor::runCustom(QString sql, SqlArgs args) {
    if (!StatementLog::isEnabled()) return _inner->runCustom(std::move(sql), std::move(args));
    return timed<void>(describe(sql, args), [&] { return _inner->runCustom(sql, args); });
}

QCoro::Task<void> LogInterceptor::runBatched(BatchedStatements batch) {
    if (!StatementLog::isEnabled()) return _inner->runBatched(std::move(batch));
    return timed<void>(describeBatch(batch), [&] { return _inner->runBatched(batch); });
}

QCoro::Task<void> LogInterceptor::runUnitOfWork(UnitOfWork work) {
    if (!StatementLog::isEnabled()) return _inner->runUnitOfWork(std::move(work));
    return timed<void>(named("unit of work"), [&] { return _inner->runUnitOfWork(work); });
}

QCoro::Task<std::unique_ptr<TransactionExecutor>> LogInterceptor::beginTransaction() {
    StatementLog::write(QStringLiteral("begin"));
    // Statements on the returned executor do not pass through this object; without the wrapper
    // they would be missing from the log.
    auto inner = co_await _inner->beginTransaction();
    co_return std::make_unique<LoggedTransaction>(std::move(inner));
}

void LogInterceptor::setOpeningHook(OpeningHook hook) {
    // Hooks and listeners go straight to the inner connection; nothing is kept here and no line is
    // written.
    _inner->setOpeningHook(std::move(hook));
}

void LogInterceptor::setTablesChangedListener(TablesChangedListener listener) {
    _inner->setTablesChangedListener(std::move(listener));
}

void LogInterceptor::setDamageListener(DamageListener listener) {
    _inner->setDamageListener(std::move(listener));
}

QCoro::Task<void> LogInterceptor::close() {
    co_await _inner->close();
}

}  // namespace kordavel
