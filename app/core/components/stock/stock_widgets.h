#pragma once

#include "core/components/basics/text_views.h"
#include "core/components/stock/variant_stock_grid.h"
#include "core/models/business/product_catalog_model.h"
#include "core/models/enums/enums.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QScrollArea;

namespace kordavel {

class AppDialog;

// The colour of a stock level.
QColor stockStatusColour(StockStatus status);

// A pill of a stock level: in stock, low stock, out of stock.
class StockStatusBadge : public Pill {
    Q_OBJECT
  public:
    explicit StockStatusBadge(StockStatus status, QWidget* parent = nullptr);
    StockStatus status() const { return _status; }

  private:
    StockStatus _status;
};

// The variants' on-hand stock in a table of their option values: rows of the first options'
// values, columns of the last option's, totals, and under the table the totals of each row
// option when there are several. Shows nothing when the variants have no option values.
class VariantStockMatrix : public QWidget {
    Q_OBJECT
  public:
    using CellTap = std::function<QCoro::Task<void>(const ProductModel&)>;

    explicit VariantStockMatrix(QList<ProductModel> variants, CellTap onCellTap = {},
                                QWidget* parent = nullptr);
    const VariantStockGrid& grid() const { return _grid; }

  private:
    void build();
    void retranslate();
    void fitScroll();
    VariantStockGrid _grid;
    CellTap _onCellTap;
    QList<std::function<void()>> _texts;
    QWidget* _table = nullptr;
    QScrollArea* _scroll = nullptr;
};

// The stock cell of a catalogue in the product list: its level, its total and, for a catalogue
// with variants, the stock per variant in a tooltip and, on a click, in a dialog.
class CatalogStockCell : public QWidget {
    Q_OBJECT
  public:
    explicit CatalogStockCell(ProductCatalogModel catalog, QWidget* parent = nullptr);
    bool opensVariants() const { return _opensVariants; }
    // Opens the per-variant dialog (what a click does).
    AppDialog* showVariants();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void retranslate();
    ProductCatalogModel _catalog;
    bool _opensVariants = false;
    Pill* _service = nullptr;
};

}  // namespace kordavel
