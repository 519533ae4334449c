#pragma once

// A replay's own connection, opened and set up as the application's: the same open flags (only
// one thread uses each, so no mutex) and the same settings, read from the application's own
// connection, so that neither side journals, syncs, caches or checks differently.

#include "core/services/database/db_definition/app_database.h"
#include "tests/bench/bench_support.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kordavel::bench {

using ConnectionSettings = std::vector<std::pair<std::string, std::string>>;

// The settings of the application's connection, read while it is open.
inline ConnectionSettings connectionSettings(AppDatabase& db) {
    static const char* const names[] = {
        "journal_mode",  "synchronous",     "foreign_keys",       "recursive_triggers",
        "temp_store",    "cache_size",      "cache_spill",        "automatic_index",
        "secure_delete", "mmap_size",       "wal_autocheckpoint", "journal_size_limit",
        "locking_mode",  "cell_size_check", "defer_foreign_keys", "trusted_schema",
        "page_size"};
    ConnectionSettings settings;
    for (const char* name : names)
        settings.emplace_back(name,
                              run(db.select(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))))
                                  .value(0)
                                  .value(QLatin1String(name))
                                  .toString()
                                  .toStdString());
    return settings;
}

namespace detail {

inline std::string pragmaValue(sqlite3* db, const std::string& pragma) {
    std::string value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, pragma.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

inline bool sameText(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace detail

// Opens `file` for a replay with the application's flags and `settings`; with `report`, prints
// each setting, the replay's default and what it became.
inline sqlite3* openLikeTheApplication(const QString& file, const ConnectionSettings& settings,
                                       bool report = false, bool readOnly = false) {
    sqlite3* db = nullptr;
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "the replay could not open %s\n", qPrintable(file));
        return db;
    }
    sqlite3_busy_timeout(db, 5000);
    for (const auto& [name, ours] : settings) {
        const std::string pragma = "PRAGMA " + name;
        const std::string before = detail::pragmaValue(db, pragma);
        if (!detail::sameText(before, ours))
            sqlite3_exec(db, (pragma + " = " + ours).c_str(), nullptr, nullptr, nullptr);
        if (!report) continue;
        const std::string after = detail::pragmaValue(db, pragma);
        std::printf("  %-20s application %-8s replay %s%s\n", name.c_str(), ours.c_str(),
                    before.c_str(), before == after ? "" : (" -> " + after).c_str());
    }
    return db;
}

}  // namespace kordavel::bench
