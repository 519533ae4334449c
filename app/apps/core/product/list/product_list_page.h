#pragma once

#include "apps/core/product/product_navigation.h"

#include "core/components/list/paged_list_holder.h"
#include "core/models/business/product_catalog_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kordavel {

class ProductProvider;
struct ScreenServices;

// The product state holder of the whole application: created, and its first loads started, on
// first use; kept as long as its owner (the router).
ProductProvider& productProvider(QObject& owner, ScreenServices& services);

// The text of a catalogue's price cell: the lowest sell price with two decimals and " DA",
// preceded by "from" when the variants' prices differ; empty without variants.
QString productPriceText(const ProductCatalogModel& catalog);

// The list's state: the page's model and controller over the product state holder's list query.
// The page shown is the holder's (it also follows the holder's reloads), the selection is
// mirrored into the holder's selected catalogues.
class ProductListHolder : public PagedListHolder<ProductCatalogModel> {
    Q_OBJECT
  public:
    ProductListHolder(ProductProvider& provider, QObject* parent = nullptr);

  signals:
    // A row's action: "delete", "publish", "edit" or "cart".
    void rowAction(const QString& action, const ProductCatalogModel& catalog);

  private:
    void follow();
    void mirrorSelection();
    ProductProvider& _provider;
    QList<ProductCatalogModel> _shown;
};

// The product list page (route "products"): the header actions above the list, by device.
class ProductListPage : public QWidget {
    Q_OBJECT
  public:
    ProductListPage(ProductListHolder& holder, ProductProvider& provider,
                    ProductNavigation navigation, ScreenServices& services,
                    QWidget* parent = nullptr);

    QCoro::Task<void> deleteCatalog(ProductCatalogModel catalog);
    QCoro::Task<void> togglePublished(ProductCatalogModel catalog);
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> printQrCodesForSelected();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeHeader();
    bool allowed();
    void run(QCoro::Task<void> task);

    ProductListHolder& _holder;
    ProductProvider& _provider;
    ProductNavigation _navigation;
    ScreenServices& _services;
    QWidget* _wideHeader = nullptr;
    QWidget* _phoneHeader = nullptr;
};

}  // namespace kordavel
