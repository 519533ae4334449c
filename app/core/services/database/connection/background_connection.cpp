#include "core/services/database/connection/background_connection.h"

#include "core/helpers/async/event_loop.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/tables/table_support.h"

#include <QAbstractEventDispatcher>
#include <QPointer>

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kordavel {

namespace {

struct CachedStatement {
    sqlite3_stmt* statement = nullptr;
    // Tables that the statement itself deletes from: SQLite's truncation of a whole table does
    // not reach the update hook, so these are announced from the change count instead.
    QList<QByteArray> deletedTables;
    // The labels of the statement's result, built at its first row and shared by the rows of every
    // run after it. SQLite prepares the statement again when the schema changes, and a `SELECT *`
    // may then have other columns: the labels are built again when its count of preparations moves.
    std::shared_ptr<const SqlColumns> columns;
    int columnsPreparation = 0;
};

constexpr qsizetype kStatementCacheLimit = 256;

// How a statement and its answer pass between the two threads. A statement of an open
// transaction usually takes less than a millisecond, and going back to the event loop for each
// answer gives every timer and repaint a turn inside the transaction: so its caller waits,
// asleep on a condition variable, for a short while, and the connection's thread wakes it as it
// answers. A longer statement is answered through the event loop. Neither side ever spins: a
// thread that waits is asleep, its processor free for the other.
namespace handoff {

using Clock = std::chrono::steady_clock;

// How long a caller of a transaction's statement waits for its answer before it goes back to
// its event loop.
std::atomic<qint64>& waitMicroseconds() {
    static std::atomic<qint64> wait{1000};
    return wait;
}
Clock::duration answerWait() {
    return std::chrono::microseconds(waitMicroseconds().load(std::memory_order_relaxed));
}

// Answers taken at once keep the event loop waiting: after this long, the next answer goes
// through it, so that the window is painted and input handled in a long run of statements.
constexpr auto kInlineRun = std::chrono::milliseconds(4);

// Since when the calling thread has gone on from answers taken at once, without its event
// loop waiting in between; none while it has not.
thread_local std::optional<Clock::time_point> inlineSince;

// The run of answers taken at once starts again each time the thread's event loop waits.
void watchEventLoop() {
    thread_local QPointer<QAbstractEventDispatcher> watched;
    QAbstractEventDispatcher* current = QAbstractEventDispatcher::instance();
    if (!current || current == watched) return;
    watched = current;
    QObject::connect(current, &QAbstractEventDispatcher::aboutToBlock, current,
                     [] { inlineSince.reset(); });
}

}  // namespace handoff

bool isPragma(const QString& sql) {
    return QStringView(sql).trimmed().startsWith(QLatin1StringView("PRAGMA"), Qt::CaseInsensitive);
}
// How long a statement waits for a file that another connection holds locked.
std::atomic<int> busyTimeoutMs{BackgroundConnection::kDefaultBusyTimeoutMs};
// SQLite's own default number of bound values a statement may hold. Some builds allow more; held
// to it everywhere, a statement that runs here runs with any build of the library.
constexpr int kVariableLimit = 32766;

int bindValue(sqlite3_stmt* statement, int index, const SqlValue& value) {
    if (value.isNull()) return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
        case QMetaType::Bool:
            return sqlite3_bind_int64(statement, index, value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::UShort:
            return sqlite3_bind_int64(statement, index, value.toLongLong());
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            return sqlite3_bind_int64(statement, index,
                                      static_cast<sqlite3_int64>(value.toULongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(statement, index, value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return sqlite3_bind_blob64(statement, index, bytes.constData(),
                                       sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        }
        case QMetaType::QString: {
            const QByteArray text = static_cast<const QString*>(value.constData())->toUtf8();
            return sqlite3_bind_text64(statement, index, text.constData(),
                                       sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            return sqlite3_bind_text64(statement, index, text.constData(),
                                       sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
}

// Whether `previous` holds the ASCII text of `size` bytes at `text`.
bool sameAsciiText(const SqlValue& previous, const char* text, int size) {
    if (previous.typeId() != QMetaType::QString) return false;
    const QString& held = *static_cast<const QString*>(previous.constData());
    if (held.size() != size) return false;
    const QChar* chars = held.constData();
    for (int i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 || chars[i].unicode() != byte) return false;
    }
    return true;
}

// The value of `column` on the row `statement` stands on. A text equal to `above` (the same
// column of the row before) shares its string: a join repeats its outer row's columns on every
// row, and lines repeat their units, taxes and discounts.
SqlValue columnValue(sqlite3_stmt* statement, int column, const SqlValue* above = nullptr) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return SqlValue(qint64(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return SqlValue(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            const int size = sqlite3_column_bytes(statement, column);
            if (above && sameAsciiText(*above, text, size)) return *above;
            return SqlValue(QString::fromUtf8(text, size));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            return SqlValue(QByteArray(bytes, sqlite3_column_bytes(statement, column)));
        }
        default:
            return SqlValue();
    }
}

std::shared_ptr<const SqlColumns> labelsOf(sqlite3_stmt* statement, int columnCount) {
    auto columns = std::make_shared<SqlColumns>();
    columns->labels.reserve(columnCount);
    columns->indexByLabel.reserve(columnCount);
    for (int c = 0; c < columnCount; ++c) {
        const QString label = QString::fromUtf8(sqlite3_column_name(statement, c));
        columns->labels.append(label);
        if (!columns->indexByLabel.contains(label)) columns->indexByLabel.insert(label, c);
    }
    return columns;
}

// The labels of the row `statement` stands on, kept in `cached` for its later runs.
std::shared_ptr<const SqlColumns> columnsOf(sqlite3_stmt* statement, int columnCount,
                                            CachedStatement* cached) {
    if (!cached) return labelsOf(statement, columnCount);
    const int preparation = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (!cached->columns || cached->columnsPreparation != preparation ||
        cached->columns->labels.size() != columnCount) {
        cached->columns = labelsOf(statement, columnCount);
        cached->columnsPreparation = preparation;
    }
    return cached->columns;
}

// Steps `statement` to its end, appending its rows to `rows` when given.
void collectRows(sqlite3_stmt* statement, CachedStatement* cached, SqlRows* rows,
                 const std::function<void()>& fail) {
    std::shared_ptr<const SqlColumns> columns;
    int columnCount = 0;
    const qsizetype before = rows ? rows->size() : 0;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail();
        if (!rows) continue;
        if (!columns) {
            // Read after the first step: a statement prepared again on the way has its new shape.
            columnCount = sqlite3_column_count(statement);
            columns = columnsOf(statement, columnCount, cached);
        }
        QList<SqlValue> values;
        values.reserve(columnCount);
        const QList<SqlValue>* above = rows->size() > before ? &rows->last().values() : nullptr;
        for (int c = 0; c < columnCount; ++c)
            values.append(columnValue(statement, c, above ? &above->at(c) : nullptr));
        rows->append(SqlRow(columns, std::move(values)));
    }
}

}  // namespace

// Everything that lives on the connection's own thread.
struct BackgroundConnection::Worker : SqlSession::Backend {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    bool sleeping = false;  // under `mutex`: the loop waits on `wake`
    // Jobs posted whose answer is not handed back yet.
    std::atomic<int> unanswered{0};
    // Where a caller waits for the answer to its transaction's statement. They belong to the
    // worker, which outlives every call: the call itself may be gone as soon as its caller
    // sees the answer, while this thread still wakes it.
    std::mutex answerMutex;
    std::condition_variable answerCame;
    bool callerWaiting = false;  // under `answerMutex`

    // Owned by the worker thread only.
    sqlite3* db = nullptr;
    // Node-based: a unit of work holds references to its entries while it prepares more.
    std::unordered_map<QString, CachedStatement> cache;
    QList<QByteArray>* collectingDeletes = nullptr;
    TableSet pending;            // tables written since the last announcement
    QList<TableSet> savepoints;  // pending as it was when each open savepoint began
    QByteArray lastTable;        // cheap repeat test in the update hook
    bool inUnitOfWork = false;   // its statements stay prepared until it ends

    Worker() {
        thread = std::thread([this] { loop(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable()) thread.join();
        closeHandle();
    }

    // False when the worker no longer takes jobs. `alone` tells whether no other job was waiting
    // or running: only then can the caller expect its answer soon.
    bool post(std::function<void()> job, bool* alone = nullptr) {
        bool asleep = false;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            const int before = unanswered.fetch_add(1, std::memory_order_acq_rel);
            if (alone) *alone = before == 0;
            jobs.push_back(std::move(job));
            asleep = sleeping;
        }
        // A worker still busy with an earlier job needs no wake-up call into the kernel.
        if (asleep) wake.notify_one();
        return true;
    }

    // Told by a job just before it hands its answer back.
    void answering() { unanswered.fetch_sub(1, std::memory_order_acq_rel); }

    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                while (jobs.empty() && !stopping) {
                    sleeping = true;
                    wake.wait(lock);
                    sleeping = false;
                }
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    void closeHandle() {
        for (auto& entry : cache) sqlite3_finalize(entry.second.statement);
        cache.clear();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    [[noreturn]] void fail(const QString& sql) const override {
        throw SqliteException(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                              sql);
    }

    void requireOpen() const {
        if (!db) throw AppException(QStringLiteral("The database connection is closed."));
    }

    static void updateHook(void* self, int, const char*, const char* table, sqlite3_int64) {
        auto* worker = static_cast<Worker*>(self);
        if (worker->lastTable == table) return;
        worker->lastTable = table;
        worker->pending.insert(QString::fromUtf8(table));
    }

    static int authorizer(void* self, int action, const char* table, const char*, const char*,
                          const char* trigger) {
        auto* worker = static_cast<Worker*>(self);
        if (action == SQLITE_DELETE && table && !trigger && worker->collectingDeletes &&
            std::strncmp(table, "sqlite_", 7) != 0)
            worker->collectingDeletes->append(QByteArray(table));
        return SQLITE_OK;
    }

    void openFile(const QString& path, bool readOnly) {
        if (db) return;
        // SQLite's count of the memory it holds takes a lock around every allocation and free;
        // nothing here reads it. Set before the first connection, else SQLite refuses it.
        [[maybe_unused]] static const bool uncounted =
            sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
        sqlite3* handle = nullptr;
        // Only this worker's thread uses the connection: without its mutex, reading a column
        // no longer locks and unlocks it, a cost that long reports paid on every value.
        const int access =
            readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle,
                                       access | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                           : QString::fromUtf8(sqlite3_errstr(rc));
            const int code = handle ? sqlite3_extended_errcode(handle) : rc;
            sqlite3_close_v2(handle);
            throw SqliteException(code, message);
        }
        db = handle;
        sqlite3_extended_result_codes(db, 1);
        // SQLite reads the whole schema at the first statement that needs it (tens of
        // milliseconds for this one's triggers): read here, on this thread, with the open, it
        // goes on while the interface thread does its own start-up, instead of after the
        // opening's first statements have gone back and forth to it. A file that is locked,
        // damaged or not a database fails again, and is handled, at the statement that meets it;
        // a lock is not waited for twice.
        sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db, busyTimeoutMs.load());
        sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, kVariableLimit);
        // Statement journals, temporary tables and sorts stay in memory: a savepoint or a
        // statement that may abort midway would otherwise spill its journal to a temporary file,
        // page by page, inside every sale.
        sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
        sqlite3_update_hook(db, &Worker::updateHook, this);
        sqlite3_set_authorizer(db, &Worker::authorizer, this);
    }

    CachedStatement& prepare(const QString& sql, bool* multiple) {
        requireOpen();
        auto it = cache.find(sql);
        if (it != cache.end()) return it->second;
        if (qsizetype(cache.size()) >= kStatementCacheLimit && !inUnitOfWork) {
            for (auto& entry : cache) sqlite3_finalize(entry.second.statement);
            cache.clear();
        }
        const QByteArray text = sql.toUtf8();
        CachedStatement cached;
        const char* tail = nullptr;
        collectingDeletes = &cached.deletedTables;
        const int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &cached.statement, &tail);
        collectingDeletes = nullptr;
        if (rc != SQLITE_OK) fail(sql);
        if (multiple) {
            *multiple = false;
            for (const char* p = tail; p && *p; ++p)
                if (!std::isspace(static_cast<unsigned char>(*p))) *multiple = true;
        }
        static CachedStatement nothing;
        if (!cached.statement) return nothing;  // only white space or a comment
        if (multiple && *multiple) {
            // A script of several statements is run by the caller as a whole and not kept.
            sqlite3_finalize(cached.statement);
            return nothing;
        }
        return cache.emplace(sql, std::move(cached)).first->second;
    }

    void bind(sqlite3_stmt* statement, const SqlArgs& args, const QString& sql) {
        const int expected = sqlite3_bind_parameter_count(statement);
        if (expected != args.size())
            throw AppException(QStringLiteral("%1 arguments given for %2 parameters in: %3")
                                   .arg(args.size())
                                   .arg(expected)
                                   .arg(sql));
        for (int i = 0; i < args.size(); ++i)
            if (bindValue(statement, i + 1, args[i]) != SQLITE_OK) fail(sql);
    }

    sqlite3_stmt* prepared(const QString& sql, const void** entry) override {
        bool multiple = false;
        CachedStatement& cached = prepare(sql, &multiple);
        if (multiple || !cached.statement)
            throw AppException(
                QStringLiteral("A unit of work prepares one statement at a time: %1").arg(sql));
        *entry = &cached;
        return cached.statement;
    }

    void completed(const void* entry) override {
        const auto* cached = static_cast<const CachedStatement*>(entry);
        if (!cached->deletedTables.isEmpty() && sqlite3_changes64(db) > 0)
            for (const QByteArray& table : cached->deletedTables)
                pending.insert(QString::fromUtf8(table));
    }

    // Runs one statement; collects rows when `rows` is given.
    void execute(const QString& sql, const SqlArgs& args, SqlRows* rows) {
        bool multiple = false;
        CachedStatement& cached = prepare(sql, &multiple);
        if (multiple) {
            if (!args.isEmpty())
                throw AppException(
                    QStringLiteral("Arguments cannot be bound to several statements: %1").arg(sql));
            char* error = nullptr;
            if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
                sqlite3_free(error);
                fail(sql);
            }
            return;
        }
        if (!cached.statement) return;
        sqlite3_stmt* statement = cached.statement;
        {
            struct Reset {
                sqlite3_stmt* s;
                ~Reset() {
                    sqlite3_reset(s);
                    sqlite3_clear_bindings(s);
                }
            } reset{statement};
            bind(statement, args, sql);
            collectRows(statement, &cached, rows, [&] { fail(sql); });
            if (!cached.deletedTables.isEmpty() && sqlite3_changes64(db) > 0)
                for (const QByteArray& table : cached.deletedTables)
                    pending.insert(QString::fromUtf8(table));
        }
        // A pragma runs once or seldom (a setting at the opening, a table's columns, the start's
        // check), and its program can be large (the check's reads every table and index): it is
        // not kept. Only a statement prepared for a session outlives its run, and no pragma is.
        if (isPragma(sql)) {
            sqlite3_finalize(statement);
            cache.erase(sql);
        }
    }

    // Runs `work` in a transaction of its own, in a savepoint of the open one, or joined to the
    // open one (its failure is then undone by the transaction's rollback).
    void unitOfWork(const UnitOfWork& work, BackgroundConnection::Enclosing enclosing) {
        requireOpen();
        using Enclosing = BackgroundConnection::Enclosing;
        const bool top = enclosing == Enclosing::None;
        static const QString begin = QStringLiteral("BEGIN IMMEDIATE");
        static const QString savepoint = QStringLiteral("SAVEPOINT unit_of_work");
        if (enclosing != Enclosing::Joined) {
            execute(top ? begin : savepoint, {}, nullptr);
            if (!top) savepoints.append(pending);
        }
        inUnitOfWork = true;
        try {
            SqlSession session(*this);
            work(session);
            inUnitOfWork = false;
            if (enclosing == Enclosing::Joined) return;
            static const QString commit = QStringLiteral("COMMIT");
            static const QString release = QStringLiteral("RELEASE unit_of_work");
            execute(top ? commit : release, {}, nullptr);
            if (!top && !savepoints.isEmpty()) savepoints.removeLast();
        } catch (...) {
            inUnitOfWork = false;
            if (enclosing != Enclosing::Joined) undoUnitOfWork(top);
            throw;
        }
    }

    void undoUnitOfWork(bool top) {
        if (top) {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            pending.clear();
            savepoints.clear();
            return;
        }
        sqlite3_exec(db, "ROLLBACK TO unit_of_work; RELEASE unit_of_work", nullptr, nullptr,
                     nullptr);
        if (!savepoints.isEmpty()) pending = savepoints.takeLast();
    }

    // What a finished job announces: the written tables once no transaction is open.
    TableSet takeAnnouncement(bool wasInTransaction, bool failed) {
        lastTable.clear();
        if (!db || !sqlite3_get_autocommit(db)) return {};
        TableSet tables;
        tables.swap(pending);
        savepoints.clear();
        // A failed statement was undone, and a failure that ended a transaction rolled it back.
        (void)wasInTransaction;
        if (failed) return {};
        return tables;
    }
};

// ---- SqlSession ----

SqlStatement::SqlStatement(SqlSession& session, sqlite3_stmt* statement, const void* entry)
    : _session(&session), _statement(statement), _entry(entry) {}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : _session(other._session),
      _statement(std::exchange(other._statement, nullptr)),
      _entry(other._entry),
      _fresh(other._fresh) {}

SqlStatement::~SqlStatement() {
    if (!_statement) return;
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
}

void SqlStatement::fail() const {
    _session->_backend.fail(QString::fromUtf8(sqlite3_sql(_statement)));
}

void SqlStatement::start(int count) {
    if (!_fresh) {
        sqlite3_reset(_statement);
        _fresh = true;
    }
    const int expected = sqlite3_bind_parameter_count(_statement);
    if (expected != count)
        throw AppException(QStringLiteral("%1 arguments given for %2 parameters in: %3")
                               .arg(count)
                               .arg(expected)
                               .arg(QString::fromUtf8(sqlite3_sql(_statement))));
}

SqlStatement& SqlStatement::bindArgs(const SqlArgs& args) {
    start(int(args.size()));
    for (int i = 0; i < args.size(); ++i) bindValue(i + 1, args[i]);
    return *this;
}

void SqlStatement::bindNull(int index) {
    if (sqlite3_bind_null(_statement, index) != SQLITE_OK) fail();
}

void SqlStatement::bindInt64(int index, qint64 value) {
    if (sqlite3_bind_int64(_statement, index, value) != SQLITE_OK) fail();
}

void SqlStatement::bindDouble(int index, double value) {
    if (sqlite3_bind_double(_statement, index, value) != SQLITE_OK) fail();
}

void SqlStatement::bindText(int index, const char* utf8, qsizetype size) {
    if (sqlite3_bind_text64(_statement, index, utf8,
                            sqlite3_uint64(size < 0 ? std::strlen(utf8) : size), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        fail();
}

void SqlStatement::bindBlob(int index, const char* bytes, qsizetype size) {
    if (sqlite3_bind_blob64(_statement, index, bytes, sqlite3_uint64(size), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail();
}

void SqlStatement::bindValue(int index, const SqlValue& value) {
    if (kordavel::bindValue(_statement, index, value) != SQLITE_OK) fail();
}

void SqlStatement::bindDateTime(int index, const QDateTime& value) {
    bindValue(index, sql::bind(value));
}

bool SqlStatement::step() {
    if (!_fresh && sqlite3_stmt_busy(_statement) == 0) sqlite3_reset(_statement);
    _fresh = false;
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    _session->_backend.completed(_entry);
    return false;
}

qint64 SqlStatement::run() {
    while (step()) {
    }
    return sqlite3_changes64(sqlite3_db_handle(_statement));
}

qint64 SqlStatement::lastInsertId() const {
    return sqlite3_last_insert_rowid(sqlite3_db_handle(_statement));
}

int SqlStatement::columnCount() const {
    return sqlite3_column_count(_statement);
}

bool SqlStatement::isNull(int column) const {
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

qint64 SqlStatement::int64(int column) const {
    return sqlite3_column_int64(_statement, column);
}

double SqlStatement::real(int column) const {
    return sqlite3_column_double(_statement, column);
}

QString SqlStatement::text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(_statement, column));
}

QByteArray SqlStatement::blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(_statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(_statement, column));
}

SqlValue SqlStatement::value(int column) const {
    return columnValue(_statement, column);
}

SqlStatement SqlSession::prepare(const QString& sql) {
    const void* entry = nullptr;
    sqlite3_stmt* statement = _backend.prepared(sql, &entry);
    return SqlStatement(*this, statement, entry);
}

SqlRows SqlSession::select(const QString& sql, const SqlArgs& args) {
    SqlStatement statement = prepare(sql);
    statement.bindArgs(args);
    statement._fresh = false;
    SqlRows rows;
    auto* cached = static_cast<CachedStatement*>(const_cast<void*>(statement._entry));
    collectRows(statement._statement, cached, &rows, [&] { statement.fail(); });
    _backend.completed(statement._entry);
    return rows;
}

namespace {

// Suspends the caller, runs `work` on the connection's thread and resumes the caller on the
// connection's owning thread with the result or the failure.
using Listeners = BackgroundConnection::Listeners;
using Handover = BackgroundConnection::Handover;

template <typename T>
class WorkerCall {
  public:
    using Work = std::function<T(BackgroundConnection::Worker&)>;
    WorkerCall(BackgroundConnection::Worker* worker, std::shared_ptr<Listeners> listener, Work work,
               Handover handover = Handover::ThroughEventLoop)
        : _worker(worker),
          _listener(std::move(listener)),
          _work(std::move(work)),
          _handover(handover) {}
    // Moved only before it is awaited (into the awaiting frame).
    WorkerCall(WorkerCall&& other) noexcept
        : _worker(other._worker),
          _listener(std::move(other._listener)),
          _work(std::move(other._work)),
          _handover(other._handover) {}

    bool await_ready() const noexcept { return false; }

    // False (the caller goes on at once) when the answer came while the caller waited for it.
    bool await_suspend(std::coroutine_handle<> caller) {
        bool alone = false;
        const bool atOnce = _handover == Handover::AtOnce;
        const bool posted =
            _worker && _worker->post(
                           [this, caller, atOnce] {
                               BackgroundConnection::Worker& worker = *_worker;
                               run(worker);
                               worker.answering();
                               if (atOnce) {
                                   std::unique_lock lock(worker.answerMutex);
                                   int waiting = Waiting;
                                   if (_state.compare_exchange_strong(waiting, Answered,
                                                                      std::memory_order_acq_rel)) {
                                       // Taken by the caller: this object may be gone.
                                       const bool wake = worker.callerWaiting;
                                       lock.unlock();
                                       if (wake) worker.answerCame.notify_one();
                                       return;
                                   }
                               }
                               postToEventLoop([this, caller] {
                                   handoff::inlineSince.reset();
                                   deliver();
                                   caller.resume();
                               });
                           },
                           &alone);
        if (!posted) {
            _error = std::make_exception_ptr(
                AppException(QStringLiteral("The database connection is closed.")));
            return false;
        }
        // Never at once, even when answered before the caller parks: its next step is the
        // event loop's.
        if (!atOnce) return true;
        handoff::watchEventLoop();
        const handoff::Clock::time_point now = handoff::Clock::now();
        if (!handoff::inlineSince) handoff::inlineSince = now;
        const bool mayWait = alone && now - *handoff::inlineSince < handoff::kInlineRun;
        BackgroundConnection::Worker& worker = *_worker;
        std::unique_lock lock(worker.answerMutex);
        const auto answered = [this] { return _state.load(std::memory_order_acquire) == Answered; };
        if (mayWait && !answered()) {
            worker.callerWaiting = true;
            worker.answerCame.wait_for(lock, handoff::answerWait(), answered);
            worker.callerWaiting = false;
        }
        // Under the lock the worker cannot answer in between: either it has, or it will find
        // the caller parked and answer through the event loop.
        int waiting = Waiting;
        if (_state.compare_exchange_strong(waiting, Parked, std::memory_order_acq_rel)) return true;
        lock.unlock();
        deliver();
        return false;
    }

    T await_resume() {
        if (_error) std::rethrow_exception(_error);
        if constexpr (!std::is_void_v<T>) return std::move(*_result);
    }

  private:
    enum : int { Waiting, Answered, Parked };

    void run(BackgroundConnection::Worker& worker) {
        const bool inTransaction = worker.db && !sqlite3_get_autocommit(worker.db);
        try {
            if constexpr (std::is_void_v<T>)
                _work(worker);
            else
                _result.emplace(_work(worker));
        } catch (...) {
            _error = std::current_exception();
        }
        _changed = worker.takeAnnouncement(inTransaction, bool(_error));
    }

    // On the caller's thread, before the caller goes on.
    void deliver() {
        if (!_changed.isEmpty() && _listener->tablesChanged) _listener->tablesChanged(_changed);
        if (_error && _listener->damaged)
            if (const std::optional<QString> damage = damageOf(_error)) _listener->damaged(*damage);
    }

    BackgroundConnection::Worker* _worker;
    std::shared_ptr<Listeners> _listener;
    Work _work;
    Handover _handover;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> _result{};
    std::exception_ptr _error;
    TableSet _changed;
    std::atomic<int> _state{Waiting};
};

}  // namespace

// A transaction (depth 0) or a savepoint inside one (depth 1, 2, ...) on the raw connection.
class BackgroundTransaction : public TransactionExecutor {
  public:
    BackgroundTransaction(BackgroundConnection& connection, int depth)
        : _connection(connection), _depth(depth) {}

    // Its statements are answered at once when they can: the transaction's caller goes back to
    // its event loop at the transaction's start and end.
    QCoro::Task<SqlRows> runSelect(QString sql, SqlArgs args) override {
        return _connection.selectWith(std::move(sql), std::move(args), Handover::AtOnce);
    }
    QCoro::Task<qint64> runInsert(QString sql, SqlArgs args) override {
        return _connection.insertWith(std::move(sql), std::move(args), Handover::AtOnce);
    }
    QCoro::Task<qint64> runUpdate(QString sql, SqlArgs args) override {
        return _connection.updateWith(std::move(sql), std::move(args), Handover::AtOnce);
    }
    QCoro::Task<qint64> runDelete(QString sql, SqlArgs args) override {
        return _connection.updateWith(std::move(sql), std::move(args), Handover::AtOnce);
    }
    QCoro::Task<void> runCustom(QString sql, SqlArgs args) override {
        return _connection.customWith(std::move(sql), std::move(args), Handover::AtOnce);
    }
    QCoro::Task<void> runBatched(BatchedStatements batch) override {
        return _connection.batchedWith(std::move(batch), Handover::AtOnce);
    }
    QCoro::Task<std::unique_ptr<TransactionExecutor>> beginTransaction() override {
        co_await _connection.runControl(BackgroundConnection::Control::Begin, _depth + 1);
        co_return std::make_unique<BackgroundTransaction>(_connection, _depth + 1);
    }
    QCoro::Task<void> runUnitOfWork(UnitOfWork work) override {
        return _connection.runUnitOfWorkIn(std::move(work),
                                           BackgroundConnection::Enclosing::Savepoint);
    }
    QCoro::Task<void> runJoinedUnitOfWork(UnitOfWork work) override {
        return _connection.runUnitOfWorkIn(std::move(work),
                                           BackgroundConnection::Enclosing::Joined);
    }
    QCoro::Task<void> commitTransaction() override {
        return _connection.runControl(BackgroundConnection::Control::Commit, _depth);
    }
    QCoro::Task<void> rollbackTransaction() override {
        return _connection.runControl(BackgroundConnection::Control::Rollback, _depth);
    }

  private:
    BackgroundConnection& _connection;
    int _depth;
};

BackgroundConnection::BackgroundConnection(QString path, Access access)
    : _path(std::move(path)),
      _access(access),
      _worker(std::make_unique<Worker>()),
      _listener(std::make_shared<Listeners>()) {}

BackgroundConnection::~BackgroundConnection() = default;

void BackgroundConnection::setBusyTimeout(std::chrono::milliseconds timeout) {
    busyTimeoutMs.store(int(timeout.count()));
}

std::chrono::microseconds BackgroundConnection::setAnswerWait(std::chrono::microseconds wait) {
    return std::chrono::microseconds(handoff::waitMicroseconds().exchange(wait.count()));
}

void BackgroundConnection::setTablesChangedListener(TablesChangedListener listener) {
    _listener->tablesChanged = std::move(listener);
}

void BackgroundConnection::setDamageListener(DamageListener listener) {
    _listener->damaged = std::move(listener);
}

QCoro::Task<void> BackgroundConnection::open() {
    // Closures in these co_await expressions capture by reference only: g++ 12 may destroy a
    // closure temporary of a co_await expression twice.
    co_await WorkerCall<void>(_worker.get(), _listener,
                              [&](Worker& w) { w.openFile(_path, _access == Access::ReadOnly); });
}

QCoro::Task<SqlRows> BackgroundConnection::runSelect(QString sql, SqlArgs args) {
    return selectWith(std::move(sql), std::move(args), Handover::ThroughEventLoop);
}

QCoro::Task<qint64> BackgroundConnection::runInsert(QString sql, SqlArgs args) {
    return insertWith(std::move(sql), std::move(args), Handover::ThroughEventLoop);
}

QCoro::Task<qint64> BackgroundConnection::runUpdate(QString sql, SqlArgs args) {
    return updateWith(std::move(sql), std::move(args), Handover::ThroughEventLoop);
}

QCoro::Task<qint64> BackgroundConnection::runDelete(QString sql, SqlArgs args) {
    return updateWith(std::move(sql), std::move(args), Handover::ThroughEventLoop);
}

QCoro::Task<void> BackgroundConnection::runCustom(QString sql, SqlArgs args) {
    return customWith(std::move(sql), std::move(args), Handover::ThroughEventLoop);
}

QCoro::Task<void> BackgroundConnection::runBatched(BatchedStatements batch) {
    return batchedWith(std::move(batch), Handover::ThroughEventLoop);
}

QCoro::Task<SqlRows> BackgroundConnection::selectWith(QString sql, SqlArgs args,
                                                      Handover handover) {
    co_return co_await WorkerCall<SqlRows>(
        _worker.get(), _listener,
        [&](Worker& w) {
            SqlRows rows;
            w.execute(sql, args, &rows);
            return rows;
        },
        handover);
}

QCoro::Task<qint64> BackgroundConnection::insertWith(QString sql, SqlArgs args, Handover handover) {
    co_return co_await WorkerCall<qint64>(
        _worker.get(), _listener,
        [&](Worker& w) {
            w.execute(sql, args, nullptr);
            return qint64(sqlite3_last_insert_rowid(w.db));
        },
        handover);
}

QCoro::Task<qint64> BackgroundConnection::updateWith(QString sql, SqlArgs args, Handover handover) {
    co_return co_await WorkerCall<qint64>(
        _worker.get(), _listener,
        [&](Worker& w) {
            w.execute(sql, args, nullptr);
            return qint64(sqlite3_changes64(w.db));
        },
        handover);
}

QCoro::Task<void> BackgroundConnection::customWith(QString sql, SqlArgs args, Handover handover) {
    co_await WorkerCall<void>(
        _worker.get(), _listener, [&](Worker& w) { w.execute(sql, args, nullptr); }, handover);
}

QCoro::Task<void> BackgroundConnection::batchedWith(BatchedStatements batch, Handover handover) {
    co_await WorkerCall<void>(
        _worker.get(), _listener,
        [&](Worker& w) {
            for (const auto& execution : batch.arguments) {
                if (execution.statementIndex < 0 ||
                    execution.statementIndex >= batch.statements.size())
                    throw AppException(QStringLiteral("Batch refers to statement %1 of %2")
                                           .arg(execution.statementIndex)
                                           .arg(batch.statements.size()));
                w.execute(batch.statements[execution.statementIndex], execution.arguments, nullptr);
            }
        },
        handover);
}

QCoro::Task<void> BackgroundConnection::runUnitOfWork(UnitOfWork work) {
    return runUnitOfWorkIn(std::move(work), Enclosing::None);
}

QCoro::Task<void> BackgroundConnection::runUnitOfWorkIn(UnitOfWork work, Enclosing enclosing) {
    const Handover handover =
        enclosing == Enclosing::None ? Handover::ThroughEventLoop : Handover::AtOnce;
    co_await WorkerCall<void>(
        _worker.get(), _listener, [&](Worker& w) { w.unitOfWork(work, enclosing); }, handover);
}

QCoro::Task<std::unique_ptr<TransactionExecutor>> BackgroundConnection::beginTransaction() {
    co_await runControl(Control::Begin, 0);
    co_return std::make_unique<BackgroundTransaction>(*this, 0);
}

QCoro::Task<void> BackgroundConnection::runControl(Control control, int depth) {
    // A transaction's start and end go back to the caller's event loop: whoever asked for the
    // transaction goes on from there, never from inside the body's last resumption.
    const Handover handover = depth == 0 ? Handover::ThroughEventLoop : Handover::AtOnce;
    co_await WorkerCall<void>(
        _worker.get(), _listener,
        [&](Worker& w) {
            const QString name = QStringLiteral("s%1").arg(depth);
            switch (control) {
                case Control::Begin:
                    if (depth == 0) {
                        w.execute(QStringLiteral("BEGIN"), {}, nullptr);
                    } else {
                        w.execute(QStringLiteral("SAVEPOINT ") + name, {}, nullptr);
                        w.savepoints.append(w.pending);
                    }
                    break;
                case Control::Commit:
                    if (depth == 0) {
                        w.execute(QStringLiteral("COMMIT"), {}, nullptr);
                    } else {
                        w.execute(QStringLiteral("RELEASE ") + name, {}, nullptr);
                        if (!w.savepoints.isEmpty()) w.savepoints.removeLast();
                    }
                    break;
                case Control::Rollback:
                    if (depth == 0) {
                        w.execute(QStringLiteral("ROLLBACK"), {}, nullptr);
                        w.pending.clear();
                    } else {
                        w.execute(QStringLiteral("ROLLBACK TO ") + name, {}, nullptr);
                        w.execute(QStringLiteral("RELEASE ") + name, {}, nullptr);
                        // What the savepoint wrote is undone: forget it unless written before.
                        if (!w.savepoints.isEmpty()) w.pending = w.savepoints.takeLast();
                    }
                    break;
            }
        },
        handover);
}

QCoro::Task<void> BackgroundConnection::close() {
    if (!_worker) co_return;
    co_await WorkerCall<void>(_worker.get(), _listener, [](Worker& w) { w.closeHandle(); });
    _worker.reset();  // the queue is empty: the thread ends at once
}

}  // namespace kordavel
