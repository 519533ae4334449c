// The product screens: the list, the editor of a simple product and of one with options, and
// the quick product sheet.
#include "apps/core/product/quick/quick_product_sheet.h"
#include "apps/core/product/state/product_provider.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/helpers/theme/color_palette.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/product/product_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Stores four products, one of them with six variants, and takes the product list, the editor in
// its simple and its options form, and the empty quick sheet. A router drives the list and the
// editor, and the editor's provider is used directly to fill fields and to tell when a product has
// loaded. The quick sheet gets a window of its own once the router is gone. The ids returned while
// storing pick the product to edit and are deleted at the end.
qint64 storeProduct(ProductService& products, const QString& name, QList<int> prices,
                    QList<int> stock) {
    QList<ProductModel> variants;
    // One variant is made per price, and `stock` is read at the same index, so it must be at least
    // as long as `prices`.
    for (int i = 0; i < prices.size(); ++i) {
        ProductModel::Fields v{
            .description = name, .sellPrice = Decimal(prices[i]), .quantity = Decimal(stock[i])};
        // Sizes cycle every three and the colour changes at the fourth, so i = 4 is M in Red. Six
        // prices fill the 3 x 2 grid; a seventh would repeat S in Red.
        if (prices.size() > 1)
            v.optionsValues = QList<ProductOptionValue>{
                {QStringLiteral("taille"),
                 QStringList{QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L")}.value(
                     i % 3)},
                {QStringLiteral("couleur"),
                 i < 3 ? QStringLiteral("Blue") : QStringLiteral("Red")}};
        variants.append(ProductModel(v));
    }
    // The reference is worked out from the name's length to stay the same on each run: "T-shirt
    // coton" has 13 characters and gives 481.
    return test::await(products.addProductCatalog(
        ProductCatalogModel({.name = name,
                             .description = QStringLiteral("Référence %1").arg(name.size() * 37),
                             .productType = ProductType::storable,
                             .withoutOptions = prices.size() <= 1,
                             .unitOfMesure = UnitOfMesure::unit,
                             .products = variants})));
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("products", 20) {
    ProductService& products = scene.services.products;
    AppDatabase& db = scene.services.database.database();
    QList<qint64> stored;
    // Stock runs from plenty to 2 and 0, so the list shows different levels. The T-shirt must stay
    // second, since the editor below opens stored[1].
    stored << storeProduct(products, QStringLiteral("Lait entier 1 L"), {120}, {48})
           << storeProduct(products, QStringLiteral("T-shirt coton"),
                           {1200, 1200, 1200, 1400, 1400, 1400}, {3, 12, 0, 7, 2, 9})
           << storeProduct(products, QStringLiteral("Semoule fine 1 kg"), {180}, {2})
           << storeProduct(products, QStringLiteral("Huile d'olive 1 L"), {950}, {0});

    std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
    AppRouter* router = owned.get();
    KordavelApp root([router] { return router->view(); });
    root.show();
    router->go(QStringLiteral("/products"));
    shots::settleTasks();
    shoot(root, scene, QStringLiteral("product-list"), QStringLiteral("loaded"), [] {});

    router->go(QStringLiteral("/products/addproductWithoutOption"));
    // The provider exists under the router once the editor's route is open, and the same pointer
    // is read again after the next route. The text goes straight into its controllers and is never
    // saved, so there is nothing to delete for it.
    auto* provider = router->findChild<ProductProvider*>();
    provider->nameController.setText(QStringLiteral("Savon de Marseille"));
    provider->sellingPriceController.setText(QStringLiteral("250"));
    shots::settleTasks();
    shoot(root, scene, QStringLiteral("product-editor"), QStringLiteral("simple"), [] {});

    router->go(QStringLiteral("/products/product_edit/%1").arg(stored[1]));
    // Six is the number of T-shirt prices above and has to change with them. Waiting for it keeps
    // the picture from showing the editor before its variants arrive.
    shots::waitFor([provider] { return provider->state().productsToAdd.size() == 6; },
                   QStringLiteral("the catalogue with options"));
    shots::settleTasks();
    shoot(root, scene, QStringLiteral("product-editor"), QStringLiteral("options"), [] {});
    // Leaves the editor and lets background tasks finish before the router is destroyed.
    router->go(QStringLiteral("/products"));
    shots::settleTasks();
    owned.reset();

    {
        // The sheet drawn in place, as the page under it would frame it.
        auto* sheet = new QuickProductSheet(scene.services, std::nullopt);
        sheet->setWindowFlags(Qt::Widget);
        KordavelApp sheetRoot([sheet] { return sheet; });
        sheetRoot.show();
        shoot(sheetRoot, scene, QStringLiteral("quick-product"), QStringLiteral("empty"), [] {});
    }

    // Deletes by catalogue id, the id that storeProduct() returned for a product and its variants
    // together.
    for (qint64 id : stored) test::await(products.deleteProductCatalog(id));
    Q_UNUSED(db);
}
