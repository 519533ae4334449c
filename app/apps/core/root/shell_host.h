#pragma once

#include <QPointer>
#include <QWidget>

namespace kordavel {

class FeedbackDock;

class AppRouter;
class RootPage;
struct ScreenServices;

// The window's content: the router's pages inside the root page's frame, or alone for the
// routes outside the shell (the till). The root page is made when a shell route is shown and
// goes, with its subscriptions, when a till route replaces the shell.
class ShellHost : public QWidget {
    Q_OBJECT
  public:
    ShellHost(AppRouter& router, ScreenServices& services, QWidget* parent = nullptr);
    RootPage* rootPage() const;

  private:
    void follow();

    AppRouter& _router;
    ScreenServices& _services;
    QPointer<RootPage> _root;
    // The messages' strip of the routes outside the shell (the till); the shell has its own.
    FeedbackDock* _dock;
};

}  // namespace kordavel
