#pragma once

#include "core/services/bus_service/events/bus_event.h"

#include <QString>

namespace kordavel {

// The back end announced a change of one table.
class SyncChangedEvent : public BusEvent {
  public:
    explicit SyncChangedEvent(QString table) : _table(std::move(table)) {}
    const QString& table() const { return _table; }

  private:
    QString _table;
};

}  // namespace kordavel
