#pragma once

#include "core/services/bus_service/bus_service.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kordavel {

// What a list screen's state holder adds to follow changes that arrive from the back end (and
// from elsewhere in the application): it names the sync keys its list shows, and its load stores
// a repetition of itself (same page, search and filters) with `setReload`. A DataChangedEvent
// touching one of the keys then repeats that load once, `quiet` after the last event of a burst.
class RefreshOnSync : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kQuiet{400};

    explicit RefreshOnSync(BusService& bus, std::chrono::milliseconds quiet = kQuiet,
                           QObject* parent = nullptr);

    // Subscribes once; a second call neither subscribes again nor changes the keys.
    void refreshOnSync(QSet<QString> syncKeys);
    // The repetition of the holder's last load; none until its first load, so that events
    // before it cause nothing.
    void setReload(std::function<void()> reload);
    // Ends the subscription and drops a pending reload; later events do nothing.
    void dispose();

    bool isPending() const { return _timer.isActive(); }

    // The keys of the list screens.
    static QSet<QString> orderListKeys();
    static QSet<QString> productListKeys();
    static QSet<QString> deliveryListKeys();
    static QSet<QString> partnerListKeys();
    static QSet<QString> accountingReportKeys();
    static QSet<QString> invoiceListKeys();
    static QSet<QString> ticketListKeys();

  private:
    void changed(const QSet<QString>& tables);

    BusService& _bus;
    BusSubscription _subscription;
    QSet<QString> _keys;
    std::function<void()> _reload;
    QTimer _timer;
    bool _disposed = false;
};

}  // namespace kordavel
