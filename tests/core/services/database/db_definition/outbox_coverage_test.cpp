// Every synchronised table, on a real new file: one row inserted, updated and deleted, and the
// outbox entries that its change-capture triggers leave. The rows are built from the tables'
// generated column information; only what the columns cannot say is listed per table below.
#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/delivery.g.h"
#include "core/services/database/db_definition/tables/invoice.g.h"
#include "core/services/database/db_definition/tables/order.g.h"
#include "core/services/database/db_definition/tables/payment.g.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/quote.g.h"
#include "core/services/database/db_definition/tables/stock_delta.g.h"
#include "core/services/database/db_definition/tables/sync_outbox.g.h"
#include "core/services/database/db_definition/tables/sync_suppress.g.h"
#include "core/services/database/db_definition/tables/tax.g.h"
#include "core/services/database/db_definition/tables/ticket.g.h"
#include "core/services/database/db_definition/text_search_schema.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"

#include <QHash>

namespace kordavel::test {
namespace {

// Stored values of converted columns that hold a closed set ("table.column"); other converted
// texts are decimals and get "0".
const QHash<QString, QString>& enumValues() {
    static const QHash<QString, QString> values{
        {"cash_audit_logs.severity", "info"},
        {"cash_audit_logs.audit_action", "auth_success"},
        {"cash_closings.kind", "normal"},
        {"cash_counts.purpose", "opening"},
        {"cash_movements.kind", "manualIn"},
        {"cash_movements.direction", "inflow"},
        {"cash_movements.payment_mode", "cash"},
        {"cash_movements.status", "valid"},
        {"cash_registers.status", "closed"},
        {"cash_sessions.status", "open"},
        {"cash_sessions.opening_kind", "float"},
        {"cash_transfers.status", "pending"},
        {"cash_users.role", "cashier"},
        {"Delivery.state", "draft"},
        {"Delivery_line.state", "draft"},
        {"Invoice.Payment_term", "immediat"},
        {"Invoice.Payment_mode", "cash"},
        {"Invoice.Invoice_state", "draft"},
        {"Invoice_line.UnitOfMesure", "unit"},
        {"Ticket_line.UnitOfMesure", "unit"},
        {"Order.Order_state", "draft"},
        {"Payment.State", "draft"},
        {"Payment.Payment_mode", "cash"},
        {"Quote.Quote_state", "open"},
        {"Tax.TaxType", "selling"},
        {"Ticket.Payment_mode", "cash"},
        {"Ticket.Ticket_state", "confirmed"},
    };
    return values;
}

// What the declarations cannot say about a synchronised table.
struct Special {
    const char* table;
    const char* parentColumn = nullptr;  // a required id that points into `parentTable` by value
    const char* parentTable = nullptr;
    const char* updateAssignment = nullptr;  // besides the server id
    bool deletesRefused = false;             // by the table's own integrity trigger
    bool insertOnly = false;                 // no update or delete trigger
};
const Special kSpecials[] = {
    {"StockDelta", "Product_ID", "Product", nullptr, false, true},
    // Only the listed product columns queue a product entry; the server id is not one of them.
    {"Product", nullptr, nullptr, "Description = 'changed'"},
    {"cash_movements", nullptr, nullptr, nullptr, true},
    {"cash_transfers", nullptr, nullptr, nullptr, true},
    {"cash_closings", nullptr, nullptr, nullptr, true},
    {"cash_audit_logs", nullptr, nullptr, nullptr, true},
};
const Special* specialOf(const QString& table) {
    for (const Special& s : kSpecials)
        if (table == QLatin1String(s.table)) return &s;
    return nullptr;
}

// A required column's foreign key, read from the column's or the table's constraint text.
QString referencedTable(const TableInfo& table, const ColumnInfo& column) {
    static const QRegularExpression inColumn(
        QStringLiteral("REFERENCES\\s+\"?(\\w+)\"?\\s*\\(\\s*\"?ID\"?\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = inColumn.match(column.constraint); match.hasMatch())
        return match.captured(1);
    static const QRegularExpression inTable(
        QStringLiteral(
            "FOREIGN\\s+KEY\\s*\\(\\s*\"?(\\w+)\"?\\s*\\)\\s*REFERENCES\\s+\"?(\\w+)\"?"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& constraint : table.customConstraints()) {
        const auto match = inTable.match(constraint);
        if (match.hasMatch() && match.captured(1).compare(column.name, Qt::CaseInsensitive) == 0)
            return match.captured(2);
    }
    if (const Special* s = specialOf(table.actualTableName());
        s && s->parentColumn && column.name == QLatin1String(s->parentColumn))
        return QString::fromLatin1(s->parentTable);
    return {};
}

class OutboxCoverage : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        run("DELETE FROM SyncOutbox");  // the seeded taxes
        // A device bound to its company: one bound to none records nothing.
        run("INSERT INTO SyncState (ID, DeviceID, CompanyID) VALUES (1, 'device', 1)");
    }
    void run(const QString& sql) { await(db().execute(sql)); }

    TableInfo& tableNamed(const QString& name) {
        const std::optional<SchemaEntity> entity = db().schemaEntity(name);
        EXPECT_TRUE(entity && entity->table) << name.toStdString();
        return *entity->table;
    }

    // One valid row: every column that must be given, parents first. Texts differ per row so
    // that unique columns hold.
    qint64 insertMinimalRow(const QString& tableName) {
        TableInfo& table = tableNamed(tableName);
        ColumnValues values;
        for (const ColumnInfo& column : table.columns()) {
            if (column.autoIncrement || column.nullable || !column.defaultExpression.isEmpty())
                continue;
            const QString parent = referencedTable(table, column);
            if (!parent.isEmpty()) {
                values.append({column.name, insertMinimalRow(parent)});
                continue;
            }
            values.append({column.name, valueFor(table, column)});
        }
        EXPECT_TRUE(table.verify(values, true).isEmpty()) << tableName.toStdString();
        const SqlRunner::Statement statement = SqlRunner::insertStatement(table, values);
        return await(db().insert(statement.sql, statement.args));
    }
    SqlValue valueFor(const TableInfo& table, const ColumnInfo& column) {
        switch (column.type) {
            case SqlType::Integer:
            case SqlType::Bool:
                return qint64(0);
            case SqlType::Real:
                return 0.0;
            case SqlType::DateTime:
                return sql::bind(QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC));
            case SqlType::Blob:
                return QByteArray("\x01", 1);
            case SqlType::Text:
                break;
        }
        const QString key = table.actualTableName() + QLatin1Char('.') + column.name;
        if (const auto found = enumValues().constFind(key); found != enumValues().constEnd())
            return *found;
        if (column.converted) return QStringLiteral("0");
        return QStringLiteral("v%1").arg(++_texts);
    }

    // The outbox as "key:row:operation:remote:claimed" entries, in order, one text for readable
    // failures.
    std::string outbox() {
        QStringList entries;
        for (const SyncOutboxData& e :
             await(db().selectFrom(db().syncOutbox(), QStringLiteral("ORDER BY ID"))))
            entries.append(QStringLiteral("%1:%2:%3:%4:%5")
                               .arg(e.syncKey)
                               .arg(e.rowID)
                               .arg(e.operation, e.remoteID.value_or(QStringLiteral("-")))
                               .arg(e.claimed ? 1 : 0));
        return entries.join(QLatin1Char(' ')).toStdString();
    }
    static std::string entry(const SyncKeyEntry& key, qint64 row, const char* operation,
                             const char* remote = "-") {
        return QStringLiteral("%1:%2:%3:%4:0")
            .arg(key.key)
            .arg(row)
            .arg(QLatin1String(operation), QLatin1String(remote))
            .toStdString();
    }
    QString quotedTable(const SyncKeyEntry& key) { return SqlRunner::quote(key.table); }
    // Sets the server id; `listedToo` also assigns what a table's update trigger listens to.
    void update(const SyncKeyEntry& key, qint64 row, bool listedToo = true) {
        const Special* s = specialOf(key.table);
        QString assignment = QStringLiteral("\"Remote_ID\" = '77'");
        if (listedToo && s && s->updateAssignment)
            assignment += QStringLiteral(", ") + s->updateAssignment;
        await(db().update(
                  QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(quotedTable(key), assignment),
                  row))
            .ignored();
    }
    // The SQLite result code of the delete, if it was refused.
    std::optional<int> remove(const SyncKeyEntry& key, qint64 row) {
        try {
            await(db().remove(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(quotedTable(key)),
                              row))
                .ignored();
        } catch (const SqliteException& error) {
            return error.extendedCode();
        }
        return std::nullopt;
    }
    qint64 rowsWithId(const SyncKeyEntry& key, qint64 row) {
        return await(
                   db().select(
                       QStringLiteral("SELECT count(*) FROM %1 WHERE ID = ?").arg(quotedTable(key)),
                       row))
            .first()
            .at(0)
            .toLongLong();
    }

    // Insert, updates and the delete of a row that the server knows; a row deleted before the
    // server knew it; then all of it with the suppression marker set.
    void checkCapture(const SyncKeyEntry& key) {
        SCOPED_TRACE(key.key.toStdString());
        const Special* s = specialOf(key.table);
        const bool refused = s && s->deletesRefused;
        const bool insertOnly = s && s->insertOnly;
        run("DELETE FROM SyncOutbox");

        const qint64 known = insertMinimalRow(key.table);
        // Parents were queued under their own keys.
        run("DELETE FROM SyncOutbox WHERE SyncKey <> '" + key.key + "'");
        const std::string waiting = entry(key, known, "upsert");
        EXPECT_EQ(outbox(), waiting);
        update(key, known);
        EXPECT_EQ(outbox(), waiting);
        // The update trigger on its own: one waiting entry however often the row changes.
        run("DELETE FROM SyncOutbox");
        if (s && s->updateAssignment) {
            update(key, known, false);
            EXPECT_EQ(outbox(), "");
        }
        update(key, known);
        update(key, known);
        const std::string afterUpdates = insertOnly ? std::string() : waiting;
        EXPECT_EQ(outbox(), afterUpdates);

        const std::optional<int> failure = remove(key, known);
        if (refused) {
            EXPECT_EQ(failure, SQLITE_CONSTRAINT_TRIGGER);
            EXPECT_EQ(rowsWithId(key, known), 1);
            EXPECT_EQ(outbox(), afterUpdates);
        } else {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(rowsWithId(key, known), 0);
            EXPECT_EQ(outbox(), insertOnly ? afterUpdates : entry(key, known, "delete", "77"));
        }

        run("DELETE FROM SyncOutbox");
        if (!refused && !insertOnly) {
            const qint64 unknown = insertMinimalRow(key.table);
            run("DELETE FROM SyncOutbox WHERE SyncKey <> '" + key.key + "'");
            EXPECT_EQ(outbox(), entry(key, unknown, "upsert"));
            EXPECT_EQ(remove(key, unknown), std::nullopt);
            EXPECT_EQ(outbox(), "");
        }

        run("INSERT OR IGNORE INTO SyncSuppress (ID) VALUES (1)");
        const qint64 quiet = insertMinimalRow(key.table);
        update(key, quiet);
        EXPECT_EQ(remove(key, quiet),
                  refused ? std::optional<int>(SQLITE_CONSTRAINT_TRIGGER) : std::nullopt);
        EXPECT_EQ(outbox(), "");
        run("DELETE FROM SyncSuppress");
        // The marker gone, the same table is captured again.
        const qint64 loud = insertMinimalRow(key.table);
        run("DELETE FROM SyncOutbox WHERE SyncKey <> '" + key.key + "'");
        EXPECT_EQ(outbox(), entry(key, loud, "upsert"));
    }

    int _texts = 0;
};

// All keys on one file, one after the other: each check starts from an empty outbox.
TEST_F(OutboxCoverage, EveryKeyQueuesWhatItsTriggersWrite) {
    const QList<SyncKeyEntry> keys = schema_plan::syncKeys();
    ASSERT_EQ(keys.size(), 36);
    for (const SyncKeyEntry& key : keys) checkCapture(key);
}

// An existing file from before the cash register: the next opening adds its tables with their
// integrity triggers, indexes and outbox triggers, and they capture like any other.
TEST_F(OutboxCoverage, AFileWithoutTheCashTablesReceivesThemWithTheirTriggers) {
    QStringList expected;
    QStringList cashTables;
    for (const SchemaEntity& entity : db().allSchemaEntities()) {
        expected.append(entity.name);
        if (entity.kind == SchemaEntityKind::Table && entity.name.startsWith("cash_"))
            cashTables.append(entity.name);
    }
    expected.sort();
    ASSERT_EQ(cashTables.size(), 10);
    await(service.close());
    {
        RawFile raw;
        for (const QString& table : cashTables) raw.exec("DROP TABLE " + table);
        EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name LIKE 'cash%' OR "
                            "name LIKE 'sync_outbox_cash%'"),
                  "0");
    }
    await(db().select(QStringLiteral("SELECT 1")));
    {
        RawFile raw;
        QStringList present = raw.column(
            "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
        present.removeIf(
            [](const QString& name) { return text_search_schema::isShadowTable(name); });
        present.sort();
        EXPECT_EQ(present.join(QLatin1Char(' ')).toStdString(),
                  expected.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(raw.value("PRAGMA user_version"), QString::number(AppDatabase::kSchemaVersion));
    }
    for (const SyncKeyEntry& key : schema_plan::syncKeys())
        if (key.table.startsWith("cash_")) checkCapture(key);
}

}  // namespace
}  // namespace kordavel::test
