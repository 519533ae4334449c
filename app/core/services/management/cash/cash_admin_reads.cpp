/*
 * Reads cash user rows and session references straight from the cash database, without filtering
 * them.
 */
#include "core/services/management/cash/cash_admin_reads.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/cash/cash_services.h"

namespace kordavel::cash_admin {

QCoro::Task<QList<CashUser>> usersInTableOrder(CashServices& cash) {
    AppDatabase& db = cash.db();
    co_return co_await db.selectFrom(db.cashUsers(), QStringLiteral("ORDER BY ID"));
}

QCoro::Task<QHash<QString, QString>> sessionReferences(CashServices& cash) {
    AppDatabase& db = cash.db();
    // Raw SQL: the column names here and the keys read below must stay the same.
    const SqlRows rows =
        co_await db.select(QStringLiteral("SELECT uuid, reference FROM cash_sessions"));
    QHash<QString, QString> references;
    // The uuid is the key, so a repeated one would keep only the last reference read.
    for (const SqlRow& row : rows)
        references.insert(row.value(QStringLiteral("uuid")).toString(),
                          row.value(QStringLiteral("reference")).toString());
    co_return references;
}

}  // namespace kordavel::cash_admin
