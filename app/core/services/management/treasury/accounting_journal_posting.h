#pragma once

#include "core/services/management/treasury/journal_posting.h"

namespace kordavel {

class AccountingService;

// The treasury's postings made by the company's journal, so that they follow its rules (a
// balanced entry, one entry per source) and join the caller's transaction.
class AccountingJournalPosting : public JournalPosting {
  public:
    explicit AccountingJournalPosting(AccountingService& accounting) : _accounting(accounting) {}

    QCoro::Task<qint64> addAccountMove(AccountMoveModel move, SqlRunner& in) override;
    QCoro::Task<void> deleteAccountMove(qint64 accountMoveId, SqlRunner& in) override;

  private:
    AccountingService& _accounting;
};

}  // namespace kordavel
