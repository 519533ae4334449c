#pragma once

#include "core/models/business/product_catalog_model.h"
#include "core/models/business/product_model.h"
#include "core/models/business/tax_model.h"
#include "core/models/decimal/decimal.h"

#include <QWidget>

#include <QHash>

#include <memory>
#include <optional>

class QGridLayout;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class OrderProvider;
class ProductService;
class TaxProvider;

// The editable lines of the document: a table on wide layouts, one card a line on phones. It
// keeps no data: every edit goes to the editor's holder, then the line and the summary are
// priced again.
class LineGrid : public QWidget {
    Q_OBJECT

  public:
    LineGrid(OrderProvider& editor, TaxProvider& taxes, ProductService& products, bool compact,
             QWidget* parent = nullptr);

    // The grid's steps, as the controls run them.
    void addRow();
    void setQuantity(qsizetype index, const Decimal& quantity);
    void calculAmount(qsizetype index, const Decimal& unitPrice);
    void selectProduct(const std::optional<ProductCatalogModel>& catalog, qsizetype index);
    void applySelectedProduct(const ProductModel& variant, const ProductCatalogModel& catalog,
                              qsizetype index);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    bool locked() const;
    QString structureKey() const;
    void sync();
    void rebuild();
    QWidget* buildRow(qsizetype index);
    void editRow(qsizetype index, std::optional<UnitOfMesure> unit, const Decimal& price,
                 qint64 productId, const QList<TaxModel>& taxes);
    void enterQuantity(qsizetype index);
    void foreignPrice(qsizetype index);

    OrderProvider& _editor;
    TaxProvider& _taxes;
    ProductService& _products;
    bool _compact;
    QWidget* _currency = nullptr;
    QVBoxLayout* _currencySlot;
    QVBoxLayout* _rowsLayout;
    QPushButton* _addRow;
    QList<QWidget*> _rows;
    QString _structure;
    // The catalogues the product fields answered, by id.
    std::shared_ptr<QHash<qint64, ProductCatalogModel>> _found =
        std::make_shared<QHash<qint64, ProductCatalogModel>>();
};

}  // namespace kordavel
