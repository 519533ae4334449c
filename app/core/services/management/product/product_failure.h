#pragma once

#include "core/errors/app_exception.h"

namespace kordavel {

// A failure an operation of the catalogue raises itself ("... not found.", "Can't delete ..."): a
// plain failure, so that under the operation's prefix (`rethrowUnder`) its text reads
// "Exception: " and the message, as the screens and their logs expect; a failure coming from
// elsewhere keeps its own text.
using ProductFailure = AppException;

}  // namespace kordavel
