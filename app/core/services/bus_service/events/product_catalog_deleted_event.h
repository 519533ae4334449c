#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/services/bus_service/events/bus_event.h"

namespace kordavel {

// A product catalogue was deleted (after one event per variant).
class ProductCatalogDeletedEvent : public BusEvent {
  public:
    explicit ProductCatalogDeletedEvent(ProductCatalogModel catalog)
        : _catalog(std::move(catalog)) {}
    const ProductCatalogModel& catalog() const { return _catalog; }

  private:
    ProductCatalogModel _catalog;
};

}  // namespace kordavel
