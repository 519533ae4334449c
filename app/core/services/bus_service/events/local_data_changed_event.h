#pragma once

#include "core/services/bus_service/events/bus_event.h"

#include <QString>

namespace kordavel {

// One local table with a synchronisation key changed.
class LocalDataChangedEvent : public BusEvent {
  public:
    explicit LocalDataChangedEvent(QString syncKey) : _syncKey(std::move(syncKey)) {}
    const QString& syncKey() const { return _syncKey; }

  private:
    QString _syncKey;
};

}  // namespace kordavel
