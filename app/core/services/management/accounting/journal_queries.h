#pragma once

#include "core/models/business/account_move_model.h"
#include "core/services/database/connection/sql_types.h"
#include "core/services/database/row_count.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class AppDatabase;
class SqlRunner;

// The statements of the journal on the runner given (the database, or an open transaction). The
// object must outlive the tasks it returns.
class JournalQueries {
  public:
    JournalQueries(AppDatabase& database, SqlRunner& runner);

    // The entry recorded for the source; more than one is a broken invariant and fails.
    QCoro::Task<std::optional<qint64>> moveOfSource(QString sourceType, qint64 sourceId);
    // The new entry's id; its creation time is `now` when the move has none.
    QCoro::Task<qint64> insertMove(AccountMoveModel move, QDateTime now);
    // The lines in the model's order, in one round trip.
    QCoro::Task<void> insertLines(qint64 moveId, QList<AccountMoveLineModel> lines);
    // Reference, journal and creation time (as given, even none); the rows changed.
    [[nodiscard]] QCoro::Task<RowCount> updateMove(qint64 id, AccountMoveModel move, QDateTime now);
    QCoro::Task<void> deleteLines(qint64 moveId);
    [[nodiscard]] QCoro::Task<RowCount> deleteMove(qint64 id);

    // One entry with its lines.
    QCoro::Task<std::optional<AccountMoveModel>> move(qint64 id);
    // The entries with a line on exactly that account, ascending id.
    QCoro::Task<QList<AccountMoveModel>> movesOnAccount(QString account);
    // Every entry, newest creation time first (as instants), the later id first among equals.
    QCoro::Task<QList<AccountMoveModel>> allMoves();

    QCoro::Task<QList<AccountingRecordModel>> topAccounts();
    // None when no account has that number.
    QCoro::Task<std::optional<QList<AccountingRecordModel>>> childAccounts(QString number);

  private:
    // The entries `where` selects with their lines, which `linesWhere` selects for the same
    // entries; both run on the same arguments.
    QCoro::Task<QList<AccountMoveModel>> moves(QString where, QString order, QString linesWhere,
                                               SqlArgs args);

    AppDatabase& _database;
    SqlRunner& _runner;
};

}  // namespace kordavel
