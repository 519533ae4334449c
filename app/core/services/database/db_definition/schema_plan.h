#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kordavel {

class TableInfo;

// A text index is an FTS5 table over a table's column (`text_search_schema`), made by its
// statement like an index, and like an index never carried by a salvage.
enum class SchemaEntityKind { Table, Index, Trigger, TextIndex };

// One entity of the schema: a table (with its table object), or an index, text index or trigger
// (its name and its creation statement, run unchanged).
struct SchemaEntity {
    SchemaEntityKind kind = SchemaEntityKind::Table;
    QString name;
    QString createStatement;     // indexes and triggers
    TableInfo* table = nullptr;  // tables
};

// A table whose writes the outbox triggers capture, under its sync key.
struct SyncKeyEntry {
    QString key;
    QString table;  // SQL name
};

// The schema in creation order: the one list from which the entity positions, the sync keys and
// the outbox triggers come. Every trigger and index follows the tables that it reads. A
// planned entity enters the schema once its table is declared (and, for an index or trigger
// owned elsewhere, once its statement is filled in), so the list holds the whole schema ahead of
// the declarations.
namespace schema_plan {

struct Entry {
    SchemaEntityKind kind;
    QString name;
    QString table;      // tables: the SQL name; indexes and triggers: the table they are on
    QString statement;  // indexes and triggers; empty: not yet built here
};

const QList<Entry>& entries();
// The planned entry of that name, or nullptr.
const Entry* find(const QString& name);

// Every synchronised table with its key, in the order in which their triggers are created.
QList<SyncKeyEntry> syncKeys();
// The sync key of the table of that SQL name; empty when it is not synchronised.
QString syncKeyOf(const QString& table);
// The position of that entity in entries(), from 1; 0 when it is not planned.
int entityPosition(const QString& name);

// Triggers of older schemas that the upgrade and the repair drop.
const QStringList& obsoleteTriggers();

// The outbox trigger texts.
QString upsertTrigger(const QString& key, const QString& table, bool update);
QString deleteTrigger(const QString& key, const QString& table);

// Whether the changes of that key are recorded while the device is bound to no company: only
// the taxes', whose seeded rows every device holds alike and which are never queued whole at
// binding. Every other key records nothing until then; binding queues its stored rows.
bool capturedWhileUnbound(const QString& key);
// The names of every outbox trigger of the plan.
QStringList outboxTriggers();

}  // namespace schema_plan

}  // namespace kordavel
