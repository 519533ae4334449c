#pragma once

#include "core/services/bus_service/events/bus_event.h"

#include <QString>

#include <optional>

namespace kordavel {

// The user asked to sign out. Fired before the session ends, with the access token held then,
// so that a handler can still tell the back end (the session may be gone when it runs).
class SignedOutEvent : public BusEvent {
  public:
    explicit SignedOutEvent(std::optional<QString> accessToken)
        : _accessToken(std::move(accessToken)) {}
    const std::optional<QString>& accessToken() const { return _accessToken; }

  private:
    std::optional<QString> _accessToken;
};

}  // namespace kordavel
