#pragma once

#include "core/services/management/accounting/accounting_service.h"

#include <QDateTime>

namespace kordavel {

class Clock;
class CompanyService;
class DatabaseService;
class Transaction;
struct AccountTotals;

class AccountingServiceImpl : public AccountingService {
  public:
    AccountingServiceImpl(DatabaseService& database, Clock& clock, CompanyService& companies);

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

    QCoro::Task<QList<TrialBalanceRowModel>> fetchTrialBalance(
        std::optional<QDateTime> asOf) override;
    QCoro::Task<IncomeStatementModel> fetchIncomeStatement(
        QList<TrialBalanceRowModel> rows) override;
    QCoro::Task<BalanceSheetModel> fetchBalanceSheet(QList<TrialBalanceRowModel> rows) override;
    QCoro::Task<G50DeclarationModel> computeG50Declaration(QDateTime end, QDateTime start) override;
    QCoro::Task<Decimal> yearTurnover(int year) override;
    QCoro::Task<IfuDeclarationModel> computeIfuDeclaration(std::optional<Decimal> estimate,
                                                           int year) override;
    QCoro::Task<IfuRegisterModel> fetchIfuRegister(bool sales, int year) override;
    QCoro::Task<DashboardSummaryModel> computeDashboardSummary() override;

    // Throws "Unbalanced accounting entry: ..." unless the debits equal the credits exactly.
    static void assertBalanced(const QList<AccountMoveLineModel>& lines);

    // The change from `previous` to `current` in percent: exact when it terminates, else cut
    // after 2 places; none from 0.
    static std::optional<Decimal> changePct(const Decimal& current, const Decimal& previous);
    // Classes 2 and 3, the debit balances of classes 4 and 5, less their credit balances.
    static Decimal netFromRows(const QList<TrialBalanceRowModel>& rows);
    // Whether entries of this source carry an invoice id whose partner names them.
    static bool namesPartner(const QString& sourceType);
    // Local midnight of 1 January of `year`.
    static QDateTime yearStart(int year);

  private:
    QDateTime now() const;
    QCoro::Task<qint64> insertMove(Transaction& tx, AccountMoveModel move);
    QCoro::Task<void> replaceMove(Transaction& tx, qint64 id, AccountMoveModel move);
    QCoro::Task<void> removeMove(Transaction& tx, qint64 id);
    QCoro::Task<std::optional<qint64>> reverse(Transaction& tx, QString sourceType,
                                               qint64 sourceId);
    QCoro::Task<QList<AccountMoveModel>> readLedger(Transaction& tx, QString account);
    QCoro::Task<QList<AccountMoveModel>> readJournal(Transaction& tx);
    QCoro::Task<AccountTotals> accountPrefixTotals(QString prefix, QDateTime start, QDateTime end);
    // The month's result: class 7 credit balance less class 6 debit balance over [start, end).
    QCoro::Task<Decimal> resultOver(QDateTime start, QDateTime end);

    DatabaseService& _database;
    Clock& _clock;
    CompanyService& _companies;
};

}  // namespace kordavel
