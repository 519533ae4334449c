#pragma once

#include "apps/core/screen_services/screen_services.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace kordavel {

class AppRouter;

// What the root holds for the screens: the platform's seams, the services resolved once and the
// router, which shows the pages. Made once the services are ready (after the first frame).
class AppScreens : public QObject {
    Q_OBJECT
  public:
    explicit AppScreens(QObject* parent = nullptr);
    // The same screens over other platform dialogs (a test's doubles), which outlive them.
    explicit AppScreens(ScreenSeams seams, QObject* parent = nullptr);
    ~AppScreens() override;

    ScreenServices& services() { return *_services; }
    // Out of line: reading the pointer needs the router's definition.
    AppRouter& router() const;
    // The shell around the router's pages, to place in the window.
    QWidget* view() const;

  private:
    void build(ScreenSeams seams);

    std::unique_ptr<QtScreenSeams> _seams;
    std::unique_ptr<ScreenServices> _services;
    QPointer<AppRouter> _router;
    QPointer<QWidget> _host;
};

}  // namespace kordavel
