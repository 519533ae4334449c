/*
 * Builds the product pages from a page context. Both builders take the product state holder by way
 * of the router, so the list and the editor work on the same data.
 */
#include "apps/core/product/product_routes.h"

#include "apps/core/product/editor/product_editor_page.h"
#include "apps/core/product/list/product_list_page.h"
#include "apps/core/product/state/product_provider.h"
#include "apps/core/router/page_entry.h"

namespace kordavel {

Route::PageBuilder productListPageBuilder() {
    return [](PageContext& context) -> QWidget* {
        ProductProvider& provider = productProvider(context.router(), context.services());
        // A factory is passed, not a finished holder, so the context decides when one is made; the
        // page only keeps a reference to it.
        auto& holder =
            context.holder<ProductListHolder>([&] { return new ProductListHolder(provider); });
        return new ProductListPage(holder, provider, context.router(), context.services());
    };
}

Route::PageBuilder productEditorPageBuilder() {
    return [](PageContext& context) -> QWidget* {
        ProductProvider& provider = productProvider(context.router(), context.services());
        return new ProductEditorPage(provider, context.router(), context.services(),
                                     context.state().intParam(QStringLiteral("productCatalogId")));
    };
}

}  // namespace kordavel
