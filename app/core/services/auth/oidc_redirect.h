#pragma once

namespace kordavel {

// The loopback redirect of the sign-in and sign-out; the port is chosen free at each use.
inline constexpr const char* oidcRedirectUri = "http://127.0.0.1:0";

}  // namespace kordavel
