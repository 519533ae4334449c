/*
 * Turns a failed back-end answer into an exception with a translation key, its arguments and a log
 * line. The other ways of building one end in the constructor that takes status, code and values.
 * That constructor and userText share keyOf and argsOf, so the key held by the base class and the
 * text shown to the user cannot drift apart.
 */
#include "core/services/api/api_exception.h"

#include "core/services/localization/localization.h"

namespace kordavel {

namespace {

QString keyOf(int status, const std::optional<QString>& code) {
    if (code) return QStringLiteral("api.err.") + *code;
    if (status == 401) return QStringLiteral("auth.session_expired");
    return QStringLiteral("api.err.http");
}

TranslationArgs argsOf(int status, const std::optional<QString>& code, const QStringList& values) {
    TranslationArgs args;
    if (!code) {
        if (status != 401) args.insert(QStringLiteral("status"), QString::number(status));
        return args;
    }
    // Values ["name", "5"] become v0 = "name" and v1 = "5"; their order is what ties them to the
    // translated text.
    for (int i = 0; i < values.size(); ++i) args.insert(u'v' + QString::number(i), values.at(i));
    return args;
}

// "The back end answered 422 DATA_FIELD_INVALID [name]", for the log.
QString logText(int status, const std::optional<QString>& code, const QStringList& values) {
    QString text = QStringLiteral("The back end answered %1").arg(status);
    if (code) text += u' ' + *code;
    if (!values.isEmpty()) text += QStringLiteral(" [") + values.join(QStringLiteral(", ")) + u']';
    return text;
}

}  // namespace

// The base class is built before the members, so it reads the code and values while they are still
// whole; the moves come after.
ApiException::ApiException(int status, std::optional<QString> code, QStringList values)
    : AppException(keyOf(status, code), argsOf(status, code, values),
                   logText(status, code, values)),
      _status(status),
      _code(std::move(code)),
      _values(std::move(values)) {}

QString ApiException::message() const {
    return userText(_status, _code, _values);
}

ApiException::ApiException(const BackendError& error)
    : ApiException(error.status, error.code, error.values) {}

ApiException ApiException::from(const HttpResponse& response) {
    return ApiException(BackendError::of(response));
}

QString ApiException::userText(int status, const std::optional<QString>& code,
                               const QStringList& values) {
    const QString key = keyOf(status, code);
    const QString text = translate(key, argsOf(status, code, values));
    // A translation equal to its key counts as missing, so the bare code is shown without the
    // "api.err." prefix.
    return code && text == key ? *code : text;
}

}  // namespace kordavel
