#pragma once

#include <QString>

#include <functional>

namespace norvane_shared {

// Answers whether the running Windows is at least (major, minor, service-pack major).
using VersionTest = std::function<bool(int major, int minor, int servicePackMajor)>;

// The system's own test; on Windows it asks the kernel, elsewhere it answers false.
bool IsWindowsAtLeast(int major, int minor, int servicePackMajor);

// "Windows " followed by the family the test recognises: "10+", "8", "7" or nothing.
QString WindowsVersionText(const VersionTest& isAtLeast);

}  // namespace norvane_shared
