#pragma once

#include "core/models/accounting/dashboard_models.h"
#include "core/models/accounting/financial_statement_models.h"
#include "core/models/accounting/g50_declaration_model.h"
#include "core/models/accounting/ifu_declaration_model.h"
#include "core/models/business/account_move_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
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

    // The reports below are read from the journal at every call; windows hold the entries whose
    // creation time (an instant) is at or after their start and before their end.

    // One row per account number that has lines, ascending by number as text; with `asOf`, only
    // the lines of entries created before it.
    virtual QCoro::Task<QList<TrialBalanceRowModel>> fetchTrialBalance(
        std::optional<QDateTime> asOf) = 0;
    // Class 6 against class 7 of the rows given.
    virtual QCoro::Task<IncomeStatementModel> fetchIncomeStatement(
        QList<TrialBalanceRowModel> rows) = 0;
    // Classes 1 to 5 of the rows given, labels in the current language.
    virtual QCoro::Task<BalanceSheetModel> fetchBalanceSheet(QList<TrialBalanceRowModel> rows) = 0;
    // The G50 return of [start, end), the VAT credit brought forward from all earlier history.
    virtual QCoro::Task<G50DeclarationModel> computeG50Declaration(QDateTime end,
                                                                   QDateTime start) = 0;
    // Credit minus debit of every account beginning with 70 over the local calendar year.
    virtual QCoro::Task<Decimal> yearTurnover(int year) = 0;
    // Fails with "Cette entreprise n'est pas au régime forfaitaire (IFU)." for a company outside
    // the flat-rate regime or without an activity; the forecast is the previous year's turnover
    // when no estimate is given.
    virtual QCoro::Task<IfuDeclarationModel> computeIfuDeclaration(std::optional<Decimal> estimate,
                                                                   int year) = 0;
    // The sales register (accounts 70...) or the purchases register (accounts 6...) of a year.
    virtual QCoro::Task<IfuRegisterModel> fetchIfuRegister(bool sales, int year) = 0;
    // Every figure of the home dashboard, "now" read once.
    virtual QCoro::Task<DashboardSummaryModel> computeDashboardSummary() = 0;
};

}  // namespace kordavel
