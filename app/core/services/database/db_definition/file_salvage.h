#pragma once

#include "core/services/database/db_definition/schema_plan.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kordavel {

class SqlSession;

// What a rebuild carried over from a damaged file, table by table.
struct SalvagedTable {
    QString table;
    qint64 kept = 0;
    // False when some of its rows could not be read (or not stored again).
    bool complete = true;
};

struct Salvage {
    QList<SalvagedTable> tables;

    qint64 rowsKept() const;
    // The tables of which some rows were lost, in schema order.
    QStringList tablesWithLosses() const;
};

// Inside a unit of work on an empty file with foreign keys off: creates the schema's tables,
// carries every row of the damaged copy at `copyPath` that can still be read (read on a
// connection of its own; a damaged page stops a scan, which goes on past it), then creates the
// indexes and triggers (so that no trigger fires for a carried row) and sets the schema version.
// Runs on the connection's thread. Fails when the copy's schema cannot be read (nothing can be
// carried) or the new file cannot be written.
Salvage salvageInto(SqlSession& session, const QString& copyPath,
                    const QList<SchemaEntity>& entities, int schemaVersion);

}  // namespace kordavel
