/*
 * Names the Windows family by asking a version test about ever older versions. The real test asks
 * the system; another can be passed in its place.
 */
#include "windows_version.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace norvane_shared {

// True if the system is at least the given version; off Windows the answer is false.
bool IsWindowsAtLeast(int major, int minor, int servicePackMajor) {
#ifdef _WIN32
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = DWORD(major);
    info.dwMinorVersion = DWORD(minor);
    info.wServicePackMajor = WORD(servicePackMajor);
    DWORDLONG mask = 0;
    // The parts are compared in order, major first, so version 10.0 passes a test for 6.2 although
    // its minor number is lower.
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              mask) != FALSE;
#else
    (void)major;
    (void)minor;
    (void)servicePackMajor;
    return false;
#endif
}

// Newest must come first, since each test also accepts later versions: 6.3 fails the test for 10,
// passes 6.2 and gives "Windows 8". If no test passes, only the prefix is returned.
QString WindowsVersionText(const VersionTest& isAtLeast) {
    QString text = QStringLiteral("Windows ");
    if (isAtLeast(10, 0, 0))
        text += QStringLiteral("10+");
    else if (isAtLeast(6, 2, 0))
        text += QStringLiteral("8");
    else if (isAtLeast(6, 1, 0))
        text += QStringLiteral("7");
    return text;
}

}  // namespace norvane_shared
