/*
 * Builds the stock pages by tying a holder of data to a view that suits the device size. The pages
 * that show stored data first make their holder watch for writes, then start a read, then return a
 * widget whose builder creates the view. The transformation form is not watched and loads just
 * once. Holders and services are captured by reference and must outlive the page, while the
 * navigation callbacks are copied into it.
 */
#include "apps/core/stock_transformation/stock_pages.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/stock_transformation/stock_adjustments_view.h"
#include "apps/core/stock_transformation/stock_recipes_view.h"
#include "apps/core/stock_transformation/stock_status_view.h"
#include "apps/core/stock_transformation/stock_transformation_form.h"
#include "apps/core/stock_transformation/stock_transformations_list.h"
#include "core/components/screen/record_holder.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QVBoxLayout>

namespace kordavel {

namespace {

// The same builder fills all three slots; the size it is called with tells the view which variant
// to lay out. The page is created without a parent, so the caller must place it under one or
// delete it.
QWidget* responsive(const QString& name, ResponsiveLayoutBuilder::Builder build) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ResponsiveLayoutBuilder(build, build, build, page), 1);
    return page;
}

// A page that shows stored data reads it again after a write to the tables it reads, whoever
// wrote (a sale, a delivery, an adjustment, the synchronisation), for as long as its holder lives.
template <typename T>
void follow(RecordHolder<T>& holder, ScreenServices& services, QSet<QString> keys,
            QSet<QString> tables) {
    // The holder can outlive the page, so it may come back here already watching. Without this
    // test, opening the page again would set up a second watch on the same holder.
    if (holder.listener()) return;
    holder.watch(services.bus, services.database,
                 {.keys = std::move(keys), .tables = std::move(tables)});
}

std::function<void()> to(const StockNavigation& navigation, const QString& name) {
    // Copies the callback and the route name, so the result stays valid after the navigation
    // object is gone. Without a callback, calling it does nothing.
    return [go = navigation.goNamed, name] {
        if (go) go(name);
    };
}

}  // namespace

QWidget* stockTransformationsListPage(StockTransformationsHolder& holder, ScreenServices& services,
                                      StockNavigation navigation) {
    // The watch is set before the read starts, so that a write landing during the read falls
    // within it. The other watched pages keep the same order.
    follow(holder, services,
           {QStringLiteral("stock_transformation"), QStringLiteral("stock_transformation_line")},
           {QStringLiteral("StockTransformation"), QStringLiteral("StockTransformationLine")});
    // Called each time the page is built, even when the holder already has data from an earlier
    // visit.
    holder.load();
    return responsive(QStringLiteral("stock_transformations_page"), [&holder, &services,
                                                                     navigation](DeviceSize size) {
        return new StockTransformationsListView(
            holder, services.products, services.stockTransformations, services.permissions, size,
            {.toDashboard = to(navigation, QStringLiteral("dashboard")),
             .toRecipes = to(navigation, QStringLiteral("stock_recipes")),
             .openForm = navigation.openForm});
    });
}

QWidget* stockTransformationFormPage(StockTransformationForm& form, ScreenServices& services,
                                     StockNavigation navigation) {
    // Loads while the generation is still 0, so building the page again over a form already loaded
    // does not start another load.
    if (form.generation() == 0) form.load();
    return responsive(QStringLiteral("stock_transformation_form_page"),
                      [&form, &services, navigation](DeviceSize size) {
                          return new StockTransformationFormView(form, services.permissions, size,
                                                                 navigation.back);
                      });
}

QWidget* stockStatusPage(StockStatusHolder& holder, ScreenServices& services,
                         StockNavigation navigation) {
    follow(holder, services,
           {QStringLiteral("product_catalog"), QStringLiteral("product"),
            QStringLiteral("stock_delta"), QStringLiteral("stock_adjustment")},
           {QStringLiteral("Product"), QStringLiteral("ProductCatalog")});
    holder.load();
    return responsive(
        QStringLiteral("stock_status_page"), [&holder, &services, navigation](DeviceSize size) {
            return new StockStatusView(
                holder, services.products, services.stockAdjustments, services.permissions, size,
                {.toDashboard = to(navigation, QStringLiteral("dashboard")),
                 .toAdjustments = to(navigation, QStringLiteral("stock_adjustments"))});
        });
}

QWidget* stockRecipesPage(StockRecipesHolder& holder, ScreenServices& services,
                          StockNavigation navigation) {
    // Products are watched along with recipes because the holder's read also fetches the
    // catalogues, which the recipe editor offers in its rows.
    follow(holder, services,
           {QStringLiteral("stock_recipe"), QStringLiteral("stock_recipe_line"),
            QStringLiteral("product_catalog"), QStringLiteral("product")},
           {QStringLiteral("StockRecipe"), QStringLiteral("StockRecipeLine"),
            QStringLiteral("Product"), QStringLiteral("ProductCatalog")});
    holder.load();
    return responsive(
        QStringLiteral("stock_recipes_page"), [&holder, &services, navigation](DeviceSize size) {
            return new StockRecipesView(holder, services.permissions, size, navigation.back);
        });
}

QWidget* stockAdjustmentsPage(StockAdjustmentsHolder& holder, ScreenServices& services,
                              StockNavigation navigation) {
    follow(holder, services,
           {QStringLiteral("stock_adjustment"), QStringLiteral("product_catalog"),
            QStringLiteral("product")},
           {QStringLiteral("StockAdjustment"), QStringLiteral("Product"),
            QStringLiteral("ProductCatalog")});
    holder.load();
    // The view needs just the holder and a way to the dashboard, so the services are not captured
    // here.
    return responsive(QStringLiteral("stock_adjustments_page"), [&holder,
                                                                 navigation](DeviceSize size) {
        return new StockAdjustmentsView(holder, size, to(navigation, QStringLiteral("dashboard")));
    });
}

}  // namespace kordavel
