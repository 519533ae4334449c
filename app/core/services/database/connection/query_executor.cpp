/*
 * Refuses units of work by default, for executors that do not override the call.
 */
#include "core/services/database/connection/query_executor.h"

#include "core/errors/app_exception.h"

namespace kordavel {

QCoro::Task<void> QueryExecutor::runUnitOfWork(UnitOfWork) {
    throw AppException(QStringLiteral("This executor runs no unit of work."));
    // Never reached, but it makes this a coroutine, so the refusal is thrown where the task is
    // awaited.
    co_return;
}

}  // namespace kordavel
