/*
 * Declares the product list route and, as its children, the routes that create and edit a product.
 * Both children use one editor builder, and the id read from the location tells the two cases
 * apart. The pages move through a small set of callbacks bound to the router, and share the
 * product provider obtained through it.
 */
#include "apps/core/product/editor/product_editor_page.h"
#include "apps/core/product/list/product_list_page.h"
#include "apps/core/product/state/product_provider.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"

#include <QPointer>

namespace kordavel {

using namespace routes;

namespace {

// The moves the product pages make, through this router.
ProductNavigation productNavigation(AppRouter& router) {
    // The callbacks hold a guarded pointer that turns null when the router is destroyed, so a late
    // call does nothing.
    QPointer<AppRouter> guard(&router);
    return {.goNamed =
                [guard](const QString& name, const ProductNavigation::Params& params,
                        const ProductNavigation::Params& query) {
                    if (guard) guard->goNamed(name, params, query);
                },
            .back =
                [guard] {
                    if (guard) guard->pop();
                }};
}

Route::PageBuilder productListPage() {
    return [](PageContext& context) -> QWidget* {
        ProductProvider& provider = productProvider(context.router(), context.services());
        auto& holder =
            context.holder<ProductListHolder>([&] { return new ProductListHolder(provider); });
        return new ProductListPage(holder, provider, productNavigation(context.router()),
                                   context.services());
    };
}

Route::PageBuilder productEditorPage() {
    return [](PageContext& context) -> QWidget* {
        ProductProvider& provider = productProvider(context.router(), context.services());
        // The id is optional: "/products/product_edit/42" gives 42, while the add route has no
        // such parameter and gives none.
        return new ProductEditorPage(provider, productNavigation(context.router()),
                                     context.services(),
                                     context.state().intParam(QStringLiteral("productCatalogId")));
    };
}

}  // namespace

QList<Route> productRoutes() {
    Route products = plain(QStringLiteral("/products"), QStringLiteral("products"));
    products.page = productListPage();
    Route addProduct = plain(QStringLiteral("/addproductWithoutOption"),
                             QStringLiteral("addproductWithoutOption"));
    addProduct.page = productEditorPage();
    // The fixed key means that moving to this route again keeps the page, along with what has been
    // entered.
    addProduct.identity = [](const RouteState&) { return QStringLiteral("newProduct"); };
    // The parameter name must be the same in the pattern, in the integer check and in the builder
    // that reads it.
    Route editProduct = withId(QStringLiteral("/product_edit/:productCatalogId"),
                               QStringLiteral("product_edit"), QStringLiteral("productCatalogId"));
    editProduct.page = productEditorPage();
    // Both children are copied here, so their pages and identity have to be set before.
    products.children = {addProduct, editProduct};
    return {products};
}

}  // namespace kordavel
