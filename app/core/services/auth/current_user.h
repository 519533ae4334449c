#pragma once

#include <QString>

#include <optional>

namespace kordavel {

// Who is signed in, for the services that stamp a record with its author.
class CurrentUser {
  public:
    virtual ~CurrentUser() = default;
    // The signed-in user's id; none when signed out.
    virtual std::optional<QString> currentUserId() const = 0;
};

}  // namespace kordavel
