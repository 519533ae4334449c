/*
 * Finds which tickets have a drawer movement by searching cash_movements for their ids as ticket
 * sources. The check for a single ticket goes through the query for a list, so both follow one
 * rule.
 */
#include "core/services/management/till/till_ticket_movements.h"

#include "core/services/database/database.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/product/stock_sql_values.h"

namespace kordavel {

// Movements of any kind count, since the query tests the source type and not the kind.
QCoro::Task<QSet<qint64>> TillTicketMovements::withDrawerMovement(AppDatabase& db,
                                                                  QList<qint64> ticketIds) {
    QSet<qint64> found;
    // With no ids the answer is known, so no query is run.
    if (ticketIds.isEmpty()) co_return found;
    // One bound list, whatever the number of tickets.
    const SqlRows rows = co_await db.select(
        QStringLiteral("SELECT DISTINCT \"source_local_id\" AS ticket FROM \"cash_movements\" "
                       "WHERE \"source_type\" = 'ticket' AND \"source_local_id\" IN (SELECT "
                       "value FROM json_each(?))"),
        idListJson(ticketIds));
    for (const SqlRow& row : rows) found.insert(row.value(QStringLiteral("ticket")).toLongLong());
    co_return found;
}

QCoro::Task<bool> TillTicketMovements::hasDrawerMovement(AppDatabase& db, qint64 ticketId) {
    QList<qint64> ids;
    ids.append(ticketId);
    const QSet<qint64> found = co_await withDrawerMovement(db, ids);
    co_return found.contains(ticketId);
}

}  // namespace kordavel
