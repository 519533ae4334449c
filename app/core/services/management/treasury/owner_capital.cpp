/*
 * Puts a permission check in front of the working-capital service: recording and erasing both call
 * require first, so a refused request does not reach it.
 */
#include "core/services/management/treasury/owner_capital.h"

#include "core/services/permissions/permission_service.h"

namespace kordavel {

bool OwnerCapital::allowed() const {
    return _permissions.hasPermission(QString::fromLatin1(kPermission));
}

void OwnerCapital::require() const {
    if (!allowed())
        throw AppException(QStringLiteral("wc.err.forbidden"), {},
                           QStringLiteral("Recording owner movements is not permitted"));
}

QCoro::Task<qint64> OwnerCapital::record(CapitalMovementRequest request) {
    // Inside a coroutine, so the refusal reaches the caller when the task is awaited.
    require();
    co_return co_await _capital.record(std::move(request));
}

QCoro::Task<void> OwnerCapital::erase(qint64 accountMoveId) {
    require();
    co_return co_await _capital.remove(accountMoveId);
}

}  // namespace kordavel
