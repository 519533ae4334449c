#pragma once

#include "core/errors/app_exception.h"

#include <exception>

namespace kordavel {

// A failure an operation of the catalogue raises itself ("... not found.", "Can't delete ...").
// Wrapped by the operation, its text reads "Exception: " and the message, as the screens and
// their logs expect; a failure coming from elsewhere keeps its own text.
class ProductFailure : public AppException {
  public:
    using AppException::AppException;
};

// Inside a catch block: the failure being handled, as a plain failure under the operation's
// prefix ("Failed to update product: ").
[[noreturn]] void rethrowUnder(const QString& prefix);

}  // namespace kordavel
