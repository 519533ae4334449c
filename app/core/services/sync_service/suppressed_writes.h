#pragma once

#include "core/services/database/connection/sql_session.h"

#include <type_traits>
#include <utility>

namespace kordavel {

// Runs `work` inside the caller's unit of work with the outbox triggers silenced, so that rows
// written on the back end's behalf are not queued to be sent back. A failure rolls the whole unit
// back, the marker row with it.
template <typename Work>
auto suppressedWrites(SqlSession& s, Work&& work) {
    s.execute(QStringLiteral("INSERT OR IGNORE INTO \"SyncSuppress\" (\"ID\") VALUES (1)"));
    if constexpr (std::is_void_v<decltype(work())>) {
        std::forward<Work>(work)();
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
    } else {
        auto result = std::forward<Work>(work)();
        s.execute(QStringLiteral("DELETE FROM \"SyncSuppress\""));
        return result;
    }
}

}  // namespace kordavel
