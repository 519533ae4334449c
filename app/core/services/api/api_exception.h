#pragma once

#include "core/errors/app_exception.h"
#include "core/services/api/backend_error.h"

#include <QStringList>

#include <optional>

namespace kordavel {

// A back-end answer outside 2xx: its status, the machine code of its JSON body ("message") and
// that body's "values" as texts. Its key is "api.err.<code>" with the values as "v0", "v1", ...
// ("auth.session_expired" for a 401 without a code, "api.err.http" with `status` for any other);
// its message is the user text from the translation table, a code the table does not know shown
// as sent.
class ApiException : public AppException {
  public:
    ApiException(int status, std::optional<QString> code, QStringList values);
    explicit ApiException(const BackendError& error);

    static ApiException from(const HttpResponse& response);

    int status() const { return _status; }
    const std::optional<QString>& code() const { return _code; }
    const QStringList& values() const { return _values; }
    QString message() const override;
    QString toString() const { return message(); }

    // The user text, translated in the current language.
    static QString userText(int status, const std::optional<QString>& code,
                            const QStringList& values);

  private:
    int _status;
    std::optional<QString> _code;
    QStringList _values;
};

}  // namespace kordavel
