/*
 * Carries the added catalogue as the event's own value; handlers get a const reference and copy it
 * if they need it later.
 */
#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// A product catalogue was added.
class ProductCatalogAddedEvent : public BusEvent {
  public:
    explicit ProductCatalogAddedEvent(ProductCatalogModel catalog) : _catalog(std::move(catalog)) {}
    const ProductCatalogModel& catalog() const { return _catalog; }

  private:
    ProductCatalogModel _catalog;
};

}  // namespace kordavel
