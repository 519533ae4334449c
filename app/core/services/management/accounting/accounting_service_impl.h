#pragma once

#include "core/services/management/accounting/accounting_service.h"

#include <QDateTime>

namespace kordavel {

class Clock;
class DatabaseService;
class Transaction;

class AccountingServiceImpl : public AccountingService {
  public:
    AccountingServiceImpl(DatabaseService& database, Clock& clock);

    QCoro::Task<qint64> addAccountMove(AccountMoveModel move) override;
    QCoro::Task<qint64> addAccountMove(AccountMoveModel move, SqlRunner& in) override;
    QCoro::Task<void> updateAccountMove(qint64 id, AccountMoveModel move) override;
    QCoro::Task<void> deleteAccountMove(qint64 id) override;
    QCoro::Task<void> deleteAccountMove(qint64 id, SqlRunner& in) override;
    QCoro::Task<std::optional<qint64>> reverseMoveForSource(QString sourceType,
                                                            qint64 sourceId) override;
    QCoro::Task<std::optional<qint64>> reverseMoveForSource(QString sourceType, qint64 sourceId,
                                                            SqlRunner& in) override;
    QCoro::Task<QList<AccountMoveModel>> listAccountMove(QString account) override;
    QCoro::Task<QList<AccountMoveModel>> listAllMoves() override;
    QCoro::Task<QList<AccountingRecordModel>> listRecords() override;
    QCoro::Task<QList<AccountingRecordModel>> childRecords(QString number) override;

    // Throws "Unbalanced accounting entry: ..." unless the debits equal the credits exactly.
    static void assertBalanced(const QList<AccountMoveLineModel>& lines);

  private:
    QDateTime now() const;
    QCoro::Task<qint64> insertMove(Transaction& tx, AccountMoveModel move);
    QCoro::Task<void> replaceMove(Transaction& tx, qint64 id, AccountMoveModel move);
    QCoro::Task<void> removeMove(Transaction& tx, qint64 id);
    QCoro::Task<std::optional<qint64>> reverse(Transaction& tx, QString sourceType,
                                               qint64 sourceId);
    QCoro::Task<QList<AccountMoveModel>> readLedger(Transaction& tx, QString account);
    QCoro::Task<QList<AccountMoveModel>> readJournal(Transaction& tx);

    DatabaseService& _database;
    Clock& _clock;
};

}  // namespace kordavel
