/*
 * Carries the cancelled invoice inside the event; the reference handed to handlers is valid only
 * as long as the event lives.
 */
#pragma once

#include "core/models/business/invoice_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// An invoice was cancelled.
class InvoiceCancelledEvent : public BusEvent {
  public:
    explicit InvoiceCancelledEvent(InvoiceModel invoice) : _invoice(std::move(invoice)) {}
    const InvoiceModel& invoice() const { return _invoice; }

  private:
    InvoiceModel _invoice;
};

}  // namespace kordavel
