#pragma once

#include "core/models/business/account_move_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class SqlRunner;

// The double-entry journal and the chart of accounts. An entry must balance, and a source
// (type and id both given) has at most one entry: posting it again returns the first one.
class AccountingService {
  public:
    virtual ~AccountingService() = default;

    // The id of the stored entry, or of the entry already stored for the same source. The second
    // form joins the caller's transaction.
    virtual QCoro::Task<qint64> addAccountMove(AccountMoveModel move) = 0;
    virtual QCoro::Task<qint64> addAccountMove(AccountMoveModel move, SqlRunner& in) = 0;
    // Replaces the reference, journal, creation time and lines of an entry; keeps its source.
    virtual QCoro::Task<void> updateAccountMove(qint64 id, AccountMoveModel move) = 0;
    // The entry with its lines; fails when there is no such entry. The second form joins the
    // caller's transaction.
    virtual QCoro::Task<void> deleteAccountMove(qint64 id) = 0;
    virtual QCoro::Task<void> deleteAccountMove(qint64 id, SqlRunner& in) = 0;
    // Posts the mirror image of the source's entry under "<type>_CANCEL"; none when the source
    // has no entry. A second reversal returns the first.
    virtual QCoro::Task<std::optional<qint64>> reverseMoveForSource(QString sourceType,
                                                                    qint64 sourceId) = 0;
    virtual QCoro::Task<std::optional<qint64>> reverseMoveForSource(QString sourceType,
                                                                    qint64 sourceId,
                                                                    SqlRunner& in) = 0;

    // The ledger: every entry with a line on exactly this account, with all its lines, oldest
    // id first.
    virtual QCoro::Task<QList<AccountMoveModel>> listAccountMove(QString account) = 0;
    // The general journal, newest creation time first.
    virtual QCoro::Task<QList<AccountMoveModel>> listAllMoves() = 0;
    // The top-level accounts of the chart.
    virtual QCoro::Task<QList<AccountingRecordModel>> listRecords() = 0;
    // The direct children of the account with this number; fails for a number not in the chart.
    virtual QCoro::Task<QList<AccountingRecordModel>> childRecords(QString number) = 0;
};

}  // namespace kordavel
