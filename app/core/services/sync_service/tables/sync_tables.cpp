/*
 * Gathers the table configurations of each family into one registry and puts them in the order in
 * which tables are pushed. syncKeysInPushOrder is the single source of that order, inPushOrder
 * checks the gathered configurations against it, and syncTables keeps the result for the life of
 * the program. feedTables and configForSyncKey read that list, so a call to either may be the one
 * that builds it. wireTables is a separate list of record descriptions and is not ordered or
 * checked.
 */
#include "core/services/sync_service/tables/sync_tables.h"

#include "core/errors/app_exception.h"
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/tables/document_sync_configs.h"
#include "core/services/sync_service/tables/product_sync.h"
#include "core/services/sync_service/tables/stock_adjustment_sync.h"
#include "core/services/sync_service/tables/stock_delta_sync.h"
#include "core/services/sync_service/tables/stock_recipe_sync.h"
#include "core/services/sync_service/tables/stock_transformation_sync.h"

#include <QHash>

namespace kordavel {

// A key's position here is its place in the push. A new table needs an entry, after the tables it
// refers to wherever possible, or inPushOrder throws for its configuration.
const QStringList& syncKeysInPushOrder() {
    static const QStringList keys = {
        "file",
        "address",
        "tax",
        "partner",
        "account_move",
        "account_move_line",
        "product",
        "stock_delta",
        "product_catalog",
        "order",
        "order_line",
        "quote",
        "quote_line",
        "ticket",
        "ticket_line",
        "invoice",
        "invoice_line",
        "delivery",
        "delivery_line",
        "payment",
        "stock_recipe",
        "stock_recipe_line",
        "stock_transformation",
        "stock_transformation_line",
        "stock_adjustment",
        "coupon",
        "coupon_redemption",
        "cash_setting",
        "cash_user",
        "cash_register",
        "cash_session",
        "cash_transfer",
        "cash_movement",
        "cash_count",
        "cash_closing",
        "cash_audit_log",
        "integration",
    };
    return keys;
}

// Gives every known key a slot, moves each configuration into its own and then closes the gaps.
// Configurations for tax, file and partner come out as file, tax, partner.
QList<SyncTableConfig> inPushOrder(QList<SyncTableConfig> configs) {
    QHash<QString, qsizetype> positions;
    const QStringList& order = syncKeysInPushOrder();
    for (qsizetype i = 0; i < order.size(); ++i) positions.insert(order.at(i), i);
    QList<std::optional<SyncTableConfig>> placed(order.size());
    for (SyncTableConfig& config : configs) {
        const auto position = positions.constFind(config.syncKey);
        if (position == positions.cend())
            throw AppException(QStringLiteral("The sync key %1 has no place in the push order")
                                   .arg(config.syncKey));
        // Without this check the later configuration would silently replace the earlier one.
        if (placed[*position])
            throw AppException(
                QStringLiteral("The sync key %1 has two configurations").arg(config.syncKey));
        placed[*position] = std::move(config);
    }
    QList<SyncTableConfig> ordered;
    for (std::optional<SyncTableConfig>& config : placed) {
        // A key in the order without a configuration leaves its slot empty, and this raises no
        // error.
        if (config) ordered.append(std::move(*config));
    }
    return ordered;
}

// Built once, by the first caller. If inPushOrder throws, that exception reaches the caller and
// the list stays unbuilt, so the next call tries again.
const QList<SyncTableConfig>& syncTables() {
    static const QList<SyncTableConfig> tables = [] {
        QList<SyncTableConfig> all = coreSyncConfigs();
        all.append(documentSyncConfigs());
        all.append(stockSyncConfigs());
        return inPushOrder(std::move(all));
    }();
    return tables;
}

// The list holds plain pointers and owns nothing: the descriptions behind them must live as long
// as the program.
const QList<const WireTable*>& wireTables() {
    static const QList<const WireTable*> tables = [] {
        QList<const WireTable*> all = coreWireTables();
        all.append(partnerWireTables());
        all.append(orderWireTables());
        all.append(quoteTicketWireTables());
        all.append(documentLineWireTables());
        all.append(couponWireTables());
        all.append(productWireTables());
        all.append(&stockDeltaWireTable());
        all.append(stockRecipeWireTables());
        all.append(stockTransformationWireTables());
        all.append(&stockAdjustmentWireTable());
        return all;
    }();
    return tables;
}

// Derived from pushOnly alone, so changing that flag in a configuration is enough to add a table
// to the feed or take it out.
const QSet<QString>& feedTables() {
    static const QSet<QString> keys = [] {
        QSet<QString> feed;
        for (const SyncTableConfig& config : syncTables()) {
            if (!config.pushOnly) feed.insert(config.syncKey);
        }
        return feed;
    }();
    return keys;
}

// Points into the list held by syncTables, so the caller must not delete it and may keep it. The
// result is null for an unknown key and must be tested.
const SyncTableConfig* configForSyncKey(const QString& syncKey) {
    for (const SyncTableConfig& config : syncTables()) {
        if (config.syncKey == syncKey) return &config;
    }
    return nullptr;
}

}  // namespace kordavel
