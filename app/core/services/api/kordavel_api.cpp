/*
 * Turns a method, a path and an optional JSON object into a back-end request, and for json() turns
 * the answer back into one JSON value.
 */
#include "core/services/api/kordavel_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace kordavel {

QCoro::Task<HttpResponse> KordavelApi::send(QByteArray method, QString path,
                                            std::optional<QJsonObject> body) {
    BackendRequest request{.method = method, .path = path};
    if (body) request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    co_return co_await _backend.send(std::move(request));
}

// The value may be an object, an array or a bare scalar, so callers check its type themselves.
QCoro::Task<QJsonValue> KordavelApi::json(QByteArray method, QString path,
                                          std::optional<QJsonObject> body) {
    BackendRequest request{.method = method, .path = path};
    if (body) request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await _backend.call(std::move(request));
    if (response.body.isEmpty()) co_return QJsonValue(QJsonValue::Null);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(response.body);
    // decode() converts only when its result is stored in the QString, so hasError() has a meaning
    // only after that.
    if (utf8.hasError()) throw AppException(QString::fromUtf8("The answer is not UTF-8 text"));
    QJsonParseError error{};
    // A top-level scalar is valid JSON too: wrap it so QJsonDocument accepts it.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    // Body 42 becomes [42] and is accepted; body 1,2 becomes [1,2], which parses but holds two
    // values and is refused.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw AppException(
            QString::fromUtf8("The answer is not JSON: %1").arg(error.errorString()));
    co_return document.array().at(0);
}

}  // namespace kordavel
