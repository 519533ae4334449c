#pragma once

#include "core/errors/app_exception.h"
#include "core/helpers/label_translator.h"

namespace kordavel {

// The one refusal of the cash services: a code whose text is "cash.err.<code>", with named
// arguments. The base message is the text form, for logs; screens show `message()`.
class CashException : public AppException {
  public:
    explicit CashException(QString code, TranslationArgs args = {});

    const QString& code() const { return _code; }
    const TranslationArgs& args() const { return _args; }
    // The translation in the current language, arguments filled in.
    QString message() const;
    // "CashException(code)", or "CashException(code, {name: value, ...})".
    QString toString() const { return AppException::message(); }

  private:
    QString _code;
    TranslationArgs _args;
};

}  // namespace kordavel
