#pragma once

#include "core/errors/app_exception.h"
#include "core/helpers/async/failure.h"

#include <exception>

namespace kordavel {

// Inside a catch block: rethrows the failure being handled as a plain failure whose message is
// the operation's prefix ("Failed to get company: ") followed by the caught failure's text.
[[noreturn]] inline void rethrowWithPrefix(const QString& prefix) {
    throw AppException(prefix + failureMessage(std::current_exception()));
}

}  // namespace kordavel
