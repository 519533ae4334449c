/*
 * Keeps the loaded notifications in step with pushes and the server, and leads the user from one
 * of them to its target. Changes after construction build a new state and pass through set, which
 * stores it and emits changed, so listeners read a finished state. Loads rely on _refreshes: a
 * refresh raises it, and an answer that finds another number than it started with is dropped.
 * Marking as read changes the local list first and tells the server afterwards.
 */
#include "apps/core/notifications/notifications_notifier.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/routing/router_location.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/services/bus_service/events/notification_received_event.h"
#include "core/services/localization/localization.h"
#include "core/services/notification/notification_service.h"
#include "core/services/sync_service/sync_coordinator.h"
#include "core/services/sync_service/tables/remote_order_lookup.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace kordavel {

namespace {

const ConsoleLogger& notificationsLog() {
    static const ConsoleLogger logger(QStringLiteral("Notifications"));
    return logger;
}

}  // namespace

// The notifier gets no QObject parent, so nothing here deletes it: the caller has to own it.
NotificationsNotifier* makeNotificationsNotifier(ScreenServices& services) {
    return new NotificationsNotifier(services.notifications, services.bus, services.database,
                                     services.sync);
}

// Changes comes by value, so its list can be moved out instead of copied. An unset optional leaves
// the old value, while error is assigned even when unset: a caller that wants to keep the message
// must pass _state.error along.
NotificationsState NotificationsState::copyWith(Changes changes) const {
    NotificationsState next = *this;
    if (changes.items) next.items = std::move(*changes.items);
    if (changes.total) next.total = *changes.total;
    if (changes.unread) next.unread = *changes.unread;
    if (changes.loading) next.loading = *changes.loading;
    next.error = std::move(changes.error);
    return next;
}

NotificationsNotifier::NotificationsNotifier(NotificationService& service, BusService& bus,
                                             DatabaseService& database, SyncCoordinator& sync,
                                             QObject* parent)
    : QObject(parent), _service(service), _database(database), _sync(sync) {
    _pushed = bus.on<NotificationReceivedEvent>(
        [this](const NotificationReceivedEvent& event) { received(event.notification()); });
    // The zero timer runs refresh once control is back in the event loop, so the maker can connect
    // to changed first. With this as context the call is dropped if the notifier is destroyed
    // before.
    QTimer::singleShot(0, this, [this] {
        startDetached(this, refresh(), QStringLiteral("Refreshing notifications"));
    });
}

void NotificationsNotifier::set(NotificationsState state) {
    _state = std::move(state);
    emit changed();
}

void NotificationsNotifier::received(const AppNotification& notification) {
    // A push can repeat a notification that a fetch already brought; it is dropped by id, as
    // otherwise it would be listed and counted twice. A new unread one moves total 12 and unread 3
    // to 13 and 4.
    for (const AppNotification& held : _state.items)
        if (held.id() == notification.id()) return;
    QList<AppNotification> items = _state.items;
    items.prepend(notification);
    set(_state.copyWith({.items = std::move(items),
                         .total = _state.total + 1,
                         .unread = _state.unread + (notification.readAt() ? 0 : 1),
                         .error = _state.error}));
}

QCoro::Task<void> NotificationsNotifier::refresh() {
    // With two refreshes under way the first holds 1 and the second 2; the counter then stands at
    // 2, so the first answer is dropped whenever it arrives.
    const int mine = ++_refreshes;
    set(_state.copyWith({.loading = true}));
    QPointer<NotificationsNotifier> self(this);
    NotificationService& service = _service;
    try {
        NotificationPage page = co_await service.fetch(0);
        if (!self || mine != _refreshes) co_return;
        set(NotificationsState{.items = std::move(page.items),
                               .total = page.total,
                               .unread = page.unread,
                               .loading = false});
    } catch (const std::exception& error) {
        notificationsLog().warning(
            QStringLiteral("Refresh failed: %1").arg(QString::fromUtf8(error.what())));
        if (!self || mine != _refreshes) co_return;
        set(_state.copyWith({.loading = false, .error = translate("notif.unavailable")}));
    }
}

QCoro::Task<void> NotificationsNotifier::loadMore() {
    // The loading flag is set before the first await, so a second call made while a page is on its
    // way ends here. So does a call when 45 of 45 are held.
    if (_state.loading || _state.items.size() >= _state.total) co_return;
    set(_state.copyWith({.loading = true, .error = _state.error}));
    // Pages count from 0: 30 held rows give index 1. A pushed row makes 31, which still gives 1,
    // and rows that are already held are filtered out below.
    const int index = static_cast<int>(_state.items.size() / kPageSize);
    const int refreshes = _refreshes;
    QPointer<NotificationsNotifier> self(this);
    NotificationService& service = _service;
    try {
        NotificationPage page = co_await service.fetch(index);
        // A refresh started meanwhile holds the newer list.
        if (!self || refreshes != _refreshes) co_return;
        QSet<qint64> held;
        for (const AppNotification& n : _state.items) held.insert(n.id());
        QList<AppNotification> items = _state.items;
        for (const AppNotification& n : page.items)
            if (!held.contains(n.id())) items.append(n);
        set(_state.copyWith({.items = std::move(items),
                             .total = page.total,
                             .unread = page.unread,
                             .loading = false}));
    } catch (const std::exception& error) {
        // A failed page is only logged; the rows stay and loading goes back to false, so a later
        // scroll can ask again.
        notificationsLog().warning(
            QStringLiteral("Next page failed: %1").arg(QString::fromUtf8(error.what())));
        if (!self || refreshes != _refreshes) co_return;
        set(_state.copyWith({.loading = false}));
    }
}

QCoro::Task<void> NotificationsNotifier::markRead(AppNotification notification) {
    if (notification.readAt()) co_return;
    QList<AppNotification> items = _state.items;
    for (AppNotification& held : items)
        if (held.id() == notification.id()) held = held.markedRead();
    // The bound keeps the count from falling below zero: 3 becomes 2, but 0 stays 0 instead of
    // becoming -1.
    const qint64 unread = qBound<qint64>(0, _state.unread - 1, _state.total);
    set(_state.copyWith({.items = std::move(items), .unread = unread, .error = _state.error}));
    NotificationService& service = _service;
    // Built before the await (g++ 12 and braced arguments).
    QList<qint64> one;
    one.append(notification.id());
    // A list names the notifications to mark; markAllRead passes nullopt instead. Nothing after
    // the await touches the notifier, so no QPointer is needed here.
    const std::optional<QList<qint64>> ids = one;
    try {
        co_await service.markRead(ids);
    } catch (const std::exception& error) {
        notificationsLog().warning(
            QStringLiteral("Mark read failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<void> NotificationsNotifier::markAllRead() {
    QList<AppNotification> items = _state.items;
    for (AppNotification& held : items) held = held.markedRead();
    set(_state.copyWith({.items = std::move(items), .unread = 0, .error = _state.error}));
    NotificationService& service = _service;
    try {
        co_await service.markRead(std::nullopt);
    } catch (const std::exception& error) {
        notificationsLog().warning(
            QStringLiteral("Mark all read failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<void> NotificationsNotifier::open(QWidget* page, RouterLocation& router,
                                              AppNotification notification) {
    // Started detached so that going to the target does not wait for the server's answer. The
    // tests below run in order: a payment reference wins over an accountant request, and the order
    // comes last.
    startDetached(this, markRead(notification), QStringLiteral("Marking a notification read"));
    if (const std::optional<QString> ref = notification.sellerPaymentRef()) {
        // The reference comes from the server: it goes only as one reference segment.
        if (!router.goNamed(QStringLiteral("seller_payment"),
                            {{QStringLiteral("paymentRef"), *ref}}))
            notificationsLog().warning(
                QStringLiteral("Refused the payment reference of notification %1")
                    .arg(notification.id()));
        co_return;
    }
    if (notification.isAccountantRequest()) {
        router.goNamed(QStringLiteral("setting_section"),
                       {{QStringLiteral("section"), QStringLiteral("accountant")}});
        co_return;
    }
    co_await openOrder(page, router, notification.orderId());
}

QCoro::Task<void> NotificationsNotifier::openOrder(QWidget* page, RouterLocation& router,
                                                   std::optional<qint64> orderId) {
    if (!orderId) co_return;
    // Page and router are watched from here because either can be destroyed during the awaits, a
    // whole sync among them.
    QPointer<QWidget> asking(page);
    QPointer<RouterLocation> guard(&router);
    DatabaseService& database = _database;
    SyncCoordinator& sync = _sync;
    std::optional<qint64> local = co_await localIdForRemoteOrderId(database, orderId);
    if (!local) {
        UIHelper::showToastMessage(translate("notif.syncing_order"));
        try {
            co_await sync.syncNow();
        } catch (const std::exception& error) {
            notificationsLog().warning(QStringLiteral("Sync before opening an order failed: %1")
                                           .arg(QString::fromUtf8(error.what())));
        }
        // The second look runs after a failed sync too; if the order is still not found, the user
        // gets a message instead of the editor.
        local = co_await localIdForRemoteOrderId(database, orderId);
    }
    if (!local) {
        UIHelper::showToastMessage(translate("notif.order_not_here"));
        co_return;
    }
    if (!asking || !guard) co_return;
    guard->goNamed(QStringLiteral("order_edit"),
                   {{QStringLiteral("orderId"), QString::number(*local)}});
}

}  // namespace kordavel
