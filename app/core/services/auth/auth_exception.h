#pragma once

#include "core/errors/app_exception.h"

#include <optional>

namespace kordavel {

// A sign-in or identity-call failure. Its message is the text to show the user: the text of its
// key in the current language ("auth.cancelled", "auth.err.ROLE_IN_USE"), followed by the
// answer's status in parentheses when one is given ("Could not load roles (500)"), or a text
// shown as it came (the identity provider's own message, a code the table does not know).
class AuthException : public AppException {
  public:
    explicit AuthException(QString message) : AppException(std::move(message)) {}
    AuthException(QString key, TranslationArgs args, QString detail,
                  std::optional<int> status = std::nullopt)
        : AppException(std::move(key), std::move(args), std::move(detail)), _status(status) {}

    QString message() const override;

  private:
    std::optional<int> _status;
};

}  // namespace kordavel
