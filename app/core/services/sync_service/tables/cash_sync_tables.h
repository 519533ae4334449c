#pragma once

#include "core/models/json/ordered_json.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/sync_service/tables/sync_table_config.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace kordavel {

class AppDatabase;
class TableInfo;

// A cash table (and the carriers' integrations) replicated column by column: on the wire a row
// is its columns under their SQL names, local links and markers left out. Rows are raw rows.
struct CashSyncTable {
    QString syncKey;
    QString sqlTable;
    // The local table, whose watchers hear of a delete.
    const TableInfo& (*table)(AppDatabase&) = nullptr;
    // The table's columns, readable on the connection's thread.
    const TableInfo& (*schema)() = nullptr;
    // Stored as 0 or 1, exchanged as booleans.
    QSet<QString> boolColumns{};
    // The unique column on which a pulled row meets the local one.
    QString naturalKey{};
    // Pulled rows are marked as having come from another device.
    bool marksFromSync = false;
    // Credentials: encrypted at rest, exchanged in the clear (over a secure channel only).
    QSet<QString> encryptedColumns{};

    // The wire form of a local row.
    OrderedJson push(const SqlRow& row) const;
    // Writes a server row: inserted, or merged into the local row of the same natural key.
    void pull(SqlSession& s, const QJsonObject& record) const;
};

// The ten descriptors in push order.
const QList<CashSyncTable>& cashSyncTables();

// The engines' configuration of a descriptor.
SyncTableConfig cashSyncConfig(const CashSyncTable& table);

}  // namespace kordavel
