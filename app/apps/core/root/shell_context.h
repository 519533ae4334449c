#pragma once

class QWidget;

namespace kordavel {

class AppRouter;
class CurrentCompanyHolder;
class NotificationsNotifier;
struct ScreenServices;

// What the shell's frames share: the router, the screens' services and the holders of the whole
// application (the notifications, the current company), made on first use.
struct ShellContext {
    AppRouter& router;
    ScreenServices& services;
    NotificationsNotifier& notifications;
    CurrentCompanyHolder& company;
};

ShellContext shellContext(AppRouter& router, ScreenServices& services);

}  // namespace kordavel
