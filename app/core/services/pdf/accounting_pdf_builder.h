#pragma once

#include "core/models/accounting/financial_statement_models.h"
#include "core/models/business/account_move_model.h"
#include "core/services/pdf/layout/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class CompanyService;

// A journal entry as the general journal prints it; the accounting service fills it from the
// journal (a reference, journal, time or amount may be absent).
struct JournalLine {
    QString account;
    std::optional<Decimal> debit;
    std::optional<Decimal> credit;
};
struct JournalEntry {
    std::optional<QString> reference;
    std::optional<JournalEnum> journal;
    std::optional<QDateTime> createdAt;
    QList<JournalLine> lines;

    static JournalEntry of(const AccountMoveModel& move);
};

// The trial balance, the general journal and the financial statements.
class AccountingPdfBuilder {
  public:
    explicit AccountingPdfBuilder(CompanyService& companies) : _companies(companies) {}

    QCoro::Task<pdf::PdfDocument> buildTrialBalance(const QList<TrialBalanceRowModel>& rows);
    QCoro::Task<pdf::PdfDocument> buildJournal(const QList<JournalEntry>& moves);
    QCoro::Task<pdf::PdfDocument> buildFinancialStatements(const BalanceSheetModel& balanceSheet,
                                                           const IncomeStatementModel& income);

    // The title line of an entry: reference, " (<journal>)", " - <time>".
    static QString journalTitle(const JournalEntry& move);

    static QString trialBalanceFileName() { return QStringLiteral("balance_generale.pdf"); }
    static QString journalFileName() { return QStringLiteral("journal_general.pdf"); }
    static QString financialStatementsFileName() { return QStringLiteral("etats_financiers.pdf"); }

  private:
    CompanyService& _companies;
};

}  // namespace kordavel
