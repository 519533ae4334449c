#pragma once

#include "core/services/bus_service/events/bus_event.h"

#include <QSet>
#include <QString>

namespace kordavel {

// Local tables (or synchronisation keys) changed; screens reload when it touches what they show.
class DataChangedEvent : public BusEvent {
  public:
    explicit DataChangedEvent(QSet<QString> tables) : _tables(std::move(tables)) {}

    const QSet<QString>& tables() const { return _tables; }
    // Whether any of the watched keys is among the changed ones.
    bool touches(const QSet<QString>& watched) const { return _tables.intersects(watched); }

  private:
    QSet<QString> _tables;
};

}  // namespace kordavel
