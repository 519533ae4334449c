#pragma once

#include "core/models/notification/app_notification.h"
#include "core/services/bus_service/bus_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace kordavel {

class RouterLocation;
class DatabaseService;
class NotificationService;
class SyncCoordinator;
struct ScreenServices;

// The notifications loaded so far (pushed ones first), the server's counts, whether a page is
// on its way and the message of a failed load.
struct NotificationsState {
    QList<AppNotification> items{};
    qint64 total = 0;
    qint64 unread = 0;
    bool loading = true;
    std::optional<QString> error{};

    // A copy with the given fields; the error is cleared unless given.
    struct Changes {
        std::optional<QList<AppNotification>> items{};
        std::optional<qint64> total{};
        std::optional<qint64> unread{};
        std::optional<bool> loading{};
        std::optional<QString> error{};
    };
    NotificationsState copyWith(Changes changes) const;
};

// The notification centre's state, one for the whole application (made by the root page at its
// start, so that pushed notifications are collected before the page is opened).
class NotificationsNotifier : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPageSize = 30;

    // Subscribes to pushed notifications and refreshes right after it is made.
    NotificationsNotifier(NotificationService& service, BusService& bus, DatabaseService& database,
                          SyncCoordinator& sync, QObject* parent = nullptr);

    const NotificationsState& state() const { return _state; }

    // Reloads the first page; an answer overtaken by a later refresh is dropped.
    QCoro::Task<void> refresh();
    // Appends the next page when there is one and no page is on its way.
    QCoro::Task<void> loadMore();
    // Read here at once, then on the server (its failure is ignored).
    QCoro::Task<void> markRead(AppNotification notification);
    QCoro::Task<void> markAllRead();
    // Marks it read and goes where it points: the seller payment, the accountant section or
    // the order. `page` is the page that asked; nothing moves once it is gone.
    QCoro::Task<void> open(QWidget* page, RouterLocation& router, AppNotification notification);
    // The local copy of the back end's order in the editor, after one sync when it is not here.
    QCoro::Task<void> openOrder(QWidget* page, RouterLocation& router,
                                std::optional<qint64> orderId);

  signals:
    void changed();

  private:
    void set(NotificationsState state);
    void received(const AppNotification& notification);

    NotificationService& _service;
    DatabaseService& _database;
    SyncCoordinator& _sync;
    BusSubscription _pushed;
    NotificationsState _state;
    int _refreshes = 0;
};

// The application's one holder over the screens' services (its first reader makes it).
NotificationsNotifier* makeNotificationsNotifier(ScreenServices& services);

}  // namespace kordavel
