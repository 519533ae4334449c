#pragma once

#include "core/services/bus_service/events/bus_event.h"

#include <QString>

namespace kordavel {

// An account signed in (or was restored at start) and owns the local data.
class SignedInEvent : public BusEvent {
  public:
    explicit SignedInEvent(QString userId) : _userId(std::move(userId)) {}
    // The account's "sub" claim.
    const QString& userId() const { return _userId; }

  private:
    QString _userId;
};

}  // namespace kordavel
