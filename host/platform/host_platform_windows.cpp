/*
 * Answers the host's platform calls with Win32. A query that fails comes back as false, an empty
 * text or list, or no answer, so the caller needs no system error codes. The functions that take a
 * window get its native handle through winId, which creates the native window if there is none
 * yet.
 */
#ifdef _WIN32

#include "host/platform/host_platform.h"

#include <QWidget>

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace kordavel::host::platform {

namespace {

// Converts in two passes, the first only measuring. WC_ERR_INVALID_CHARS makes an unpaired
// surrogate fail the call, so such an argument becomes an empty text instead of one with
// replacement characters.
std::string WideToUtf8(const wchar_t* text) {
    if (!text) return {};
    const int length = int(wcslen(text));
    if (length == 0) return {};
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                           nullptr, nullptr);
    if (needed <= 0) return {};
    // The length passed in leaves out the terminator, so needed counts text bytes only and the
    // string gets no trailing zero.
    std::string out(std::size_t(needed), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(),
                                            needed, nullptr, nullptr);
    if (written <= 0) return {};
    return out;
}

}  // namespace

bool AttachToParentConsole() {
    return AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
}

bool DebuggerPresent() {
    return IsDebuggerPresent() != FALSE;
}

void OpenConsoleForDebugger() {
    if (!AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

void ComInitialize() {
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void ComUninitialize() {
    CoUninitialize();
}

// Ignores argc and argv, whose narrow text is in the system's code page, and splits the wide
// command line again so that no characters are lost.
std::vector<std::string> EntrypointArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return arguments;
    // Index 0 is the program itself. An argument that cannot be converted still takes its place as
    // an empty text, so later ones keep their positions.
    for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(argv[i]));
    // The pointer array and its strings are one block, released by this single call.
    LocalFree(argv);
    return arguments;
}

std::optional<bool> SystemPrefersDarkTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // The registry value says whether apps use the light theme, so 0 means dark and 1 means light.
    return value == 0;
}

void SetDarkTitleBar(QWidget* window, bool dark) {
    if (!window) return;
    BOOL enable = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), DWMWA_USE_IMMERSIVE_DARK_MODE,
                          &enable, sizeof(enable));
}

void EnableNonClientDpiScaling(QWidget* window) {
    if (!window) return;
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) return;
    using EnableFn = BOOL(WINAPI*)(HWND);
    // Looked up at run time because older Windows versions do not export this function; linking to
    // it directly would keep the program from starting there.
    auto enable = reinterpret_cast<EnableFn>(GetProcAddress(user32, "EnableNonClientDpiScaling"));
    if (enable) enable(reinterpret_cast<HWND>(window->winId()));
    FreeLibrary(user32);
}

}  // namespace kordavel::host::platform

#endif
