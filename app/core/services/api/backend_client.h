#pragma once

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
};

// Every call to the back end goes through here: the base address is checked (https, plain http
// only to this machine), the body is JSON, the bearer token is the token source's, and a 401 is
// sent once more with a forced token refresh. Statuses are the caller's to read.
class BackendClient {
  public:
    BackendClient(HttpClient& http, TokenSource& tokens) : _http(http), _tokens(tokens) {}

    // The whole answer of the last attempt, whatever its status.
    QCoro::Task<HttpResponse> send(BackendRequest request);

    TokenSource& tokens() { return _tokens; }
    HttpClient& http() { return _http; }

  private:
    HttpClient& _http;
    TokenSource& _tokens;
};

}  // namespace kordavel
