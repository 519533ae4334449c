/*
 * Passes both journal calls to the accounting service with the caller's SqlRunner, so that posting
 * or removing an entry stays within the caller's transaction.
 */
#include "core/services/management/treasury/accounting_journal_posting.h"

#include "core/services/management/accounting/accounting_service.h"

namespace kordavel {

QCoro::Task<qint64> AccountingJournalPosting::addAccountMove(AccountMoveModel move, SqlRunner& in) {
    return _accounting.addAccountMove(std::move(move), in);
}

QCoro::Task<void> AccountingJournalPosting::deleteAccountMove(qint64 accountMoveId, SqlRunner& in) {
    return _accounting.deleteAccountMove(accountMoveId, in);
}

}  // namespace kordavel
