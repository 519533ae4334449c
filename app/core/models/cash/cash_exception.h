#pragma once

#include "core/errors/app_exception.h"

namespace kordavel {

// The one refusal of the cash services: a code whose text is "cash.err.<code>", with named
// arguments. Its detail, for the log, is its text form; screens show `message()`.
class CashException : public AppException {
  public:
    explicit CashException(QString code, TranslationArgs args = {});

    const QString& code() const { return _code; }
    // "CashException(code)", or "CashException(code, {name: value, ...})".
    QString toString() const { return detail(); }

  private:
    QString _code;
};

}  // namespace kordavel
