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

// A carried row whose parent row (a foreign key) was lost: taken out of the books, kept in the
// report with its values.
struct SetAsideRow {
    QString table;
    qint64 rowid = 0;
    QString parentTable;
    // Its columns and values, as a JSON object.
    QString values;
};

struct Salvage {
    QList<SalvagedTable> tables;
    QList<SetAsideRow> setAside;
    // Documents (a ticket, an invoice, an order...) left without any of their lines, documents
    // that kept only some (a stored total their lines no longer make, a ticket shorter than its
    // order), and journal entries whose lines no longer balance, by reference ("Ticket T-00012").
    QStringList documentsWithoutLines;
    QStringList documentsMissingLines;
    QStringList unbalancedEntries;

    qint64 rowsKept() const;
    // The tables of which some rows were lost, in schema order.
    QStringList tablesWithLosses() const;
    // The report kept beside the damaged file's copy: what was set aside and what is left
    // incomplete, for whoever puts the books right.
    QString report(const QString& path, const QString& copyPath) const;
};

// Inside a unit of work on an empty file with foreign keys off: creates the schema's tables,
// carries every row of the damaged copy at `copyPath` that can still be read (read on a
// connection of its own; a damaged page stops a scan, which goes on past it), creates the
// indexes, sets aside every carried row whose parent row was lost (PRAGMA foreign_key_check, until
// none is left), lists the documents and entries left incomplete, then creates the triggers (so
// that no trigger fires for a carried or set-aside row) and sets the schema version.
// Runs on the connection's thread. Fails when the copy's schema cannot be read (nothing can be
// carried) or the new file cannot be written.
Salvage salvageInto(SqlSession& session, const QString& copyPath,
                    const QList<SchemaEntity>& entities, int schemaVersion);

}  // namespace kordavel
