#pragma once

#include "core/helpers/async/wait_list.h"
#include "core/services/database/db_definition/database_rebuild.h"
#include "core/services/database/db_definition/db_definition.g.h"
#include "core/services/database/db_definition/schema_plan.h"

#include <functional>

namespace kordavel {

// The application's one database object. Its schema lifecycle (creation, upgrade, repair,
// reset, seeding) is installed as the connection's opening hook: it runs once, before the first
// statement is answered.
class AppDatabase : public GeneratedDatabase {
  public:
    static constexpr int kSchemaVersion = 15;
    // How long the user's notice of a rebuilt file stays on screen.
    static constexpr int kRebuildNoticeMs = DatabaseRebuild::kNoticeMs;

    // Whether a reset first keeps a copy of the file beside it.
    enum class KeepCopy { No, Yes };

    explicit AppDatabase(std::unique_ptr<DatabaseConnection> connection);

    int schemaVersion() const { return kSchemaVersion; }

    // The schema in creation order: every planned entity whose table this build declares.
    QList<SchemaEntity> allSchemaEntities();
    // The tables of allSchemaEntities, in the same order.
    QList<TableInfo*> allTables();
    // The entity of that SQL name (any case), if it is part of the schema.
    std::optional<SchemaEntity> schemaEntity(const QString& name);

    // Adds what the file lacks (tables, columns, indexes, triggers) and drops obsolete triggers;
    // answers what it did ("Table", "Table.Column", "name", "-name"). A failure resets the
    // file (after keeping a copy) and answers "<reset>".
    QCoro::Task<QStringList> repairSchema();
    // Drops and creates every entity and seeds the file again, all in one transaction.
    QCoro::Task<void> resetLocalData(KeepCopy keepCopy = KeepCopy::No);
    // Drops every trigger, view and table; foreign keys are enforced again afterwards.
    QCoro::Task<void> dropEverything();
    // Runs one seed text: pieces between ";" that are blank or start with "#" are skipped.
    QCoro::Task<void> initDb(QString sql);

    // The seed files, in the order they run.
    static const QStringList& seedFiles();

    // Opening sequence of a connection (installed as its opening hook). A file that SQLite
    // reports as no database or as malformed is copied aside, emptied and rebuilt.
    QCoro::Task<void> open(QueryExecutor& raw);

    // The start's check of the whole file, run once the first frame is out: SQLite reads every
    // page (PRAGMA quick_check) on a read-only connection of its own, on its own thread, so that
    // no statement of the application waits for it; damage it finds is repaired as
    // repairDamage does. Fails as the check does when the file cannot be read for another
    // reason (another program holding it locked).
    QCoro::Task<void> checkForDamage();
    // Repairs a file that a statement found damaged (SQLITE_CORRUPT), once no transaction is
    // open, every other statement waiting: when the integrity check confirms it, keeps a copy
    // of the file beside it, rebuilds the indexes (REINDEX), and when that is not enough builds
    // the file again with every row it can still read, table by table; the user is told what was
    // kept. Started by itself when a statement reports the damage; a call while one runs waits
    // for it. After a repair that failed, or a report the check did not confirm, no other is
    // tried on this object.
    QCoro::Task<void> repairDamage(QString reason);

    // The rebuilds and repairs of this object, oldest first.
    const QList<DatabaseRebuild>& rebuilds() const { return _rebuilds; }
    // Who tells the user of a rebuild (the screens): called for each rebuild already recorded,
    // then for each later one. The database only records; it shows nothing itself.
    using RebuildNotice = std::function<void(const DatabaseRebuild&)>;
    void setRebuildNotice(RebuildNotice notice);

  private:
    QList<SchemaEntity> entitiesOfPlan();
    QCoro::Task<void> openSequence(QueryExecutor& raw);
    QCoro::Task<void> keepCopyAndRecord(QueryExecutor& ex, QString reason);
    void damageReported(const QString& message);
    QCoro::Task<void> repairIn(QueryExecutor& ex, QString reason);
    void record(DatabaseRebuild rebuild);

    QList<DatabaseRebuild> _rebuilds;
    bool _opening = false;
    bool _repairing = false;
    bool _repairsStopped = false;
    WaitList _repairEnded;
    RebuildNotice _rebuildNotice;
};

}  // namespace kordavel
