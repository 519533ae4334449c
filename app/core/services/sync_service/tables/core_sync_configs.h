#pragma once

#include "core/services/sync_service/tables/sync_table_config.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

struct WireTable;

// Stored files: pushed five at a time with their content; a pulled file already held under its
// file id only records its server id.
const SyncTableConfig& fileSyncConfig();
const SyncTableConfig& addressSyncConfig();
// A pulled tax adopts a local tax of equal content that no server tax holds yet.
const SyncTableConfig& taxSyncConfig();
const SyncTableConfig& accountMoveSyncConfig();
const SyncTableConfig& accountMoveLineSyncConfig();
// The descriptions of these tables' records, in push order.
const QList<const WireTable*>& coreWireTables();

// The local table of the document an entry of that source type was posted for (a reversal,
// "..._CANCEL", has its entry's source); none for the sources that are not synchronised
// documents (cash, capital).
std::optional<QString> accountMoveSourceTable(const QString& sourceType);

// Queues for the push every tax that no server tax holds: run once the taxes of the company have
// been pulled, so that the seeded taxes the server already knows are adopted, not duplicated,
// and the ones it lacks reach it. The number queued.
qint64 queueUnlinkedTaxes(SqlSession& s);

}  // namespace kordavel
