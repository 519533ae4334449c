#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

// Where the back-end calls get the signed-in user's bearer token from.
class TokenSource {
  public:
    virtual ~TokenSource() = default;
    virtual bool isLoggedIn() const = 0;
    // The access token, refreshed when asked or about to expire; none when signed out. Never
    // throws.
    virtual QCoro::Task<std::optional<QString>> freshAccessToken(bool forceRefresh = false) = 0;
};

}  // namespace kordavel
