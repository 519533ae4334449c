#pragma once

#include "apps/core/root/shell_context.h"
#include "core/components/responsive/device_size.h"
#include "core/models/notification/app_notification.h"
#include "core/services/bus_service/bus_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace kordavel {

// The frame around every page of the shell (every route but the till's): one of three frames by
// the window's width around the routed page, and the application's listener of domain events
// (toasts, pushed notifications, the company wiped). Once shown, it makes sure the company has
// a business profile.
class RootPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kNotificationToastMs = 12000;

    RootPage(ShellContext shell, QWidget* content, QWidget* parent = nullptr);
    ~RootPage() override;

    QWidget* content() const { return _content; }
    // Gives the page back (the till fills the window without the frame).
    QWidget* takeContent();
    std::optional<DeviceSize> frameSize() const { return _size; }
    QWidget* frame() const { return _frame; }
    void openSearch();
    void openQuickActions();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void subscribe();
    void syncFrame();
    void showNotification(const AppNotification& notification);
    QCoro::Task<void> companyWiped(bool byThisDevice);
    QCoro::Task<void> checkBusinessProfile();

    ShellContext _shell;
    QPointer<QWidget> _content;
    QPointer<QWidget> _frame;
    std::optional<DeviceSize> _size;
    QPointer<QWidget> _window;
    std::vector<BusSubscription> _subscriptions;
    bool _checked = false;
};

}  // namespace kordavel
