#pragma once

namespace kordavel::host {

inline constexpr const char* kApplicationName = "Kordavel";
inline constexpr const char* kOrganisationName = "Norvane";
inline constexpr const char* kApplicationVersion = "1.0.2572+2631";

// The program: 0 after the window was closed, 1 when the window or the application's start
// fails.
int HostEntry(int argc, char** argv);

}  // namespace kordavel::host
