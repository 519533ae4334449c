#include "core/services/database/db_definition/app_database.h"

#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/memory/free_memory.h"
#include "core/services/database/connection/background_connection.h"
#include "core/services/database/connection/sql_session.h"
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/db_definition/account_balance_schema.h"
#include "core/services/database/db_definition/file_salvage.h"
#include "core/services/database/db_definition/text_search_schema.h"
#include "core/services/database/platform/platform_app.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <sqlite3.h>

namespace kordavel {

namespace {

using Kind = SchemaEntityKind;

// Runs the lifecycle's statements through a database or an open transaction, which log them.
class RunnerExecutor : public QueryExecutor {
  public:
    explicit RunnerExecutor(SqlRunner& runner) : _runner(runner) {}
    QCoro::Task<SqlRows> runSelect(QString sql, SqlArgs args) override {
        return _runner.selectArgs(std::move(sql), std::move(args));
    }
    QCoro::Task<qint64> runInsert(QString sql, SqlArgs args) override {
        return _runner.insertArgs(std::move(sql), std::move(args));
    }
    // The executor's callers take the count as it comes.
    QCoro::Task<qint64> runUpdate(QString sql, SqlArgs args) override {
        co_return co_await _runner.updateArgs(std::move(sql), std::move(args));
    }
    QCoro::Task<qint64> runDelete(QString sql, SqlArgs args) override {
        co_return co_await _runner.removeArgs(std::move(sql), std::move(args));
    }
    QCoro::Task<void> runCustom(QString sql, SqlArgs args) override {
        return _runner.executeArgs(std::move(sql), std::move(args));
    }
    QCoro::Task<void> runBatched(BatchedStatements batch) override {
        return _runner.batch(std::move(batch));
    }
    QCoro::Task<std::unique_ptr<TransactionExecutor>> beginTransaction() override {
        throw AppException(QStringLiteral("Nested transactions are not used by the schema."));
    }

  private:
    SqlRunner& _runner;
};

QString quoted(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QCoro::Task<QSet<QString>> presentNames(QueryExecutor& ex) {
    const SqlRows rows = co_await ex.runSelect(
        QStringLiteral("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"), {});
    QSet<QString> names;
    for (const SqlRow& row : rows) names.insert(row.at(0).toString().toLower());
    co_return names;
}

// What the file's schema holds: every name (lower case), and the stored definition of each table.
struct StoredSchema {
    QSet<QString> names;
    QHash<QString, QString> tableDefinitions;
};

QCoro::Task<StoredSchema> storedSchema(QueryExecutor& ex) {
    const SqlRows rows = co_await ex.runSelect(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"),
        {});
    StoredSchema schema;
    schema.names.reserve(rows.size());
    for (const SqlRow& row : rows) {
        const QString name = row.at(1).toString().toLower();
        schema.names.insert(name);
        if (row.at(0).toString() == u"table")
            schema.tableDefinitions.insert(name, row.at(2).toString());
    }
    co_return schema;
}

// The text SQLite keeps for a table made by createTableStatement(): "CREATE TABLE " and the
// statement from the table's name on, without IF NOT EXISTS and the closing semicolon. A table
// stored so has exactly the plan's columns; one altered since, or made by another version, does
// not match and has its columns read.
QString storedDefinitionOf(const TableInfo& table) {
    static const QString made = QStringLiteral("CREATE TABLE IF NOT EXISTS ");
    QString text = table.createTableStatement();
    if (!text.startsWith(made)) return {};
    text.replace(0, made.size(), QStringLiteral("CREATE TABLE "));
    if (text.endsWith(u';')) text.chop(1);
    return text;
}

// The columns of the named tables, by lower-case table name, in one statement.
QCoro::Task<QHash<QString, QSet<QString>>> columnNamesOf(QueryExecutor& ex, QStringList tables) {
    QHash<QString, QSet<QString>> columns;
    if (tables.isEmpty()) co_return columns;
    SqlArgs names;
    names.append(QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(tables)).toJson(QJsonDocument::Compact)));
    const SqlRows rows = co_await ex.runSelect(
        QStringLiteral("SELECT m.name, p.name FROM sqlite_master AS m "
                       "JOIN pragma_table_info(m.name) AS p WHERE m.type = 'table' "
                       "AND lower(m.name) IN (SELECT value FROM json_each(?))"),
        std::move(names));
    for (const SqlRow& row : rows)
        columns[row.at(0).toString().toLower()].insert(row.at(1).toString().toLower());
    co_return columns;
}

QCoro::Task<QSet<QString>> columnNames(QueryExecutor& ex, QString table) {
    const SqlRows rows = co_await ex.runSelect(
        QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')'), {});
    QSet<QString> names;
    for (const SqlRow& row : rows)
        names.insert(row.value(QStringLiteral("name")).toString().toLower());
    co_return names;
}

QCoro::Task<void> createEntity(QueryExecutor& ex, SchemaEntity entity) {
    if (entity.kind == Kind::Table)
        co_await ex.runCustom(entity.table->createTableStatement(), {});
    else
        co_await ex.runCustom(entity.createStatement, {});
    const QStringList settings = text_search_schema::settingStatements(entity.name);
    for (const QString& statement : settings) co_await ex.runCustom(statement, {});
}

QCoro::Task<void> dropAll(QueryExecutor& ex) {
    const SqlRows rows = co_await ex.runSelect(
        QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND "
                       "type IN ('trigger', 'view', 'table')"),
        {});
    for (const char* kind : {"trigger", "view", "table"}) {
        const QString type = QString::fromLatin1(kind);
        for (const SqlRow& row : rows) {
            if (row.at(0).toString() != type) continue;
            co_await ex.runCustom(QStringLiteral("DROP ") + type.toUpper() +
                                      QStringLiteral(" IF EXISTS ") + quoted(row.at(1).toString()),
                                  {});
        }
    }
}

void addSeed(BatchedStatements& batch, const QString& text) {
    const QStringList pieces = text.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const QString visible = piece.trimmed();
        if (visible.isEmpty() || visible.startsWith(QLatin1Char('#'))) continue;
        batch.add(piece);
    }
}

QCoro::Task<void> runSeed(QueryExecutor& ex, QString text) {
    BatchedStatements batch;
    addSeed(batch, text);
    co_await ex.runBatched(std::move(batch));
}

QString seedText(const QString& name) {
    static QHash<QString, QString> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd()) return *found;
    QFile file(QStringLiteral(":/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("Failed to load the seed file ") + name +
                           QStringLiteral(": ") + file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    cache.insert(name, text);
    return text;
}

QStringList loadSeeds() {
    QStringList texts;
    for (const QString& name : AppDatabase::seedFiles()) texts.append(seedText(name));
    return texts;
}

// Inside one transaction, with foreign keys off: the whole schema again, seeded, at version 9.
QCoro::Task<void> rebuildInside(QueryExecutor& ex, QList<SchemaEntity> entities,
                                QStringList seeds) {
    co_await dropAll(ex);
    // A first start waits for this before its first frame: the schema and each seed file go in
    // one round trip each, not one per statement.
    BatchedStatements creates;
    for (const SchemaEntity& entity : entities) {
        creates.add(entity.kind == Kind::Table ? entity.table->createTableStatement()
                                               : entity.createStatement);
        for (const QString& statement : text_search_schema::settingStatements(entity.name))
            creates.add(statement);
    }
    co_await ex.runBatched(std::move(creates));
    // Seed rows are every device's own: the first pull links them to the server's equal rows and
    // queues only those the server lacks. Queued here, every device would push them again, and a
    // fresh device, its outbox not empty, could not bind to its company.
    const bool suppresses =
        std::any_of(entities.begin(), entities.end(), [](const SchemaEntity& e) {
            return e.kind == Kind::Table && e.name == QLatin1String("SyncSuppress");
        });
    if (suppresses)
        co_await ex.runCustom(
            QStringLiteral("INSERT OR IGNORE INTO \"SyncSuppress\" (\"ID\") VALUES (1)"), {});
    for (const QString& text : seeds) co_await runSeed(ex, text);
    if (suppresses) co_await ex.runCustom(QStringLiteral("DELETE FROM \"SyncSuppress\""), {});
    const bool hasCategories =
        std::any_of(entities.begin(), entities.end(), [](const SchemaEntity& e) {
            return e.kind == Kind::Table && e.name == QLatin1String("ProductCategory");
        });
    if (hasCategories)
        co_await ex.runCustom(
            QStringLiteral("INSERT INTO \"ProductCategory\" (\"ID\", \"Name\", \"Path\", "
                           "\"parent_ID\") VALUES (1, 'Tous les produits', '', NULL)"),
            {});
    // Foreign keys are off while the schema is rebuilt; the seeds must still hold them.
    const SqlRows broken = co_await ex.runSelect(QStringLiteral("PRAGMA foreign_key_check"), {});
    if (!broken.isEmpty())
        throw AppException(QStringLiteral("The seed data breaks a foreign key of the table ") +
                           broken.first().at(0).toString() + QLatin1Char('.'));
    co_await ex.runCustom(
        QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion), {});
}

// Rebuilds the file through `ex` (a raw connection or the database) in one transaction.
template <typename Begin>
QCoro::Task<void> rebuild(QueryExecutor& ex, Begin begin, QList<SchemaEntity> entities) {
    const QStringList seeds = loadSeeds();
    co_await ex.runCustom(QStringLiteral("PRAGMA foreign_keys = OFF"), {});
    std::exception_ptr error;
    try {
        co_await begin([&](QueryExecutor& tx) { return rebuildInside(tx, entities, seeds); });
    } catch (...) {
        error = std::current_exception();
    }
    co_await ex.runCustom(QStringLiteral("PRAGMA foreign_keys = ON"), {});
    if (error) std::rethrow_exception(error);
}

// The salvage's report beside the copy of the damaged file ("<copy>.report.txt"), as the copy
// is: readable by the owner alone. Answers its path; none when it could not be written (the log
// says so, and the copy still holds every row).
QString writeReport(const Salvage& salvage, const QString& path, const QString& copy) {
    const QString reportPath = copy + QStringLiteral(".report.txt");
    QFile file(reportPath);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (written) {
        // Before a byte is in it: the rows it holds are the books'.
        PlatformInterface::restrictToOwner(reportPath);
        written = file.write(salvage.report(path, copy).toUtf8()) >= 0 && file.flush();
    }
    if (!written) {
        Logger::error(QStringLiteral("The repair's report could not be written to ") + reportPath);
        return QString();
    }
    return reportPath;
}

QCoro::Task<QString> mainFilePath(QueryExecutor& ex) {
    const SqlRows files = co_await ex.runSelect(QStringLiteral("PRAGMA database_list"), {});
    for (const SqlRow& row : files)
        if (row.value(QStringLiteral("name")).toString() == QLatin1String("main"))
            co_return row.value(QStringLiteral("file")).toString();
    co_return QString();
}

// How a copy is made: through SQLite (a whole, consistent file), or byte for byte (a damaged
// file as it is, for whoever looks into it later).
enum class CopyAs { Database, Bytes };

// A copy of the file beside it, before a reset that nobody asked for. Answers the copy's path
// (empty when there is no file to copy).
QCoro::Task<QString> keepCopy(QueryExecutor& ex, QString reason, CopyAs as = CopyAs::Database) {
    const QString path = co_await mainFilePath(ex);
    if (path.isEmpty() || !QFileInfo::exists(path)) co_return QString();
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = path + QLatin1Char('.') + stamp + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) +
               QStringLiteral(".bak");
    bool copied = as == CopyAs::Database;
    SqlArgs target;
    target.append(copy);
    try {
        if (copied) co_await ex.runCustom(QStringLiteral("VACUUM INTO ?"), std::move(target));
    } catch (...) {
        Logger::warning(QStringLiteral("SQLite cannot copy the database (") +
                        failureDetail(std::current_exception()) +
                        QStringLiteral("): it is copied byte for byte"));
        copied = false;
    }
    // A file that SQLite cannot read whole is still copied byte for byte, with what its
    // write-ahead log holds: folded into the file first when SQLite can, else copied beside.
    if (!copied) {
        try {
            co_await ex.runSelect(QStringLiteral("PRAGMA journal_mode = DELETE"), {});
        } catch (...) {
        }
        QFile::remove(copy);
        copied = QFile::copy(path, copy);
        const QString log = path + QStringLiteral("-wal");
        if (copied && QFileInfo(log).size() > 0) {
            QFile::remove(copy + QStringLiteral("-wal"));
            copied = QFile::copy(log, copy + QStringLiteral("-wal"));
            if (copied) PlatformInterface::restrictToOwner(copy + QStringLiteral("-wal"));
        }
    }
    if (!copied)
        throw AppException(
            QStringLiteral("Failed to keep a copy of the database before resetting it (") + reason +
            QStringLiteral(")."));
    PlatformInterface::restrictToOwner(copy);
    Logger::warning(QStringLiteral("Database kept aside (") + reason +
                    QStringLiteral("): the file ") + path + QStringLiteral(" was copied to ") +
                    copy);
    co_return copy;
}

// Empties a file that SQLite cannot read, under the open connection, which then sees a new,
// empty database in the rollback journal's mode. A journal left beside it would be played back
// into the empty file: it goes too. The write-ahead log and its index stay, emptied, since the
// connection may hold them open: the emptied index makes it read the log afresh (now nothing),
// and leaving the log then has it read the emptied file. In the rollback journal's mode every
// write reaches the file itself, so the new file is whole even if the program ends right after.
QCoro::Task<void> emptyDamagedFile(QueryExecutor& ex, QString path) {
    QFile::remove(path + QStringLiteral("-journal"));
    QFile log(path + QStringLiteral("-wal"));
    if (log.exists() && !log.resize(0))
        throw AppException(QStringLiteral("Failed to empty the write-ahead log of ") + path +
                           QStringLiteral(": ") + log.errorString());
    QFile index(path + QStringLiteral("-shm"));
    if (index.exists()) {
        const qint64 size = index.size();
        if (!index.open(QIODevice::ReadWrite) || index.write(QByteArray(size, '\0')) != size)
            throw AppException(QStringLiteral("Failed to empty the log index of ") + path +
                               QStringLiteral(": ") + index.errorString());
        index.close();
    }
    QFile file(path);
    if (!file.resize(0))
        throw AppException(QStringLiteral("Failed to empty the damaged database file ") + path +
                           QStringLiteral(": ") + file.errorString());
    co_await ex.runSelect(QStringLiteral("PRAGMA journal_mode = DELETE"), {});
}

struct Context {
    AppDatabase& db;
    QueryExecutor& ex;
};

// A column that a step adds; a table that the file lacks is created whole instead.
QCoro::Task<void> addColumn(Context c, QString tableName, QString columnName) {
    TableInfo* table = c.db.tableBySqlName(tableName);
    if (!table) co_return;
    const ColumnInfo* column = table->columnByName(columnName);
    const QSet<QString> present = co_await presentNames(c.ex);
    if (!present.contains(tableName.toLower())) {
        co_await c.ex.runCustom(table->createTableStatement(), {});
        co_return;
    }
    if (!column) co_return;
    const QSet<QString> columns = co_await columnNames(c.ex, tableName);
    if (!columns.contains(columnName.toLower()))
        co_await c.ex.runCustom(table->addColumnStatement(*column), {});
}

// An entity that a step creates, unless the file has it; a trigger or index whose table the
// file lacks is left to the repair.
QCoro::Task<void> createIfMissing(Context c, QString name) {
    const std::optional<SchemaEntity> entity = c.db.schemaEntity(name);
    if (!entity) co_return;
    const QSet<QString> present = co_await presentNames(c.ex);
    if (present.contains(name.toLower())) co_return;
    if (entity->kind != Kind::Table) {
        const schema_plan::Entry* planned = schema_plan::find(name);
        if (planned && !present.contains(planned->table.toLower())) co_return;
    }
    co_await createEntity(c.ex, *entity);
}

QCoro::Task<void> dropTrigger(Context c, QString name) {
    co_await c.ex.runCustom(
        QStringLiteral("DROP TRIGGER IF EXISTS ") + quoted(name) + QLatin1Char(';'), {});
}

// The journal's totals summed again from its lines, once the table and its triggers are there.
QCoro::Task<void> refillBalances(QueryExecutor& ex) {
    const QSet<QString> present = co_await presentNames(ex);
    if (!present.contains(QStringLiteral("accountbalance")) ||
        !present.contains(QStringLiteral("accountmoveline")) ||
        !present.contains(QStringLiteral("accountmove")))
        co_return;
    for (const QString& statement : account_balance_schema::refillStatements())
        co_await ex.runCustom(statement, {});
}

QCoro::Task<void> refillInvoiceCounts(QueryExecutor& ex) {
    const QSet<QString> present = co_await presentNames(ex);
    if (!present.contains(QStringLiteral("invoicestatecount")) ||
        !present.contains(QStringLiteral("invoice")))
        co_return;
    for (const QString& statement : invoice_count_schema::refillStatements())
        co_await ex.runCustom(statement, {});
}

// The text indexes filled again from their tables, those of them that are there.
QCoro::Task<void> refillTextIndexes(QueryExecutor& ex) {
    const QSet<QString> present = co_await presentNames(ex);
    for (const schema_plan::Entry& entry : schema_plan::entries()) {
        if (entry.kind != Kind::TextIndex || !present.contains(entry.name.toLower()) ||
            !present.contains(entry.table.toLower()))
            continue;
        for (const QString& statement : text_search_schema::refillStatements(entry.name))
            co_await ex.runCustom(statement, {});
    }
}

QCoro::Task<void> upgrade(Context c, int from) {
    if (from < 2) co_await addColumn(c, QStringLiteral("Order"), QStringLiteral("No_stamp_duty"));
    if (from < 3)
        co_await addColumn(c, QStringLiteral("ProductCatalog"), QStringLiteral("Perishable"));
    if (from < 4) {
        co_await createIfMissing(c, QStringLiteral("Coupon"));
        co_await createIfMissing(c, QStringLiteral("CouponRedemption"));
        co_await createIfMissing(c, QStringLiteral("sync_outbox_coupon_insert"));
        co_await createIfMissing(c, QStringLiteral("sync_outbox_coupon_update"));
        co_await createIfMissing(c, QStringLiteral("sync_outbox_coupon_delete"));
    }
    if (from < 5) co_await addColumn(c, QStringLiteral("Company"), QStringLiteral("Stamp_duty"));
    if (from < 6) {
        co_await addColumn(c, QStringLiteral("Address"), QStringLiteral("Latitude"));
        co_await addColumn(c, QStringLiteral("Address"), QStringLiteral("Longitude"));
    }
    if (from < 7) {
        co_await createIfMissing(c, QStringLiteral("StockDelta"));
        co_await createIfMissing(c, QStringLiteral("stock_delta_pending"));
        for (const QString& name : schema_plan::obsoleteTriggers()) co_await dropTrigger(c, name);
        // The stock-delta triggers read the suppression marker.
        co_await createIfMissing(c, QStringLiteral("SyncSuppress"));
        co_await createIfMissing(c, QStringLiteral("SyncOutbox"));
        for (const char* name : {"sync_outbox_product_update_fields",
                                 "sync_outbox_stock_delta_insert", "stock_delta_product_insert",
                                 "stock_delta_product_update", "stock_delta_product_delete"})
            co_await createIfMissing(c, QString::fromLatin1(name));
    }
    if (from < 8) {
        co_await addColumn(c, QStringLiteral("ProductCatalog"), QStringLiteral("Weight"));
        co_await addColumn(c, QStringLiteral("Delivery"), QStringLiteral("Weight"));
    }
    if (from < 10)
        for (const char* name :
             {"order_reference", "quote_reference", "invoice_reference", "ticket_reference",
              "delivery_reference", "invoice_order", "ticket_order", "delivery_order"})
            co_await createIfMissing(c, QString::fromLatin1(name));
    if (from < 11) {
        // The cash reports find a session's hand-overs by their sender, refused ones included.
        co_await createIfMissing(c, QStringLiteral("cash_transfers_from_session"));
        co_await createIfMissing(c, QStringLiteral("DocumentCounter"));
        // The change capture learnt to wait for the device's binding.
        const QStringList triggers = schema_plan::outboxTriggers();
        for (const QString& name : triggers) {
            co_await dropTrigger(c, name);
            co_await createIfMissing(c, name);
        }
    }
    if (from < 12) {
        co_await createIfMissing(c, QStringLiteral("AccountBalance"));
        co_await createIfMissing(c, QStringLiteral("account_move_instant"));
        for (const QString& name : account_balance_schema::triggerNames())
            co_await createIfMissing(c, name);
        co_await refillBalances(c.ex);
        co_await createIfMissing(c, QStringLiteral("InvoiceStateCount"));
        for (const QString& name : invoice_count_schema::triggerNames())
            co_await createIfMissing(c, name);
        co_await refillInvoiceCounts(c.ex);
        co_await createIfMissing(c, QStringLiteral("invoice_instant"));
        co_await createIfMissing(c, QStringLiteral("order_kind_instant"));
        for (const char* name :
             {"order_list_date", "order_list_state", "order_list_total", "order_partner",
              "invoice_list_payment_mode", "invoice_partner", "ticket_list_date",
              "ticket_list_payment_mode", "delivery_list_date", "delivery_list_state",
              "partner_first_name", "product_catalog_name", "invoice_tamsira_commission",
              "invoice_line_tamsira_delivery_fee", "order_tamsira_purchases"})
            co_await createIfMissing(c, QString::fromLatin1(name));
    }
    if (from < 13) {
        // The references and names searched through text indexes, filled from the stored rows.
        for (const text_search_schema::TextIndex& index : text_search_schema::indexes())
            co_await createIfMissing(c, index.name);
        for (const text_search_schema::NameIndex& index : text_search_schema::nameIndexes())
            co_await createIfMissing(c, index.name);
        for (const QString& name : text_search_schema::triggerNames())
            co_await createIfMissing(c, name);
        co_await refillTextIndexes(c.ex);
        co_await createIfMissing(c, QStringLiteral("partner_shown_name"));
    }
    if (from < 14) {
        // The quotes' and deliveries' references joined the text indexes, filled from the
        // stored rows; a quote's partner and order are found through an index of their own.
        // Every reference index writes larger leaves from now on.
        for (const text_search_schema::TextIndex& index : text_search_schema::indexes()) {
            if (index.table != QLatin1String("Quote") && index.table != QLatin1String("Delivery")) {
                const QSet<QString> present = co_await presentNames(c.ex);
                if (!present.contains(index.name.toLower())) continue;
                const QStringList settings = text_search_schema::settingStatements(index.name);
                for (const QString& statement : settings) co_await c.ex.runCustom(statement, {});
                continue;
            }
            co_await createIfMissing(c, index.name);
            const QList<SchemaStatement> triggers = text_search_schema::triggersOf(index);
            for (const SchemaStatement& trigger : triggers)
                co_await createIfMissing(c, trigger.name);
            // A file older than version 13 had them made and filled by that step.
            const QSet<QString> present = co_await presentNames(c.ex);
            if (from < 13 || !present.contains(index.name.toLower()) ||
                !present.contains(index.table.toLower()))
                continue;
            const QStringList refill = text_search_schema::refillStatements(index.name);
            for (const QString& statement : refill) co_await c.ex.runCustom(statement, {});
        }
        co_await createIfMissing(c, QStringLiteral("quote_partner"));
        co_await createIfMissing(c, QStringLiteral("quote_order"));
    }
    if (from < 15 && from >= 12) {
        // The balance triggers read the amounts a step at a time: the same sums, a fraction of
        // the text that every opening of the file parses. (Older files made them above.)
        for (const QString& name : account_balance_schema::triggerNames()) {
            co_await dropTrigger(c, name);
            co_await createIfMissing(c, name);
        }
    }
    co_await addColumn(c, QStringLiteral("ProductCatalog"), QStringLiteral("TamsiraAttributes"));
    co_await addColumn(c, QStringLiteral("Product"), QStringLiteral("TamsiraAttributes"));
    co_await addColumn(c, QStringLiteral("TamsiraCategory"), QStringLiteral("Attributes"));
    co_await dropTrigger(c, QStringLiteral("sync_outbox_product_update_fields"));
    co_await createIfMissing(c, QStringLiteral("sync_outbox_product_update_fields"));
}

QCoro::Task<QStringList> repairInside(QueryExecutor& ex, QList<SchemaEntity> entities) {
    const StoredSchema stored = co_await storedSchema(ex);
    const QSet<QString>& present = stored.names;
    QSet<QString> altered;
    for (const SchemaEntity& entity : entities) {
        const QString name = entity.name.toLower();
        if (entity.kind == Kind::Table && present.contains(name) &&
            stored.tableDefinitions.value(name) != storedDefinitionOf(*entity.table))
            altered.insert(name);
    }
    const QHash<QString, QSet<QString>> columnsOf = co_await columnNamesOf(ex, altered.values());
    QStringList records;
    for (const SchemaEntity& entity : entities) {
        if (entity.kind != Kind::Table) continue;
        const TableInfo& table = *entity.table;
        if (!present.contains(entity.name.toLower())) {
            co_await ex.runCustom(table.createTableStatement(), {});
            records.append(entity.name);
            continue;
        }
        const QString name = entity.name.toLower();
        if (!altered.contains(name)) continue;  // stored as the plan makes it
        // None read (not a table by that name after all): every column is tried, and the repair
        // fails and rebuilds as before.
        const QSet<QString> columns = columnsOf.value(name);
        for (const ColumnInfo& column : table.columns()) {
            if (columns.contains(column.name.toLower())) continue;
            co_await ex.runCustom(table.addColumnStatement(column), {});
            records.append(entity.name + QLatin1Char('.') + column.name);
        }
    }
    for (const SchemaEntity& entity : entities) {
        if (entity.kind == Kind::Table || present.contains(entity.name.toLower())) continue;
        co_await ex.runCustom(entity.createStatement, {});
        records.append(entity.name);
    }
    for (const QString& name : schema_plan::obsoleteTriggers()) {
        if (!present.contains(name.toLower())) continue;
        co_await ex.runCustom(QStringLiteral("DROP TRIGGER IF EXISTS ") + quoted(name), {});
        records.append(QLatin1Char('-') + name);
    }
    // Totals whose table or triggers were missing may have missed writes: summed again.
    const bool balancesMissed = std::any_of(records.begin(), records.end(), [](const QString& r) {
        return r == QLatin1String("AccountBalance") ||
               account_balance_schema::triggerNames().contains(r);
    });
    if (balancesMissed) co_await refillBalances(ex);
    const bool countsMissed = std::any_of(records.begin(), records.end(), [](const QString& r) {
        return r == QLatin1String("InvoiceStateCount") ||
               invoice_count_schema::triggerNames().contains(r);
    });
    if (countsMissed) co_await refillInvoiceCounts(ex);
    const bool searchMissed = std::any_of(records.begin(), records.end(), [](const QString& r) {
        return text_search_schema::isSearchEntity(r);
    });
    if (searchMissed) co_await refillTextIndexes(ex);
    if (!records.isEmpty())
        Logger::warning(QStringLiteral("Schema repaired, added: ") +
                        records.join(QStringLiteral(", ")));
    co_return records;
}

void logRepairFailure(const std::exception_ptr& error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = messageOf(e);
    } catch (...) {
        message = QStringLiteral("unknown error");
    }
    Logger::error(QStringLiteral("Schema repair failed (") + message +
                  QStringLiteral("): resetting the local database"));
}

QCoro::Task<int> userVersionParsingTheSchema(QueryExecutor& ex) {
    const SqlRows rows = co_await ex.runSelect(
        QStringLiteral("SELECT user_version, (SELECT count(*) FROM sqlite_master) "
                       "FROM pragma_user_version"),
        {});
    co_return rows.isEmpty() ? 0 : int(rows.first().at(0).toLongLong());
}

QCoro::Task<int> userVersion(QueryExecutor& ex) {
    const SqlRows rows = co_await ex.runSelect(QStringLiteral("PRAGMA user_version"), {});
    co_return rows.isEmpty() ? 0 : int(rows.first().at(0).toLongLong());
}

// A transaction on the raw connection: committed when `body` succeeds, else rolled back.
QCoro::Task<void> rawTransaction(QueryExecutor& raw,
                                 const std::function<QCoro::Task<void>(QueryExecutor&)>& body) {
    std::unique_ptr<TransactionExecutor> tx = co_await raw.beginTransaction();
    std::exception_ptr error;
    try {
        co_await body(*tx);
        co_await tx->commitTransaction();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        try {
            co_await tx->rollbackTransaction();
        } catch (...) {
            // The body's failure is the one to report; the rollback's goes to the log.
            logFailure(QStringLiteral("Rolling back the opening sequence"),
                       std::current_exception());
        }
        std::rethrow_exception(error);
    }
}

// What the integrity check finds wrong with the file (its first findings), none when it is
// whole; damage that stops the check is a finding too.
QCoro::Task<std::optional<QString>> damageFound(QueryExecutor& ex, const char* check) {
    std::exception_ptr error;
    try {
        const SqlRows rows = co_await ex.runSelect(QString::fromLatin1(check), {});
        if (rows.size() == 1 && rows.first().at(0).toString() == QLatin1String("ok"))
            co_return std::nullopt;
        QStringList findings;
        for (const SqlRow& row : rows) findings.append(row.at(0).toString());
        co_return findings.mid(0, 3).join(QStringLiteral("; "));
    } catch (...) {
        error = std::current_exception();
    }
    if (const std::optional<QString> damage = damageOf(error)) co_return damage;
    std::rethrow_exception(error);
}

}  // namespace

AppDatabase::AppDatabase(std::unique_ptr<DatabaseConnection> connection)
    : GeneratedDatabase(std::move(connection)) {
    this->connection().setOpeningHook([this](QueryExecutor& raw) { return open(raw); });
    this->connection().setDamageListener(
        [this](const QString& message) { damageReported(message); });
}

void AppDatabase::setRebuildNotice(RebuildNotice notice) {
    _rebuildNotice = std::move(notice);
    if (!_rebuildNotice) return;
    for (const DatabaseRebuild& rebuild : _rebuilds) _rebuildNotice(rebuild);
}

const QStringList& AppDatabase::seedFiles() {
    static const QStringList names{QStringLiteral("content/database/init_countries.sql"),
                                   QStringLiteral("content/database/init_currencies.sql"),
                                   QStringLiteral("content/database/initial_accounting-dz.sql"),
                                   QStringLiteral("content/database/init_taxes.sql")};
    return names;
}

QList<SchemaEntity> AppDatabase::entitiesOfPlan() {
    QList<SchemaEntity> entities;
    for (const schema_plan::Entry& entry : schema_plan::entries()) {
        TableInfo* table = tableBySqlName(entry.table);
        if (!table) continue;
        if (entry.kind == Kind::Table)
            entities.append({Kind::Table, entry.name, {}, table});
        else if (!entry.statement.isEmpty())
            entities.append({entry.kind, entry.name, entry.statement, nullptr});
    }
    return entities;
}

QList<SchemaEntity> AppDatabase::allSchemaEntities() {
    return entitiesOfPlan();
}

QList<TableInfo*> AppDatabase::allTables() {
    QList<TableInfo*> tables;
    for (const SchemaEntity& entity : entitiesOfPlan())
        if (entity.kind == Kind::Table) tables.append(entity.table);
    return tables;
}

std::optional<SchemaEntity> AppDatabase::schemaEntity(const QString& name) {
    for (const SchemaEntity& entity : entitiesOfPlan())
        if (entity.name.compare(name, Qt::CaseInsensitive) == 0) return entity;
    return std::nullopt;
}

QCoro::Task<void> AppDatabase::open(QueryExecutor& raw) {
    // Damage found while opening is the opening's own to handle.
    _opening = true;
    std::exception_ptr error;
    try {
        co_await openSequence(raw);
    } catch (...) {
        error = std::current_exception();
    }
    _opening = false;
    if (!error) co_return;
    const std::optional<QString> damage = damageOf(error);
    if (!damage) std::rethrow_exception(error);
    const QString reason = *damage;
    Logger::error(QStringLiteral("The database file cannot be read (") + reason +
                  QStringLiteral("): rebuilding it"));
    const QString path = co_await mainFilePath(raw);
    const QString copy = co_await keepCopy(raw, reason);
    co_await emptyDamagedFile(raw, path);
    std::function<QCoro::Task<void>(QueryExecutor&)> rebuildBody;
    auto inRawTransaction = [&raw, &rebuildBody](auto body) {
        rebuildBody = body;
        return rawTransaction(raw, rebuildBody);
    };
    co_await rebuild(raw, inRawTransaction, entitiesOfPlan());
    // The new file is whole: it takes the write-ahead log again.
    co_await raw.runSelect(QStringLiteral("PRAGMA journal_mode = WAL"), {});
    record({.reason = reason, .path = path, .copyPath = copy});
}

QCoro::Task<void> AppDatabase::openSequence(QueryExecutor& raw) {
    // Enforced on every connection, so that the refused deletes hold after a restart too.
    co_await raw.runCustom(QStringLiteral("PRAGMA foreign_keys = ON"), {});
    // The write-ahead log: a commit costs one flush to disk instead of the rollback journal's
    // several, and with full synchronous commits every committed transaction survives a crash
    // of the program or of the machine.
    co_await raw.runSelect(QStringLiteral("PRAGMA journal_mode = WAL"), {});
    co_await raw.runCustom(QStringLiteral("PRAGMA synchronous = FULL"), {});
    // The schema's first reader has SQLite parse it (some milliseconds for this one), on the
    // connection's thread: the plan's entities are built here meanwhile.
    QCoro::Task<int> versionRead = userVersionParsingTheSchema(raw);
    const QList<SchemaEntity> entities = entitiesOfPlan();
    const int previous = co_await std::move(versionRead);
    std::function<QCoro::Task<void>(QueryExecutor&)> rebuildBody;
    auto inRawTransaction = [&raw, &rebuildBody](auto body) {
        rebuildBody = body;
        return rawTransaction(raw, rebuildBody);
    };

    if (previous == 0) {
        // A file without a schema version holds nothing of ours, unless it is damaged: keep it.
        if (!(co_await presentNames(raw)).isEmpty())
            co_await keepCopyAndRecord(raw, QStringLiteral("no schema version"));
        co_await rebuild(raw, inRawTransaction, entities);
        co_return;
    }
    if (previous < 1 || previous > kSchemaVersion) {
        co_await keepCopyAndRecord(raw, QStringLiteral("schema version %1").arg(previous));
        co_await rebuild(raw, inRawTransaction, entities);
    }
    const int from = co_await userVersion(raw);
    bool repairFailed = false;
    std::exception_ptr repairError;
    std::function<QCoro::Task<void>(QueryExecutor&)> steps =
        [this, from, &repairFailed, &repairError,
         &entities](QueryExecutor& tx) -> QCoro::Task<void> {
        if (from < kSchemaVersion) co_await upgrade(Context{*this, tx}, from);
        std::unique_ptr<TransactionExecutor> savepoint = co_await tx.beginTransaction();
        try {
            co_await repairInside(*savepoint, entities);
            co_await savepoint->commitTransaction();
        } catch (...) {
            repairError = std::current_exception();
        }
        if (repairError) {
            repairFailed = true;
            co_await savepoint->rollbackTransaction();
            co_return;
        }
        if (from != kSchemaVersion)
            co_await tx.runCustom(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion),
                                  {});
    };
    co_await rawTransaction(raw, steps);
    if (repairFailed) {
        logRepairFailure(repairError);
        co_await keepCopyAndRecord(raw, QStringLiteral("failed repair"));
        co_await rebuild(raw, inRawTransaction, entities);
    }
}

QCoro::Task<void> AppDatabase::keepCopyAndRecord(QueryExecutor& ex, QString reason) {
    const QString path = co_await mainFilePath(ex);
    const QString copy = co_await keepCopy(ex, reason);
    record({.reason = reason, .path = path, .copyPath = copy});
}

void AppDatabase::record(DatabaseRebuild rebuild) {
    _rebuilds.append(std::move(rebuild));
    if (_rebuildNotice) _rebuildNotice(_rebuilds.last());
}

void AppDatabase::damageReported(const QString& message) {
    if (_opening || _repairing || _repairsStopped) return;
    startDetached(
        this, [this, message] { return repairDamage(message); }, QStringLiteral("Database repair"));
}

QCoro::Task<void> AppDatabase::checkForDamage() {
    RunnerExecutor self(*this);
    const QString path = co_await mainFilePath(self);
    if (path.isEmpty()) co_return;  // a database in memory has no pages to go bad on the disk
    std::optional<QString> found;
    std::exception_ptr error;
    {
        // A connection of its own, which only reads: every page goes through its cache, not the
        // application's, and the application's statements go on meanwhile.
        BackgroundConnection checker(path, BackgroundConnection::Access::ReadOnly);
        try {
            co_await checker.open();
            const SqlRows rows =
                co_await checker.runSelect(QStringLiteral("PRAGMA quick_check"), SqlArgs());
            if (rows.size() != 1 || rows.first().at(0).toString() != QLatin1String("ok"))
                found = rows.isEmpty() ? QStringLiteral("quick check failed")
                                       : rows.first().at(0).toString();
        } catch (...) {
            error = std::current_exception();
        }
        co_await checker.close();
    }
    if (error) {
        found = damageOf(error);
        if (!found) std::rethrow_exception(error);
    }
    if (found) {
        co_await repairDamage(*found);
        co_return;
    }
    // The checker's cache went with it; the memory it held goes back to the system.
    returnFreeMemoryToSystem();
}

QCoro::Task<void> AppDatabase::repairDamage(QString reason) {
    if (_repairing) {
        co_await _repairEnded.wait();
        co_return;
    }
    if (_repairsStopped) co_return;
    _repairing = true;
    const QPointer<QObject> alive(this);
    std::exception_ptr error;
    try {
        co_await exclusively([this, &reason](QueryExecutor& ex) { return repairIn(ex, reason); });
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive) {  // closed while the repair waited for its turn
        if (error) std::rethrow_exception(error);
        co_return;
    }
    _repairing = false;
    _repairEnded.resumeAll();
    if (!error) co_return;
    // Tried again at every failing statement, a repair that cannot be made would keep a copy of
    // the file each time.
    _repairsStopped = true;
    std::rethrow_exception(error);
}

QCoro::Task<void> AppDatabase::repairIn(QueryExecutor& ex, QString reason) {
    const std::optional<QString> found = co_await damageFound(ex, "PRAGMA integrity_check(20)");
    if (!found) {
        Logger::warning(QStringLiteral("A statement found the database file damaged (") + reason +
                        QStringLiteral(") but its integrity check finds it whole: left as it is"));
        _repairsStopped = true;
        co_return;
    }
    Logger::error(QStringLiteral("The database file is damaged (") + *found +
                  QStringLiteral("): repairing it"));
    const QString path = co_await mainFilePath(ex);
    const QString copy = co_await keepCopy(ex, reason, CopyAs::Bytes);

    // Damage in indexes alone: they are built again from the tables, and every row stays.
    bool reindexed = false;
    try {
        co_await ex.runCustom(QStringLiteral("REINDEX"), {});
        reindexed = !(co_await damageFound(ex, "PRAGMA integrity_check(20)"));
    } catch (...) {
    }
    if (reindexed) {
        Logger::warning(QStringLiteral("The database's indexes were rebuilt"));
        record({.reason = reason,
                .path = path,
                .copyPath = copy,
                .kind = DatabaseRebuild::Kind::Reindexed});
        co_return;
    }

    // A new file, under the open connection, with every row the damaged copy still gives.
    const QList<SchemaEntity> entities = entitiesOfPlan();
    co_await ex.runCustom(QStringLiteral("PRAGMA foreign_keys = OFF"), {});
    std::exception_ptr notEmptied;
    try {
        co_await emptyDamagedFile(ex, path);
    } catch (...) {
        notEmptied = std::current_exception();
    }
    if (notEmptied) {
        co_await ex.runCustom(QStringLiteral("PRAGMA foreign_keys = ON"), {});
        std::rethrow_exception(notEmptied);
    }
    Salvage salvage;
    std::exception_ptr failure;
    try {
        co_await ex.runUnitOfWork([&salvage, &copy, &entities](SqlSession& session) {
            salvage = salvageInto(session, copy, entities, kSchemaVersion);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    DatabaseRebuild rebuilt{.reason = reason, .path = path, .copyPath = copy};
    if (failure) {
        // Nothing could be carried over: the file starts again empty, its copy keeps the rest.
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            message = messageOf(e);
        }
        Logger::error(
            QStringLiteral("The rows of the damaged database could not be carried over (") +
            message + QStringLiteral("): it is rebuilt empty"));
        std::function<QCoro::Task<void>(QueryExecutor&)> rebuildBody;
        auto inTransaction = [&ex, &rebuildBody](auto body) {
            rebuildBody = body;
            return rawTransaction(ex, rebuildBody);
        };
        co_await rebuild(ex, inTransaction, entities);
    } else {
        rebuilt.kind = DatabaseRebuild::Kind::RowsCarried;
        rebuilt.rowsKept = salvage.rowsKept();
        rebuilt.tablesWithLosses = salvage.tablesWithLosses();
        rebuilt.rowsSetAside = salvage.setAside.size();
        rebuilt.incomplete = salvage.documentsWithoutLines + salvage.documentsMissingLines +
                             salvage.unbalancedEntries;
        if (rebuilt.leftIncomplete()) rebuilt.reportPath = writeReport(salvage, path, copy);
        co_await ex.runCustom(QStringLiteral("PRAGMA foreign_keys = ON"), {});
        Logger::warning(
            QStringLiteral("The damaged database was rebuilt with %1 rows; rows lost in: %2; "
                           "%3 rows set aside; left incomplete: %4")
                .arg(rebuilt.rowsKept)
                .arg(rebuilt.tablesWithLosses.isEmpty()
                         ? QStringLiteral("none")
                         : rebuilt.tablesWithLosses.join(QStringLiteral(", ")))
                .arg(rebuilt.rowsSetAside)
                .arg(rebuilt.incomplete.isEmpty() ? QStringLiteral("none")
                                                  : rebuilt.incomplete.join(QStringLiteral(", "))));
    }
    // The new file is whole: it takes the write-ahead log again.
    co_await ex.runSelect(QStringLiteral("PRAGMA journal_mode = WAL"), {});
    record(std::move(rebuilt));
}

QCoro::Task<QStringList> AppDatabase::repairSchema() {
    const QList<SchemaEntity> entities = entitiesOfPlan();
    std::exception_ptr error;
    QStringList records;
    try {
        // Captured by reference: g++ 12 destroys a by-value closure of a co_await twice.
        records = co_await transaction([&entities](Transaction& tx) -> QCoro::Task<QStringList> {
            RunnerExecutor ex(tx);
            co_return co_await repairInside(ex, entities);
        });
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return records;
    logRepairFailure(error);
    co_await resetLocalData(KeepCopy::Yes);
    co_return QStringList{QStringLiteral("<reset>")};
}

QCoro::Task<void> AppDatabase::resetLocalData(KeepCopy keep) {
    RunnerExecutor self(*this);
    if (keep == KeepCopy::Yes) co_await keepCopy(self, QStringLiteral("requested"));
    auto inTransaction = [this](const auto& body) {
        return transaction([&body](Transaction& tx) -> QCoro::Task<void> {
            RunnerExecutor ex(tx);
            co_await body(ex);
        });
    };
    co_await rebuild(self, inTransaction, entitiesOfPlan());
}

QCoro::Task<void> AppDatabase::dropEverything() {
    co_await execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    co_await execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    std::exception_ptr error;
    try {
        co_await transaction([](Transaction& tx) -> QCoro::Task<void> {
            RunnerExecutor ex(tx);
            co_await dropAll(ex);
        });
    } catch (...) {
        error = std::current_exception();
    }
    // Whatever is created next on this connection is held to its foreign keys again.
    co_await execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> AppDatabase::initDb(QString sql) {
    RunnerExecutor self(*this);
    co_await runSeed(self, std::move(sql));
}

}  // namespace kordavel
