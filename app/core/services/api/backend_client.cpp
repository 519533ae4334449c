/*
 * Sends requests to the back end and sorts their answers. `call` wraps `send`: `send` checks the
 * base address, adds the headers and token and repeats once after a 401, then `call` compares the
 * final status with the expected one and either returns the answer or throws.
 */
#include "core/services/api/backend_client.h"

#include "core/services/api/api_exception.h"
#include "core/services/api/token_source.h"
#include "core/services/config/config.h"

namespace kordavel {

QCoro::Task<HttpResponse> BackendClient::send(BackendRequest request) {
    const QString base = Config::backendServiceEndpoint();
    requireSecureAddress(QUrl(base), QStringLiteral("backendWeb"));
    const QUrl url(base + request.path);
    HttpResponse response;
    // A second attempt only helps when the token source can supply a new token; with the caller's
    // own bearer, or none, it would repeat the same request.
    const int attempts = request.withToken && !request.bearer ? 2 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        HttpHeaders headers;
        headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        if (request.withToken) {
            std::optional<QString> token = request.bearer;
            // The first attempt passes false, the second true, which forces the refresh.
            if (!token) token = co_await _tokens.freshAccessToken(attempt == 1);
            if (!token && request.onNoToken) request.onNoToken();
            if (token) headers.append({"Authorization", "Bearer " + token->toUtf8()});
        }
        try {
            response = co_await _http.send(request.method, url, headers, request.body);
        } catch (const HttpTransportException& error) {
            if (error.timedOut() && request.onTimeout) request.onTimeout(error);
            throw;
        }
        if (response.status != 401) break;
    }
    co_return response;
}

QCoro::Task<HttpResponse> BackendClient::call(BackendRequest request) {
    // Both are taken out before the request is moved into `send`, since they are needed after it
    // returns.
    const std::optional<int> success = request.success;
    std::function<void(const BackendError&)> onFailure = std::move(request.onFailure);
    HttpResponse response = co_await send(std::move(request));
    const bool succeeded =
        success ? response.status == *success : response.status >= 200 && response.status <= 299;
    if (succeeded) co_return response;
    const BackendError error = BackendError::of(response);
    if (onFailure) onFailure(error);
    throw ApiException(error);
}

}  // namespace kordavel
