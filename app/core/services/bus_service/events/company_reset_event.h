/*
 * Carries the id of the reset company and an optional epoch to the handlers, which must cope with
 * an event that has no epoch.
 */
#pragma once

#include "core/services/bus_service/events/bus_event.h"

#include <QtGlobal>

#include <optional>

namespace kordavel {

// The back end reset a company's data.
class CompanyResetEvent : public BusEvent {
  public:
    CompanyResetEvent(qint64 companyId, std::optional<qint64> epoch)
        : _companyId(companyId), _epoch(epoch) {}
    qint64 companyId() const { return _companyId; }
    std::optional<qint64> epoch() const { return _epoch; }

  private:
    qint64 _companyId;
    std::optional<qint64> _epoch;
};

}  // namespace kordavel
