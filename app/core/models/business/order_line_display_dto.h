#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/tax_model.h"
#include "core/models/business/text_cell.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace kordavel {

// One row of the document editor: its values and the five cells bound to them. Copies share the
// cells of the row they copy, so the same cells serve the row for its whole life.
class OrderLineDisplayDto {
  public:
    struct Fields {
        Decimal discountPer{};
        Decimal quantity{};
        // The stored name of a unit of measure, or free text.
        QString unit{};
        Decimal unitPrice{};
        QList<TaxModel> taxSelected{};
        QList<TaxModel> taxOptions{};
        Decimal amount{};
        std::optional<ProductCatalogModel> productCatalog{};
        std::optional<ProductModel> product{};
    };

    struct Changes {
        std::optional<Decimal> amount{};
        std::optional<Decimal> discountPer{};
        std::optional<ProductModel> product{};
        std::optional<ProductCatalogModel> productCatalog{};
        std::optional<Decimal> quantity{};
        std::optional<QList<TaxModel>> taxOptions{};
        std::optional<QList<TaxModel>> taxSelected{};
        std::optional<QString> unit{};
        std::optional<Decimal> unitPrice{};
    };

    // A new row with its own cells, texted from its values.
    explicit OrderLineDisplayDto(Fields fields);
    // An empty row: discount 0, quantity 0, no unit, price 0, amount 0.
    static OrderLineDisplayDto empty();

    const Decimal& discountPer() const { return _f.discountPer; }
    const Decimal& quantity() const { return _f.quantity; }
    const QString& unit() const { return _f.unit; }
    const Decimal& unitPrice() const { return _f.unitPrice; }
    const QList<TaxModel>& taxSelected() const { return _f.taxSelected; }
    const QList<TaxModel>& taxOptions() const { return _f.taxOptions; }
    const Decimal& amount() const { return _f.amount; }
    const std::optional<ProductCatalogModel>& productCatalog() const { return _f.productCatalog; }
    const std::optional<ProductModel>& product() const { return _f.product; }

    // The unit that `unit` names, or none for free text.
    std::optional<UnitOfMesure> unitOfMesure() const;
    // The unit's translated label, or the free text itself.
    QString unitText() const;

    TextCell& unitController() const { return *_cells->unit; }
    TextCell& quantityController() const { return *_cells->quantity; }
    TextCell& unitPriceController() const { return *_cells->unitPrice; }
    TextCell& amountController() const { return *_cells->amount; }
    TextCell& discountPerController() const { return *_cells->discountPer; }

    // A new row over the same cells; a number cell is re-texted only when the value it reads as
    // differs from the row's, so "1,50" stays while the quantity is 1.5.
    OrderLineDisplayDto copyWith(const Changes& changes) const;
    void clearControllers() const;

  private:
    struct Cells {
        std::shared_ptr<TextCell> unit;
        std::shared_ptr<TextCell> quantity;
        std::shared_ptr<TextCell> unitPrice;
        std::shared_ptr<TextCell> amount;
        std::shared_ptr<TextCell> discountPer;
    };
    OrderLineDisplayDto(Fields fields, std::shared_ptr<Cells> cells);
    void syncCells() const;

    Fields _f;
    std::shared_ptr<Cells> _cells;
};

}  // namespace kordavel
