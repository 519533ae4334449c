/*
 * Gathers the sync configurations of partners, sales documents, their lines, payments and coupons
 * into one list, then appends one configuration for each cash table.
 */
#include "core/services/sync_service/tables/document_sync_configs.h"

#include "core/services/sync_service/tables/cash_sync_tables.h"
#include "core/services/sync_service/tables/sync_tables.h"

namespace kordavel {

QList<SyncTableConfig> documentSyncConfigs() {
    // The list holds copies of the shared records, and each call builds a new list.
    QList<SyncTableConfig> configs = {
        partnerSyncConfig(),      orderSyncConfig(),
        orderLineSyncConfig(),    quoteSyncConfig(),
        quoteLineSyncConfig(),    ticketSyncConfig(),
        ticketLineSyncConfig(),   invoiceSyncConfig(),
        invoiceLineSyncConfig(),  deliverySyncConfig(),
        deliveryLineSyncConfig(), paymentSyncConfig(),
        couponSyncConfig(),       couponRedemptionSyncConfig(),
    };
    for (const CashSyncTable& table : cashSyncTables()) configs.append(cashSyncConfig(table));
    return configs;
}

}  // namespace kordavel
