/*
 * Carries the deleted variant inside the event, so a handler can read its values without looking
 * the variant up.
 */
#pragma once

#include "core/models/business/product_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// A product variant was deleted.
class ProductDeletedEvent : public BusEvent {
  public:
    explicit ProductDeletedEvent(ProductModel product) : _product(std::move(product)) {}
    const ProductModel& product() const { return _product; }

  private:
    ProductModel _product;
};

}  // namespace kordavel
