#pragma once

// The statements one operation of the application really issues, captured from SQLite itself,
// and their replay on the SQLite C API: the limit an operation is measured against does the same
// work, statement for statement, each text prepared once on its connection.
//
// Capture: `StatementCapture::install()` (before the application opens its database) has SQLite
// report every connection the process opens, and each one's close, so that the capture never
// reaches a connection that is gone. Between `start()` and `stop()` every open connection, and
// any opened meanwhile, records each statement as it starts, with its bound values (read back
// from the statement's expanded text); outside a capture no statement is traced. Statements run
// by triggers are left out: the replayed statement fires them again. Start and stop while no
// connection is being opened or closed (both sides idle, between rounds).
//
// Replay: `Replay` runs a captured list on a connection of its own, each distinct text prepared
// on its first use and reset for the next, every row stepped through and every column read, as
// the application reads its answers.
//
// Checks that both sides did the same work: `StatementCapture::totalChanges()` (the rows every
// connection changed) and `tableRows()` (every table's rows as text).
//
// The starting file: `FileSnapshot` keeps the bytes of the database file and writes them back
// in place before each round, while no connection holds a transaction; every connection then
// finds the file changed and reads its pages afresh, the application's and the replay's alike,
// but keeps its schema and its prepared statements, as between two operations of a real session.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kordavel::bench {

struct BoundValue {
    int type = SQLITE_NULL;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string bytes;  // text or blob
};

struct CapturedStatement {
    std::string sql;  // as prepared, with its parameters
    std::vector<BoundValue> values;
};

namespace detail {

// One literal of an expanded statement, as SQLite writes a bound value; advances `e`.
inline bool parseLiteral(const char*& e, BoundValue& v) {
    if (std::strncmp(e, "NULL", 4) == 0) {
        v.type = SQLITE_NULL;
        e += 4;
        return true;
    }
    if (*e == '\'') {
        v.type = SQLITE_TEXT;
        for (++e;; ++e) {
            if (!*e) return false;
            if (*e == '\'') {
                if (e[1] != '\'') {
                    ++e;
                    return true;
                }
                ++e;
            }
            v.bytes += *e;
        }
    }
    if ((*e == 'x' || *e == 'X') && e[1] == '\'') {
        v.type = SQLITE_BLOB;
        e += 2;
        while (std::isxdigit(static_cast<unsigned char>(e[0])) &&
               std::isxdigit(static_cast<unsigned char>(e[1]))) {
            const char pair[3] = {e[0], e[1], 0};
            v.bytes += char(std::strtol(pair, nullptr, 16));
            e += 2;
        }
        if (*e != '\'') return false;
        ++e;
        return true;
    }
    if (std::strncmp(e, "zeroblob(", 9) == 0) {
        char* end = nullptr;
        const long n = std::strtol(e + 9, &end, 10);
        if (!end || *end != ')') return false;
        v.type = SQLITE_BLOB;
        v.bytes.assign(std::size_t(std::max(0L, n)), '\0');
        e = end + 1;
        return true;
    }
    const char* start = e;
    if (*e == '-' || *e == '+') ++e;
    bool real = false;
    while (std::isdigit(static_cast<unsigned char>(*e)) || *e == '.' || *e == 'e' || *e == 'E' ||
           ((*e == '-' || *e == '+') && (e[-1] == 'e' || e[-1] == 'E'))) {
        if (*e == '.' || *e == 'e' || *e == 'E') real = true;
        ++e;
    }
    if (e == start) return false;
    const std::string number(start, e);
    if (real) {
        v.type = SQLITE_FLOAT;
        v.real = std::strtod(number.c_str(), nullptr);
    } else {
        v.type = SQLITE_INTEGER;
        v.integer = std::strtoll(number.c_str(), nullptr, 10);
    }
    return true;
}

// The values bound to `original`'s parameters, read from its expanded text: outside the
// parameters the two texts are the same. As SQLite numbers them, "?NNN" is parameter NNN (met
// again, the same value, bound once) and a bare "?" is the one after the largest met so far;
// `out` holds them by number, one a parameter up to the largest.
inline bool boundValues(const char* o, const char* e, std::vector<BoundValue>& out) {
    std::vector<bool> seen;
    int largest = 0;
    while (*o) {
        const char c = *o;
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            do {
                if (*o != *e) return false;
                ++o;
                ++e;
            } while (*o && *o != close);
            if (!*o || *o != *e) return false;
            ++o;
            ++e;
            continue;
        }
        if (c == '-' && o[1] == '-') {
            while (*o && *o != '\n') {
                if (*o != *e) return false;
                ++o;
                ++e;
            }
            continue;
        }
        if (c == '?') {
            ++o;
            int number = 0;
            bool numbered = false;
            while (std::isdigit(static_cast<unsigned char>(*o))) {
                number = number * 10 + (*o++ - '0');
                numbered = true;
                if (number > 32766) return false;  // beyond SQLite's own limit
            }
            if (!numbered) number = largest + 1;
            if (number < 1) return false;
            BoundValue value;
            if (!parseLiteral(e, value)) return false;
            largest = std::max(largest, number);
            if (int(out.size()) < number) {
                out.resize(std::size_t(number));
                seen.resize(std::size_t(number), false);
            }
            if (!seen[std::size_t(number - 1)]) {
                out[std::size_t(number - 1)] = std::move(value);
                seen[std::size_t(number - 1)] = true;
            }
            continue;
        }
        if (c != *e) return false;
        ++o;
        ++e;
    }
    return *e == 0;
}

}  // namespace detail

class StatementCapture {
  public:
    static StatementCapture& instance() {
        static StatementCapture capture;
        return capture;
    }

    // Before the application's connection opens. Once a process.
    void install() {
        // Registering initializes SQLite, after which the application's first connection can no
        // longer turn SQLite's memory count off (a lock around every allocation): done here
        // first, as the application would.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&StatementCapture::opened));
    }

    // While both sides are idle: records every statement from now on.
    void start() {
        std::lock_guard lock(_mutex);
        _statements.clear();
        _unreadable = 0;
        _on = true;
        for (sqlite3* db : _connections) watch(db);
    }

    std::vector<CapturedStatement> stop() {
        std::lock_guard lock(_mutex);
        _on = false;
        for (sqlite3* db : _connections) watch(db);
        return std::move(_statements);
    }

    // Statements of the last capture whose values could not be read back (not kept).
    int unreadable() const {
        std::lock_guard lock(_mutex);
        return _unreadable;
    }
    // The connections open now (for checks).
    std::size_t connections() const {
        std::lock_guard lock(_mutex);
        return _connections.size();
    }
    // The rows every open connection has inserted, changed or deleted so far, together (read
    // while all of them are idle).
    sqlite3_int64 totalChanges() const {
        std::lock_guard lock(_mutex);
        sqlite3_int64 total = 0;
        for (sqlite3* db : _connections) total += sqlite3_total_changes64(db);
        return total;
    }

  private:
    // Every connection reports its close; while a capture runs, its statements too.
    void watch(sqlite3* db) {
        sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE | (_on ? SQLITE_TRACE_STMT : 0u),
                         &StatementCapture::traced, this);
    }

    static int opened(sqlite3* db, char**, const sqlite3_api_routines*) {
        StatementCapture& self = instance();
        std::lock_guard lock(self._mutex);
        self._connections.push_back(db);
        self.watch(db);
        return SQLITE_OK;
    }

    static int traced(unsigned event, void* context, void* p, void* x) {
        auto* self = static_cast<StatementCapture*>(context);
        if (event == SQLITE_TRACE_CLOSE) {
            std::lock_guard lock(self->_mutex);
            std::erase(self->_connections, static_cast<sqlite3*>(p));
            return 0;
        }
        const char* text = static_cast<const char*>(x);
        if (text && std::strncmp(text, "--", 2) == 0) return 0;  // a trigger's program
        auto* statement = static_cast<sqlite3_stmt*>(p);
        CapturedStatement captured;
        captured.sql = sqlite3_sql(statement);
        char* expanded = sqlite3_expanded_sql(statement);
        const bool read = expanded &&
                          detail::boundValues(captured.sql.c_str(), expanded, captured.values) &&
                          int(captured.values.size()) == sqlite3_bind_parameter_count(statement);
        sqlite3_free(expanded);
        std::lock_guard lock(self->_mutex);
        if (!self->_on) return 0;
        if (!read) {
            ++self->_unreadable;
            std::fprintf(stderr, "unreadable values: %s\n", captured.sql.c_str());
            return 0;
        }
        self->_statements.push_back(std::move(captured));
        return 0;
    }

    mutable std::mutex _mutex;
    bool _on = false;
    std::vector<sqlite3*> _connections;
    std::vector<CapturedStatement> _statements;
    int _unreadable = 0;
};

// How a list of statements divides, by what each statement does.
struct StatementCounts {
    int total = 0;
    int reads = 0;
    int writes = 0;
    int savepoints = 0;    // SAVEPOINT, RELEASE, ROLLBACK TO
    int transactions = 0;  // BEGIN, COMMIT, ROLLBACK
    int other = 0;
    int distinct = 0;
};

inline std::string firstWord(const std::string& sql) {
    std::string word;
    for (char c : sql) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (word.empty()) continue;
            break;
        }
        word += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return word;
}

inline StatementCounts countsOf(const std::vector<CapturedStatement>& statements) {
    StatementCounts counts;
    std::map<std::string, int> texts;
    for (const CapturedStatement& s : statements) {
        ++counts.total;
        ++texts[s.sql];
        const std::string word = firstWord(s.sql);
        std::string upper;
        for (char c : s.sql) upper += char(std::toupper(static_cast<unsigned char>(c)));
        if (word == "SELECT" || word == "WITH")
            ++counts.reads;
        else if (word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE")
            ++counts.writes;
        else if (word == "SAVEPOINT" || word == "RELEASE" ||
                 (word == "ROLLBACK" && upper.find(" TO ") != std::string::npos))
            ++counts.savepoints;
        else if (word == "BEGIN" || word == "COMMIT" || word == "END" || word == "ROLLBACK")
            ++counts.transactions;
        else
            ++counts.other;
    }
    counts.distinct = int(texts.size());
    return counts;
}

inline void printCounts(const char* what, const StatementCounts& c) {
    std::printf(
        "  %s: %d statements (%d reads, %d writes, %d savepoint statements, %d BEGIN/COMMIT, "
        "%d other; %d distinct texts)\n",
        what, c.total, c.reads, c.writes, c.savepoints, c.transactions, c.other, c.distinct);
}

// Every text with how often it ran, most frequent first (for KORDAVEL_BENCH_STATEMENTS=1).
inline void printStatements(const std::vector<CapturedStatement>& statements) {
    std::vector<std::string> order;
    QHash<QString, int> runs;
    for (const CapturedStatement& s : statements) {
        const QString key = QString::fromStdString(s.sql);
        if (!runs.contains(key)) order.push_back(s.sql);
        ++runs[key];
    }
    std::stable_sort(
        order.begin(), order.end(), [&runs](const std::string& a, const std::string& b) {
            return runs.value(QString::fromStdString(a)) > runs.value(QString::fromStdString(b));
        });
    for (const std::string& sql : order)
        std::printf("    %4d x %.160s\n", runs.value(QString::fromStdString(sql)), sql.c_str());
}

// The captured statements on a connection of their own, each text prepared on its first use.
class Replay {
  public:
    Replay(sqlite3* db, std::vector<CapturedStatement> statements)
        : _db(db), _statements(std::move(statements)), _order(_statements.size(), nullptr) {}
    ~Replay() {
        for (const auto& [sql, statement] : _prepared) sqlite3_finalize(statement);
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // Runs every statement in order, reading every column of every row; the failures (the
    // first is printed).
    int run() {
        int failures = 0;
        for (std::size_t i = 0; i < _statements.size(); ++i) {
            sqlite3_stmt* statement = _order[i] ? _order[i] : prepared(i);
            if (!statement) {
                ++failures;
                continue;
            }
            const std::vector<BoundValue>& values = _statements[i].values;
            for (int p = 0; p < int(values.size()); ++p) bind(statement, p + 1, values[p]);
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                const int columns = sqlite3_column_count(statement);
                for (int c = 0; c < columns; ++c) {
                    switch (sqlite3_column_type(statement, c)) {
                        case SQLITE_INTEGER:
                            _checksum += std::size_t(sqlite3_column_int64(statement, c));
                            break;
                        case SQLITE_FLOAT:
                            _checksum += std::size_t(sqlite3_column_double(statement, c));
                            break;
                        case SQLITE_TEXT:
                            sqlite3_column_text(statement, c);
                            _checksum += std::size_t(sqlite3_column_bytes(statement, c));
                            break;
                        case SQLITE_BLOB:
                            sqlite3_column_blob(statement, c);
                            _checksum += std::size_t(sqlite3_column_bytes(statement, c));
                            break;
                        default:
                            break;
                    }
                }
            }
            if (rc != SQLITE_DONE) {
                if (++failures == 1)
                    std::fprintf(stderr, "replay: %s\n  %s\n", sqlite3_errmsg(_db),
                                 _statements[i].sql.c_str());
            }
            sqlite3_reset(statement);
        }
        return failures;
    }

  private:
    static void bind(sqlite3_stmt* statement, int index, const BoundValue& v) {
        switch (v.type) {
            case SQLITE_INTEGER:
                sqlite3_bind_int64(statement, index, v.integer);
                break;
            case SQLITE_FLOAT:
                sqlite3_bind_double(statement, index, v.real);
                break;
            case SQLITE_TEXT:
                sqlite3_bind_text64(statement, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC,
                                    SQLITE_UTF8);
                break;
            case SQLITE_BLOB:
                sqlite3_bind_blob64(statement, index, v.bytes.data(), v.bytes.size(),
                                    SQLITE_STATIC);
                break;
            default:
                sqlite3_bind_null(statement, index);
                break;
        }
    }

    // The statement of the i-th text, prepared when the text is first met; null when it does not
    // prepare (printed once).
    sqlite3_stmt* prepared(std::size_t i) {
        const std::string& sql = _statements[i].sql;
        auto it = _prepared.find(sql);
        if (it == _prepared.end()) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                   nullptr) != SQLITE_OK)
                std::fprintf(stderr, "prepare: %s\n  %s\n", sqlite3_errmsg(_db), sql.c_str());
            it = _prepared.emplace(sql, statement).first;
        }
        _order[i] = it->second;
        return it->second;
    }

    sqlite3* _db;
    std::vector<CapturedStatement> _statements;
    std::map<std::string, sqlite3_stmt*> _prepared;
    // The prepared statement of each captured one, once met.
    std::vector<sqlite3_stmt*> _order;
    std::size_t _checksum = 0;
};

// Every table's rows as text, one string a table, in rowid order: what two runs from the same
// file must both leave behind.
inline std::map<std::string, std::vector<std::string>> tableRows(sqlite3* db) {
    std::map<std::string, std::vector<std::string>> tables;
    std::vector<std::string> names;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%' ORDER BY name",
                       -1, &list, nullptr);
    while (list && sqlite3_step(list) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& name : names) {
        std::string quoted = "\"";
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        sqlite3_stmt* rows = nullptr;
        // Tables without rowid are read in their key's order.
        if (sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted + " ORDER BY rowid").c_str(), -1,
                               &rows, nullptr) != SQLITE_OK)
            sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted).c_str(), -1, &rows, nullptr);
        std::vector<std::string>& out = tables[name];
        while (rows && sqlite3_step(rows) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                if (c) row += '|';
                const int type = sqlite3_column_type(rows, c);
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, c));
                row += type == SQLITE_NULL ? std::string("NULL")
                                           : std::to_string(type) + ":" + (text ? text : "");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(rows);
    }
    return tables;
}

// A database file's content, kept in memory and written back before each round.
class FileSnapshot {
  public:
    // Its connections stay open for the whole run (the statement capture keeps every
    // connection it has seen).
    explicit FileSnapshot(const QString& path) : _path(path.toUtf8()) {
        sqlite3_open_v2(":memory:", &_copy, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_open_v2(_path.constData(), &_file, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(_file, 5000);
    }
    ~FileSnapshot() {
        sqlite3_close_v2(_file);
        sqlite3_close_v2(_copy);
    }
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;

    void take() {
        copy(false);
        _schemaVersion = schemaVersion();
    }
    void restore() { copy(true); }

  private:
    // Page by page through SQLite, as one write transaction on the file: the connections open
    // on it see the change, and the write-ahead log holds it like any other commit (writing
    // the file's bytes underneath would leave their caches and the log as they were).
    void copy(bool back) {
        sqlite3* file = _file;
        sqlite3* to = back ? file : _copy;
        sqlite3* from = back ? _copy : file;
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        const int done = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
        if (backup) sqlite3_backup_finish(backup);
        if (done != SQLITE_DONE)
            std::fprintf(stderr, "cannot %s %s: %s\n", back ? "restore" : "copy", _path.constData(),
                         sqlite3_errmsg(to));
        // The copy moves the schema's version on, which makes every open connection read the
        // schema again and prepare each statement anew: a till between two sales never does.
        // The schema written back is the one they hold, so its version is put back too; they
        // still see new pages and drop their caches.
        if (back) {
            const std::string set = "PRAGMA schema_version = " + std::to_string(_schemaVersion);
            if (sqlite3_exec(file, set.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                std::fprintf(stderr, "cannot set the schema version of %s: %s\n", _path.constData(),
                             sqlite3_errmsg(file));
        }
        // Every round starts with the log folded in: no side pays for a checkpoint left over.
        if (back)
            sqlite3_wal_checkpoint_v2(file, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }

    sqlite3_int64 schemaVersion() const {
        sqlite3_stmt* statement = nullptr;
        sqlite3_int64 version = 0;
        if (sqlite3_prepare_v2(_file, "PRAGMA schema_version", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return version;
    }

    QByteArray _path;
    sqlite3* _copy = nullptr;
    sqlite3* _file = nullptr;
    sqlite3_int64 _schemaVersion = 0;
};

}  // namespace kordavel::bench
