/*
 * Rethrows the exception being handled as an AppException whose text starts with the prefix; call
 * it only inside a catch block, where std::current_exception() is set.
 */
#include "core/services/management/product/product_failure.h"

#include "core/helpers/async/failure.h"

namespace kordavel {

void rethrowUnder(const QString& prefix) {
    const std::exception_ptr failure = std::current_exception();
    try {
        std::rethrow_exception(failure);
    } catch (const ProductFailure& own) {
        throw AppException(prefix + QStringLiteral("Exception: ") + own.message());
    } catch (...) {
        throw AppException(prefix + failureMessage(failure));
    }
}

}  // namespace kordavel
