#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

// What the host needs of the operating system beyond the toolkit. Windows has its own
// implementation; every other system gets the portable one.
namespace kordavel::host::platform {

// Attaches to the console of the process that started us; true when there is one to use.
bool AttachToParentConsole();
bool DebuggerPresent();
void OpenConsoleForDebugger();

void ComInitialize();
void ComUninitialize();

// Arguments 1 to n of the command line as UTF-8; an argument that is not valid text in the
// system's encoding arrives as an empty text.
std::vector<std::string> EntrypointArguments(int argc, char** argv);

// UTF-8 bytes as they are when valid, otherwise an empty text.
std::string ValidUtf8OrEmpty(const char* text);

// Whether the user's theme asks for dark windows; none when the system does not say.
std::optional<bool> SystemPrefersDarkTheme();
void SetDarkTitleBar(QWidget* window, bool dark);
void EnableNonClientDpiScaling(QWidget* window);

}  // namespace kordavel::host::platform
