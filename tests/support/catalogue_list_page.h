#pragma once

#include "core/components/list/paged_list_holder.h"
#include "core/models/business/product_catalog_model.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace kordavel {

class DataChangeListener;
class ProductService;
struct ScreenServices;

// The worked example of the screens' pattern (docs/architecture.md, "Screens"), used by the
// screen tests, the screenshots and the list benchmark: the catalogues listed page by page
// through the catalogue service.
//
// The state holder: the list's model, controller and loads over ProductService, its search
// fields ("name", "description") handed to the service as bound values, its sort through the
// service's allowed keys and its pages counted from 1 as the service counts them.
class CatalogueListHolder : public PagedListHolder<ProductCatalogModel> {
  public:
    explicit CatalogueListHolder(ProductService& products,
                                 ListOptions options = {.multiselect = true},
                                 QObject* parent = nullptr);

    // The catalogues whose "open" action was chosen, in order.
    const QList<qint64>& opened() const { return _opened; }

  private:
    QList<qint64> _opened;
};

// The page: its three layouts by the window's width (cards on a phone, cards two a row on a
// tablet, the table on a desktop) over the one holder, the failure of the last load shown
// inline, and a reload 400 ms after a change of the catalogues or their variants.
class CatalogueListPage : public QWidget {
    Q_OBJECT
  public:
    CatalogueListPage(CatalogueListHolder& holder, ScreenServices& services,
                      QWidget* parent = nullptr);
    QLabel* error() const { return _error; }
    DataChangeListener* listener() const { return _listener; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();

    CatalogueListHolder& _holder;
    QLabel* _error = nullptr;
    DataChangeListener* _listener = nullptr;
};

}  // namespace kordavel
