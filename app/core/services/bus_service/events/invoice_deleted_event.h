#pragma once

#include "core/models/business/invoice_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// An invoice was deleted (after one event per deleted line).
class InvoiceDeletedEvent : public BusEvent {
  public:
    explicit InvoiceDeletedEvent(InvoiceModel invoice) : _invoice(std::move(invoice)) {}
    const InvoiceModel& invoice() const { return _invoice; }

  private:
    InvoiceModel _invoice;
};

}  // namespace kordavel
