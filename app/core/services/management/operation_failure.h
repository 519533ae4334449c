#pragma once

#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"

#include <exception>

namespace kordavel {

// A failure an operation raises itself ("Company with ID 1 not found."): under the operation's
// prefix its text reads "Exception: " and the message; a failure from elsewhere (the database)
// keeps its own text.
class OperationFailure : public AppException {
  public:
    using AppException::AppException;
};

// Inside a catch block: rethrows the failure being handled as a plain failure whose message is
// the operation's prefix ("Failed to get company: ") followed by the caught failure's text.
[[noreturn]] inline void rethrowWithPrefix(const QString& prefix) {
    try {
        throw;
    } catch (const OperationFailure& own) {
        throw AppException(prefix + QStringLiteral("Exception: ") + own.message());
    } catch (...) {
        throw AppException(prefix + failureMessage(std::current_exception()));
    }
}

}  // namespace kordavel
