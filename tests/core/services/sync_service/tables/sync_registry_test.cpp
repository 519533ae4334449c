/*
 * Guards the fixed order in which tables are pushed and the registry of configurations built on
 * it. syncKeysInPushOrder gives the order, inPushOrder sorts configurations by it, and syncTables
 * with configForSyncKey exposes the result. The order puts parents before their children, so that
 * a parent can have its server id by the time a child refers to it.
 */
#include "core/services/sync_service/tables/core_sync_configs.h"
#include "core/services/sync_service/tables/sync_tables.h"

#include <QSet>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(SyncRegistryTest, ThePushOrderHoldsThirtySevenUniqueKeysParentsFirst) {
    const QStringList& keys = syncKeysInPushOrder();
    EXPECT_EQ(keys.size(), 37);
    // A set drops duplicates, so a size equal to the list's proves the keys unique.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 37);
    EXPECT_EQ(keys.mid(0, 3), (QStringList{"file", "address", "tax"}));
    // From index 27 on, the last 10 of the 37 keys are compared in full.
    EXPECT_EQ(keys.mid(27),
              (QStringList{"cash_setting", "cash_user", "cash_register", "cash_session",
                           "cash_transfer", "cash_movement", "cash_count", "cash_closing",
                           "cash_audit_log", "integration"}));
    // Each table's parents come before it.
    const std::pair<const char*, const char*> parentFirst[] = {
        {"account_move", "account_move_line"},
        {"order", "order_line"},
        {"quote", "quote_line"},
        {"ticket", "ticket_line"},
        {"invoice", "invoice_line"},
        {"delivery", "delivery_line"},
        {"stock_recipe", "stock_recipe_line"},
        {"stock_transformation", "stock_transformation_line"},
        {"coupon", "coupon_redemption"},
        {"product", "stock_delta"},
        {"address", "partner"},
        {"tax", "product_catalog"},
    };
    for (const auto& [parent, child] : parentFirst)
        EXPECT_LT(keys.indexOf(parent), keys.indexOf(child)) << parent << " " << child;
}

TEST(SyncRegistryTest, TheRegistryFollowsThePushOrder) {
    const QStringList& order = syncKeysInPushOrder();
    // Starting at -1 lets the first key stand at index 0. Requiring strictly growing positions
    // also catches a repeated key and one that is absent from the order, whose index would be -1.
    qsizetype last = -1;
    for (const SyncTableConfig& config : syncTables()) {
        const qsizetype at = order.indexOf(config.syncKey);
        EXPECT_GT(at, last) << config.syncKey.toStdString();
        last = at;
        EXPECT_EQ(config.chunkSize, config.syncKey == "file" ? 5 : 20);
        EXPECT_EQ(config.pushOnly, config.syncKey == "stock_delta");
        // A table that is only pushed must not be asked for in the feed, so the two properties are
        // exact opposites.
        EXPECT_EQ(feedTables().contains(config.syncKey), !config.pushOnly);
        // Compares addresses, so the lookup has to return the registry's own element and not a
        // copy.
        EXPECT_EQ(configForSyncKey(config.syncKey), &config);
        EXPECT_TRUE(config.table && config.localIdOf && config.rowsByIds && config.setRemoteId &&
                    config.maxRemoteId && config.hasRemoteId && config.applyPulled &&
                    config.toWire);
    }
    for (const char* key : {"file", "address", "tax", "account_move", "account_move_line"})
        EXPECT_NE(configForSyncKey(key), nullptr) << key;
    // Unknown keys give a null pointer instead of an error, and matching is case-sensitive: "tax"
    // is found, "Tax" is not.
    EXPECT_EQ(configForSyncKey("company"), nullptr);
    EXPECT_EQ(configForSyncKey("Tax"), nullptr);
    EXPECT_EQ(configForSyncKey(""), nullptr);
    EXPECT_FALSE(feedTables().contains("stock_delta"));
}

// Refusing both mistakes keeps positions unambiguous: a key outside the order has no place, and
// one given twice would have two configurations.
TEST(SyncRegistryTest, AKeyOutsideThePushOrderOrGivenTwiceIsRefused) {
    SyncTableConfig stray = taxSyncConfig();
    stray.syncKey = "taxes";
    EXPECT_THROW(inPushOrder({taxSyncConfig(), stray}), AppException);
    EXPECT_THROW(inPushOrder({taxSyncConfig(), taxSyncConfig()}), AppException);
    // Passed as line, file, move and returned as file, move, line. Keys of the order that were not
    // passed are simply absent.
    const QList<SyncTableConfig> ordered =
        inPushOrder({accountMoveLineSyncConfig(), fileSyncConfig(), accountMoveSyncConfig()});
    ASSERT_EQ(ordered.size(), 3);
    EXPECT_EQ(ordered[0].syncKey, "file");
    EXPECT_EQ(ordered[1].syncKey, "account_move");
    EXPECT_EQ(ordered[2].syncKey, "account_move_line");
}

}  // namespace
}  // namespace kordavel
