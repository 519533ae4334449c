/*
 * Carries the deleted partner inside the event, so a handler can read its values without looking
 * the partner up.
 */
#pragma once

#include "core/models/partner/partner_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// A partner was deleted.
class PartnerDeletedEvent : public BusEvent {
  public:
    explicit PartnerDeletedEvent(PartnerModel partner) : _partner(std::move(partner)) {}
    const PartnerModel& partner() const { return _partner; }

  private:
    PartnerModel _partner;
};

}  // namespace kordavel
