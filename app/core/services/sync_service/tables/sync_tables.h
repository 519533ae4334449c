#pragma once

#include "core/services/sync_service/tables/sync_table_config.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kordavel {

// Every synchronised table's sync key in push order: parents before the rows that refer to
// them, the cash tables last in the order of their descriptors. The company row is not here: it
// has its own client.
const QStringList& syncKeysInPushOrder();

// The configuration of every synchronised table, in push order; built on first use, never
// changed afterwards.
const QList<SyncTableConfig>& syncTables();
// The keys that are pulled and followed in the change feed: all but the push-only ones.
const QSet<QString>& feedTables();
// The configuration of that key; none for an unknown key (the company's included).
const SyncTableConfig* configForSyncKey(const QString& syncKey);

// The configurations of each family of tables, gathered by the registry.
QList<SyncTableConfig> coreSyncConfigs();      // files, addresses, taxes, the journal
QList<SyncTableConfig> documentSyncConfigs();  // partners, sales documents, coupons, cash
QList<SyncTableConfig> stockSyncConfigs();     // products, stock deltas, recipes, stock moves

struct WireTable;
// The tables whose records are described field by field, in no particular order.
const QList<const WireTable*>& wireTables();

// Orders `configs` by the push order; a key outside it, or one given twice, is an error.
QList<SyncTableConfig> inPushOrder(QList<SyncTableConfig> configs);

}  // namespace kordavel
