#pragma once

#include "core/services/api/api_exception.h"
#include "core/services/api/http_client.h"

#include <QJsonObject>
#include <QJsonValue>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// The JSON client of the back end's REST interface: every request carries the signed-in user's
// bearer token and is sent once more with a forced token refresh after a 401.
class KordavelApi {
  public:
    // The client belongs to the caller and must outlive this object.
    explicit KordavelApi(HttpClient& http) : _http(http) {}

    // The whole answer of the last attempt, whatever its status; transport failures propagate.
    QCoro::Task<HttpResponse> send(QByteArray method, QString path,
                                   std::optional<QJsonObject> body = std::nullopt);
    // The decoded JSON of a 2xx answer (null for an empty body); ApiException otherwise.
    QCoro::Task<QJsonValue> json(QByteArray method, QString path,
                                 std::optional<QJsonObject> body = std::nullopt);

  private:
    QCoro::Task<HttpResponse> attempt(const QByteArray& method, const QString& path,
                                      const std::optional<QJsonObject>& body, bool forceRefresh);

    HttpClient& _http;
};

}  // namespace kordavel
