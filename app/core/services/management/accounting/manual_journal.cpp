/*
 * Puts one permission check in front of hand-made journal changes, then hands each change to the
 * accounting service, which does the writing.
 */
#include "core/services/management/accounting/manual_journal.h"

#include "core/errors/app_exception.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/permissions/permission_service.h"

namespace kordavel {

bool ManualJournal::allowed() const {
    return _permissions.hasPermission(QString::fromLatin1(kPermission));
}

void ManualJournal::require() const {
    if (!allowed())
        throw AppException(QStringLiteral("fin.err.forbidden"), {},
                           QStringLiteral("Posting accounting entries is not permitted"));
}

QCoro::Task<qint64> ManualJournal::add(AccountMoveModel move) {
    // Thrown inside the coroutine, the refusal is kept in the task and reaches the caller when it
    // awaits, not at the call.
    require();
    co_return co_await _accounting.addAccountMove(std::move(move));
}

QCoro::Task<void> ManualJournal::replace(qint64 id, AccountMoveModel move) {
    require();
    co_await _accounting.updateAccountMove(id, std::move(move));
}

QCoro::Task<void> ManualJournal::erase(qint64 id) {
    require();
    co_await _accounting.deleteAccountMove(id);
}

}  // namespace kordavel
