#pragma once

#include "core/services/api/api_exception.h"
#include "core/services/api/backend_client.h"

#include <QJsonObject>
#include <QJsonValue>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// The JSON client of the back end's REST interface, over the back-end client (bearer token, one
// retry after a 401).
class KordavelApi {
  public:
    explicit KordavelApi(BackendClient& backend) : _backend(backend) {}

    // The whole answer of the last attempt, whatever its status; transport failures propagate.
    QCoro::Task<HttpResponse> send(QByteArray method, QString path,
                                   std::optional<QJsonObject> body = std::nullopt);
    // The decoded JSON of a 2xx answer (null for an empty body); ApiException otherwise.
    QCoro::Task<QJsonValue> json(QByteArray method, QString path,
                                 std::optional<QJsonObject> body = std::nullopt);

  private:
    BackendClient& _backend;
};

}  // namespace kordavel
