#include "core/services/sync_service/company_sync/company_sync.h"

#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"

namespace kordavel {

QCoro::Task<void> CompanySync::markDirty() {
    return markDirty(_database.database());
}

QCoro::Task<void> CompanySync::markDirty(SqlRunner& in) {
    // One statement, so that two writers at once still queue one row.
    co_await in.execute(
        "INSERT INTO \"SyncOutbox\" (\"SyncKey\", \"RowID\", \"Operation\") "
        "SELECT 'company', 1, 'upsert' WHERE NOT EXISTS (SELECT 1 FROM \"SyncOutbox\" "
        "WHERE \"SyncKey\" = 'company' AND \"Claimed\" = 0)");
}

}  // namespace kordavel
