/*
 * Each function reads one carrier's stored access.
 */
#include "apps/core/delivery/application/carrier_access.h"

namespace kordavel {

QCoro::Task<std::optional<DeliveryIntegration>> platformAccess(DatabaseService& database,
                                                               Clock& clock) {
    DeliveryIntegrationStore store(database, clock);
    // Awaiting here, instead of returning the store's own task, keeps the local store alive in the
    // coroutine frame until the read has finished.
    co_return co_await store.get();
}

QCoro::Task<std::optional<YalidineIntegration>> yalidineAccess(DatabaseService& database,
                                                               Clock& clock) {
    YalidineIntegrationStore store(database, clock);
    co_return co_await store.get();
}

}  // namespace kordavel
