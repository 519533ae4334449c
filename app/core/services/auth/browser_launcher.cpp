/*
 * Hands an address to the desktop's browser; a refusal is only logged, so the caller is not told.
 */
#include "core/services/auth/browser_launcher.h"

#include "norvane_shared/helpers/logger/logger.h"

#include <QDesktopServices>

namespace kordavel {

void SystemBrowser::open(const QUrl& address) {
    if (!QDesktopServices::openUrl(address))
        Logger::error(QStringLiteral("Could not open the system browser for the sign-in"));
}

}  // namespace kordavel
