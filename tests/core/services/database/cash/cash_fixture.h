#pragma once

#include "core/services/database/connection/sqlite_exception.h"
#include "core/services/database/db_definition/cash_schema.h"
#include "core/services/database/db_definition/tables/cash_audit_logs.g.h"
#include "core/services/database/db_definition/tables/cash_closings.g.h"
#include "core/services/database/db_definition/tables/cash_counts.g.h"
#include "core/services/database/db_definition/tables/cash_movements.g.h"
#include "core/services/database/db_definition/tables/cash_registers.g.h"
#include "core/services/database/db_definition/tables/cash_sessions.g.h"
#include "core/services/database/db_definition/tables/cash_settings.g.h"
#include "core/services/database/db_definition/tables/cash_station.g.h"
#include "core/services/database/db_definition/tables/cash_transfers.g.h"
#include "core/services/database/db_definition/tables/cash_users.g.h"
#include "tests/core/services/database/database_fixture.h"

#include <optional>

namespace kordavel::test {

inline QList<TableInfo*> cashTables(AppDatabase& db) {
    return {&db.cashStation(),   &db.cashUsers(),     &db.cashRegisters(), &db.cashSessions(),
            &db.cashMovements(), &db.cashTransfers(), &db.cashCounts(),    &db.cashClosings(),
            &db.cashAuditLogs(), &db.cashSettings()};
}

// What an opening of an existing file does for the cash part of the schema: every table, index
// and trigger missing by name (in any case) is created, in schema order. Returns the names made.
inline QCoro::Task<QStringList> createMissingCashEntities(AppDatabase& db) {
    QSet<QString> present;
    const SqlRows rows = co_await db.select(
        QStringLiteral("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"));
    for (const SqlRow& row : rows) present.insert(row.at(0).toString().toLower());
    QStringList created;
    for (TableInfo* table : cashTables(db)) {
        if (present.contains(table->actualTableName().toLower())) continue;
        co_await db.execute(table->createTableStatement());
        created.append(table->actualTableName());
    }
    for (const SchemaStatement& entity : cash_schema::cashIndexesAndTriggers()) {
        if (present.contains(entity.name.toLower())) continue;
        co_await db.execute(entity.sql);
        created.append(entity.name);
    }
    co_return created;
}

// A database file holding the cash tables with their indexes and integrity triggers.
class CashFixture : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        await(createMissingCashEntities(db()));
        log.clear();
    }

    // How the database reports a statement that a trigger aborted.
    static QString triggerRefusal(const QString& message) {
        return QStringLiteral("SqliteException(1811): ") + message;
    }

    // The failure text of a statement, or none when it passed.
    std::optional<QString> failureOf(const QString& sql) {
        try {
            await(db().execute(sql));
        } catch (const SqliteException& error) {
            return error.message();
        }
        return std::nullopt;
    }

    // Every value of the row, to show that a refused statement changed nothing.
    QList<SqlValue> rowValues(const QString& table, qint64 id) {
        const SqlRows rows =
            await(db().select(QStringLiteral("SELECT * FROM %1 WHERE ID = ?").arg(table), id));
        return rows.isEmpty() ? QList<SqlValue>() : rows.first().values();
    }

    qint64 countOf(const QString& table) {
        return await(db().select(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)))
            .first()
            .at(0)
            .toLongLong();
    }
};

}  // namespace kordavel::test
