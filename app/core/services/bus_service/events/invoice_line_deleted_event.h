/*
 * Carries the deleted line itself, so a handler can read it without a lookup; a handler that needs
 * it later must copy it.
 */
#pragma once

#include "core/models/business/invoice_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// One line of a deleted invoice.
class InvoiceLineDeletedEvent : public BusEvent {
  public:
    explicit InvoiceLineDeletedEvent(InvoiceLineModel invoiceLine)
        : _invoiceLine(std::move(invoiceLine)) {}
    const InvoiceLineModel& invoiceLine() const { return _invoiceLine; }

  private:
    InvoiceLineModel _invoiceLine;
};

}  // namespace kordavel
