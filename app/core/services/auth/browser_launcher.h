#pragma once

#include <QUrl>

#include <memory>

namespace kordavel {

// Opens the provider's sign-in and sign-out pages; the system browser unless replaced.
class BrowserLauncher {
  public:
    virtual ~BrowserLauncher() = default;
    virtual void open(const QUrl& address) = 0;

    static std::shared_ptr<BrowserLauncher> systemBrowser();
};

}  // namespace kordavel
