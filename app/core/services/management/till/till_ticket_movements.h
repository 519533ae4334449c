#pragma once

#include <QList>
#include <QSet>

#include <QCoro/QCoroTask>

namespace kordavel {

class AppDatabase;

// Which tickets went through a drawer: a ticket sold at the till has its sale movement in the
// session that took the money. Such a ticket is refunded at the till (the refund records the
// drawer's outflow); crediting it elsewhere would leave the drawer's cash out of step with the
// books.
class TillTicketMovements {
  public:
    // The tickets among `ticketIds` that have a drawer movement.
    static QCoro::Task<QSet<qint64>> withDrawerMovement(AppDatabase& db, QList<qint64> ticketIds);
    static QCoro::Task<bool> hasDrawerMovement(AppDatabase& db, qint64 ticketId);
};

}  // namespace kordavel
