#pragma once

#include "apps/core/router/route.h"

namespace kordavel {

// The pages of the product routes: the list ("products") and the editor of a new catalogue
// ("addproductWithoutOption") or of a stored one ("product_edit", by "productCatalogId").
Route::PageBuilder productListPageBuilder();
Route::PageBuilder productEditorPageBuilder();

}  // namespace kordavel
