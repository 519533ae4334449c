/*
 * Finds the local order for a back end order id by running the shared foreign key lookup on the
 * Order table inside one unit of work.
 */
#include "core/services/sync_service/tables/remote_order_lookup.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"

namespace kordavel {

QCoro::Task<std::optional<qint64>> localIdForRemoteOrderId(DatabaseService& database,
                                                           std::optional<qint64> serverId) {
    if (!serverId) co_return std::nullopt;
    // The lambda captures this plain copy, so it needs neither the optional nor a reference into
    // it.
    const qint64 id = *serverId;
    co_return co_await database.database().unitOfWork([id](SqlSession& session) {
        return SyncFkHelpers::localIdForRemoteId(session, QStringLiteral("Order"), id);
    });
}

}  // namespace kordavel
