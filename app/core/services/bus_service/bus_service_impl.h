/*
 * Declares the bus that runs on the Qt event loop, with its listeners in a map by id, its fired
 * events in a queue and a flag for a delivery already posted.
 */
#pragma once

#include "core/services/bus_service/bus_service.h"

#include <QObject>

#include <deque>
#include <map>
#include <vector>

namespace kordavel {

class BusServiceImpl : public QObject, public BusService {
    Q_OBJECT
  public:
    BusServiceImpl();
    ~BusServiceImpl() override;

    using BusService::fireEvent;
    void fireEvent(std::shared_ptr<const BusEvent> event) override;

  protected:
    BusSubscription subscribe(Filter filter, Handler handler) override;

  private:
    struct Listener {
        Filter filter;
        Handler handler;
    };
    struct Pending {
        std::shared_ptr<const BusEvent> event;
        // The listeners present when the event was fired, by id.
        std::vector<quint64> listeners;
    };

    void deliver();

    // Ids grow and the map is ordered, so listeners run in the order they subscribed.
    std::map<quint64, Listener> _listeners;
    std::deque<Pending> _pending;
    quint64 _nextId = 1;
    bool _scheduled = false;
    // Declared last, so destroyed first: a subscription held inside a handler sees it expired
    // while _listeners is torn down.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kordavel
