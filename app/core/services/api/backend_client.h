#pragma once

#include "core/services/api/backend_error.h"
#include "core/services/api/http_client.h"

#include <functional>
#include <optional>

namespace kordavel {

class TokenSource;

// One request to the back end's REST interface (a path under backendWeb).
struct BackendRequest {
    QByteArray method;
    // Path and query under the back end's base, e.g. "/companies/1".
    QString path;
    QByteArray body = {};
    // Whether the signed-in user's bearer token goes with it.
    bool withToken = true;
    // A token of the caller's own instead of the token source's (sent once, never refreshed).
    std::optional<QString> bearer = std::nullopt;
    // Called when no answer came in time: throws the caller's own failure. Without one (or when
    // it returns), the transport failure propagates.
    std::function<void(const HttpTransportException&)> onTimeout = nullptr;
    // Called when the token source has no token for a request that carries one, before anything
    // is sent: throws the caller's own failure. Without one, the request goes without a token.
    std::function<void()> onNoToken = nullptr;
    // For `call`: the status of success (any 2xx when none), and what any other answer becomes:
    // a function that throws the caller's failure from the answer as read once (an ApiException
    // without one, or when it returns).
    std::optional<int> success = std::nullopt;
    std::function<void(const BackendError&)> onFailure = nullptr;
};

// Every call to the back end goes through here: the base address is checked (https, plain http
// only to this machine), the body is JSON, the bearer token is the token source's, and a 401 is
// sent once more with a forced token refresh. `send` leaves the status to the caller, `call`
// turns an unexpected one into the caller's failure.
class BackendClient {
  public:
    BackendClient(HttpClient& http, TokenSource& tokens) : _http(http), _tokens(tokens) {}

    // The whole answer of the last attempt, whatever its status.
    QCoro::Task<HttpResponse> send(BackendRequest request);
    // The answer of a request that must succeed; any other answer fails as the request says
    // (`success`, `onFailure`). Every client turns the back end's answers into failures here.
    QCoro::Task<HttpResponse> call(BackendRequest request);

    TokenSource& tokens() { return _tokens; }
    HttpClient& http() { return _http; }

  private:
    HttpClient& _http;
    TokenSource& _tokens;
};

}  // namespace kordavel
