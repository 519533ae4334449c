/*
 * Recovers the exception in flight with a bare throw and sorts it by type; with none being
 * handled, that throw ends the program.
 */
#include "core/errors/app_exception.h"

#include <typeinfo>

namespace kordavel {

void rethrowUnder(const QString& prefix) {
    try {
        throw;
    } catch (AppException& error) {
        if (error.hasKey()) {
            error.addPrefix(prefix);
            throw;
        }
        // Exact type only: a WrappedFailure "B: x" under "A: " reads "A: B: x", without another
        // "Exception: ".
        const bool own = typeid(error) == typeid(AppException);
        throw WrappedFailure(
            prefix + (own ? QStringLiteral("Exception: ") : QString()) + error.message(),
            std::current_exception());
    } catch (const std::exception& error) {
        throw WrappedFailure(prefix + QString::fromUtf8(error.what()), std::current_exception());
    } catch (...) {
        throw WrappedFailure(prefix + QStringLiteral("unknown failure"));
    }
}

}  // namespace kordavel
