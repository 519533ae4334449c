#pragma once

#include "core/components/responsive/device_size.h"
#include "core/models/notification/app_notification.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace kordavel {

class RouterLocation;
class AuthService;
class ElidedLabel;
class NotificationsNotifier;
class Pill;

// One notification: its icon, title, body and time, the order chip, and on unread ones the
// mark-as-read button; a click elsewhere opens it.
class NotificationTile : public QFrame {
    Q_OBJECT
  public:
    NotificationTile(const AppNotification& notification, QWidget* parent = nullptr);
    const AppNotification& notification() const { return _notification; }

  signals:
    void openRequested(const AppNotification& notification);
    void markReadRequested(const AppNotification& notification);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    AppNotification _notification;
};

// The notification centre: the header with the unread count, mark-all and refresh, and the
// list (or the sign-in, loading or empty state). Once shown it refreshes, then opens the
// notification it was asked to open when the list holds it.
class NotificationsPage : public QWidget {
    Q_OBJECT
  public:
    NotificationsPage(NotificationsNotifier& notifier, RouterLocation& router,
                      const AuthService& auth, std::optional<qint64> openId,
                      QWidget* parent = nullptr);

    DeviceSize deviceSize() const { return _size; }
    bool linkedOpened() const { return _opened; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void render();
    void retranslate();
    void scrolled();
    QCoro::Task<void> start();

    NotificationsNotifier& _notifier;
    RouterLocation& _router;
    const AuthService& _auth;
    std::optional<qint64> _openId;
    bool _opened = false;
    bool _started = false;
    DeviceSize _size = DeviceSize::desktop;
    ElidedLabel* _title;
    Pill* _unread;
    QToolButton* _markAll;
    QToolButton* _refresh;
    QStackedLayout* _body;
    QWidget* _signIn;
    ElidedLabel* _signInText;
    QWidget* _loading;
    QWidget* _empty;
    ElidedLabel* _emptyText;
    QScrollArea* _scroll;
    QVBoxLayout* _rows;
};

}  // namespace kordavel
