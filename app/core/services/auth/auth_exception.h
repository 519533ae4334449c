#pragma once

#include "core/errors/app_exception.h"

namespace kordavel {

// A sign-in or identity-call failure; its message is the text to show the user, translated.
class AuthException : public AppException {
  public:
    using AppException::AppException;
};

}  // namespace kordavel
