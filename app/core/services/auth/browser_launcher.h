#pragma once

#include <QUrl>

namespace kordavel {

// Opens the provider's sign-in and sign-out pages; the system browser unless replaced.
class BrowserLauncher {
  public:
    virtual ~BrowserLauncher() = default;
    virtual void open(const QUrl& address) = 0;
};

// The system's browser.
class SystemBrowser : public BrowserLauncher {
  public:
    void open(const QUrl& address) override;
};

}  // namespace kordavel
