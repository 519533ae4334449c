#include "core/services/auth/browser_launcher.h"

#include "norvane_shared/helpers/logger/logger.h"

#include <QDesktopServices>

namespace kordavel {

namespace {

class SystemBrowser : public BrowserLauncher {
  public:
    void open(const QUrl& address) override {
        if (!QDesktopServices::openUrl(address))
            Logger::error(QStringLiteral("Could not open the system browser for the sign-in"));
    }
};

}  // namespace

std::shared_ptr<BrowserLauncher> BrowserLauncher::systemBrowser() {
    return std::make_shared<SystemBrowser>();
}

}  // namespace kordavel
