#include "core/services/sync_service/tables/sync_tables.h"

namespace kordavel {

QList<SyncTableConfig> documentSyncConfigs() {
    return {};
}

}  // namespace kordavel
