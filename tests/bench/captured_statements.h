#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

// The statements an operation of the application really issues, captured from SQLite itself, and
// their replay on the C API: the limit a paired benchmark compares the operation with.
//
// Capture: `StatementCapture::install()` (before the application opens its database) has every
// connection the process opens while `traceNewConnections(true)` is in force report each
// statement it starts (SQLITE_TRACE_STMT; the connections opened otherwise, those of timed rounds
// among them, carry no trace at all); between `start()` and `stop()` the statements of traced
// connections other than the ones excluded are kept, with the values bound to them (read back
// from sqlite3_expanded_sql). Statements run by triggers are left out: SQLite runs them on both
// sides.
//
// Replay: `StatementReplay` runs a captured list on a connection of its own, each distinct text
// prepared once (on its first use) and reset for the next, every row stepped through and every
// column read, as the application reads its answers.
namespace kordavel::bench {

using ReplayValue = std::variant<std::monostate, qint64, double, QByteArray, QByteArray>;
// Index 3 is text, 4 a blob.
struct CapturedStatement {
    QByteArray sql;
    std::vector<ReplayValue> values;
};

namespace detail {

inline char charAt(const QByteArray& e, qsizetype i) {
    return i >= 0 && i < e.size() ? e[i] : '\0';
}

// The literal at `at` of an expanded statement (NULL, an integer, a real, 'text' or x'blob'),
// as SQLite writes the bound values; `at` is moved past it. False when it is none of them.
inline bool readLiteral(const QByteArray& e, qsizetype& at, ReplayValue& value) {
    if (e.mid(at, 4) == "NULL") {
        value = std::monostate();
        at += 4;
        return true;
    }
    const bool blob = (e.mid(at, 2) == "x'" || e.mid(at, 2) == "X'");
    if (blob || charAt(e, at) == '\'') {
        qsizetype i = at + (blob ? 2 : 1);
        QByteArray text;
        while (i < e.size()) {
            if (e[i] == '\'') {
                if (charAt(e, i + 1) == '\'') {
                    text += '\'';
                    i += 2;
                    continue;
                }
                break;
            }
            text += e[i++];
        }
        if (i >= e.size()) return false;
        at = i + 1;
        if (blob)
            value.emplace<4>(QByteArray::fromHex(text));
        else
            value.emplace<3>(text);
        return true;
    }
    qsizetype i = at;
    bool real = false;
    if (charAt(e, i) == '-' || charAt(e, i) == '+') ++i;
    while (i < e.size()) {
        const char c = e[i];
        if ((c >= '0' && c <= '9')) {
            ++i;
        } else if (c == '.' || c == 'e' || c == 'E' ||
                   ((c == '-' || c == '+') && (e[i - 1] == 'e' || e[i - 1] == 'E'))) {
            real = true;
            ++i;
        } else {
            break;
        }
    }
    if (i == at) return false;
    const QByteArray number = e.mid(at, i - at);
    at = i;
    if (real)
        value = number.toDouble();
    else
        value = number.toLongLong();
    return true;
}

// The values bound to the `?` of `sql`, read from its expanded text `e`. False when the two do
// not line up.
inline bool valuesOf(const QByteArray& sql, const QByteArray& e, std::vector<ReplayValue>& values) {
    qsizetype s = 0, x = 0;
    char quote = 0;
    while (s < sql.size()) {
        const char c = sql[s];
        if (quote) {
            if (x >= e.size() || e[x] != c) return false;
            if (c == quote) quote = 0;
            ++s;
            ++x;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == '?') {
            ++s;
            while (s < sql.size() && sql[s] >= '0' && sql[s] <= '9') ++s;
            ReplayValue value;
            if (!readLiteral(e, x, value)) return false;
            values.push_back(std::move(value));
            continue;
        }
        if (x >= e.size() || e[x] != c) return false;
        ++s;
        ++x;
    }
    return x == e.size();
}

}  // namespace detail

class StatementCapture {
  public:
    // Has every connection opened from now on report its statements. Once a process.
    static void install() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen)); }
    // Whether the connections opened from now on are traced.
    static void traceNewConnections(bool traced) { state().traced = traced; }
    // Statements of `db` (the replay's own connection) are never kept.
    static void exclude(sqlite3* db) {
        std::lock_guard lock(state().mutex);
        state().excluded.push_back(db);
    }
    static void start() {
        std::lock_guard lock(state().mutex);
        state().captured.clear();
        state().failures = 0;
        state().on = true;
    }
    // The statements kept since start(); `failures` counts those whose values could not be read.
    static std::vector<CapturedStatement> stop(int* failures = nullptr) {
        std::lock_guard lock(state().mutex);
        state().on = false;
        if (failures) *failures = state().failures;
        return std::move(state().captured);
    }

  private:
    struct State {
        std::mutex mutex;
        std::atomic<bool> on{false};
        std::atomic<bool> traced{false};
        std::vector<sqlite3*> excluded;
        std::vector<CapturedStatement> captured;
        int failures = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
    static int onOpen(sqlite3* db, char**, const void*) {
        if (state().traced) sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, nullptr);
        return SQLITE_OK;
    }
    static int onStatement(unsigned, void*, void* p, void* x) {
        if (!state().on.load(std::memory_order_relaxed)) return 0;
        auto* statement = static_cast<sqlite3_stmt*>(p);
        const char* text = static_cast<const char*>(x);
        // A trigger's statements come as a comment naming the trigger.
        if (text && text[0] == '-' && text[1] == '-') return 0;
        sqlite3* db = sqlite3_db_handle(statement);
        CapturedStatement captured{QByteArray(sqlite3_sql(statement)), {}};
        char* expanded = sqlite3_expanded_sql(statement);
        const bool read =
            expanded && detail::valuesOf(captured.sql, QByteArray(expanded), captured.values);
        sqlite3_free(expanded);
        std::lock_guard lock(state().mutex);
        for (sqlite3* excluded : state().excluded)
            if (excluded == db) return 0;
        if (!read) ++state().failures;
        state().captured.push_back(std::move(captured));
        return 0;
    }
};

class StatementReplay {
  public:
    explicit StatementReplay(sqlite3* db) : _db(db) {}
    StatementReplay(const StatementReplay&) = delete;
    StatementReplay& operator=(const StatementReplay&) = delete;
    ~StatementReplay() { forget(); }

    // Finalises the prepared statements (before the connection closes).
    void forget() {
        for (sqlite3_stmt* statement : std::as_const(_prepared)) sqlite3_finalize(statement);
        _prepared.clear();
    }

    // Runs the statements in order; false (with the error printed) at the first that fails.
    bool run(const std::vector<CapturedStatement>& statements) {
        for (const CapturedStatement& s : statements)
            if (!runOne(s)) return false;
        return true;
    }

  private:
    bool runOne(const CapturedStatement& s) {
        sqlite3_stmt*& statement = _prepared[s.sql];
        if (!statement &&
            sqlite3_prepare_v3(_db, s.sql.constData(), int(s.sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "replay: %s in %s\n", sqlite3_errmsg(_db), s.sql.constData());
            return false;
        }
        for (int i = 0; i < int(s.values.size()); ++i) {
            const ReplayValue& v = s.values[size_t(i)];
            switch (v.index()) {
                case 0:
                    sqlite3_bind_null(statement, i + 1);
                    break;
                case 1:
                    sqlite3_bind_int64(statement, i + 1, std::get<1>(v));
                    break;
                case 2:
                    sqlite3_bind_double(statement, i + 1, std::get<2>(v));
                    break;
                case 3:
                    sqlite3_bind_text(statement, i + 1, std::get<3>(v).constData(),
                                      int(std::get<3>(v).size()), SQLITE_STATIC);
                    break;
                default:
                    sqlite3_bind_blob(statement, i + 1, std::get<4>(v).constData(),
                                      int(std::get<4>(v).size()), SQLITE_STATIC);
            }
        }
        int rc;
        long long read = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                    case SQLITE_INTEGER:
                        read += sqlite3_column_int64(statement, c);
                        break;
                    case SQLITE_FLOAT:
                        read += (long long)sqlite3_column_double(statement, c);
                        break;
                    case SQLITE_NULL:
                        break;
                    default:
                        sqlite3_column_text(statement, c);
                        read += sqlite3_column_bytes(statement, c);
                }
            }
        }
        _read += read;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "replay: %s in %s\n", sqlite3_errmsg(_db), s.sql.constData());
            return false;
        }
        return true;
    }

    sqlite3* _db;
    QHash<QByteArray, sqlite3_stmt*> _prepared;
    long long _read = 0;
};

}  // namespace kordavel::bench
