// The stock screens: the transformations list and form, the stock status, the adjustment dialog,
// the recipes with their editor and the adjustments history.
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/stock_transformation/stock_adjust_dialog.h"
#include "apps/core/stock_transformation/stock_recipes_view.h"
#include "core/components/fields/searchable_combo_box.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"
#include "core/services/management/stock_transformation/stock_transformation_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Ids handed from the seeding to the scene. The catalogues are ProductCatalog ids, needed for the
// removal; the other three are Product ids, the ones that recipe lines, adjustments and the dialog
// work with. The two kinds are not interchangeable.
struct StockSeed {
    QList<qint64> catalogues;
    qint64 flour = 0;
    qint64 bread = 0;
    qint64 shirtRed = 0;
};

// Creates one catalogue with a product for each variant, then writes the quantities straight into
// the Product table, and returns the catalogue's id. A list of one variant makes a product without
// options, whose value string is not used.
qint64 stockCatalogue(ScreenServices& services, const QString& name,
                      QList<QPair<QString, int>> variants, UnitOfMesure unit = UnitOfMesure::unit) {
    QList<ProductModel> products;
    for (const auto& [value, quantity] : variants) {
        ProductModel::Fields v{.description = name,
                               .buyPrice = Decimal(40),
                               .sellPrice = Decimal(100),
                               .quantity = Decimal(quantity)};
        // This test and withoutOptions below must agree: one variant means no option value, two or
        // more mean a "Couleur" value on each product.
        if (variants.size() > 1)
            v.optionsValues = QList<ProductOptionValue>{{QStringLiteral("Couleur"), value}};
        products.append(ProductModel(v));
    }
    const qint64 id = test::await(services.products.addProductCatalog(
        ProductCatalogModel({.name = name,
                             .productType = ProductType::storable,
                             .withoutOptions = variants.size() <= 1,
                             .unitOfMesure = unit,
                             .products = products})));
    AppDatabase& db = services.database.database();
    // Rows are paired with variants by position, which relies on the products getting rising ids
    // in list order. For the shirt, row 0 is Rouge with 0, row 1 Bleu with 12 and row 2 Vert with
    // 4. There must not be more rows than variants, as at(i) does not check its range in a release
    // build.
    const SqlRows rows = test::await(db.select(
        QStringLiteral(
            "SELECT \"ID\" FROM \"Product\" WHERE \"ProductCatalog_ID\" = ? ORDER BY \"ID\""),
        id));
    for (qsizetype i = 0; i < rows.size(); ++i)
        test::await(
            db.execute(QStringLiteral("UPDATE \"Product\" SET \"Quantity\" = ? WHERE \"ID\" = ?"),
                       QString::number(variants.at(i).second),
                       rows.at(i).value(QStringLiteral("ID")).toLongLong()));
    return id;
}

// Takes the product with the lowest id in the catalogue, which is the first variant of the list
// given to stockCatalogue: Rouge for the shirt, the only product for the flour and the bread.
qint64 firstVariant(ScreenServices& services, qint64 catalogue) {
    return test::await(services.database.database().select(
                           QStringLiteral("SELECT \"ID\" FROM \"Product\" WHERE "
                                          "\"ProductCatalog_ID\" = ? ORDER BY \"ID\" LIMIT 1"),
                           catalogue))
        .value(0)
        .value(QStringLiteral("ID"))
        .toLongLong();
}

// Works in order of dependence: the catalogues come first, then the product ids read back from
// them, and only then the recipe, the transformations and the adjustments, which refer to products
// by those ids.
StockSeed seedStock(ScreenServices& services) {
    StockSeed seed;
    const qint64 flour =
        stockCatalogue(services, QStringLiteral("Farine T55"), {{QString(), 40}}, UnitOfMesure::kg);
    const qint64 bread =
        stockCatalogue(services, QStringLiteral("Pain de campagne"), {{QString(), 3}});
    const qint64 shirt = stockCatalogue(
        services, QStringLiteral("T-shirt coton"),
        {{QStringLiteral("Rouge"), 0}, {QStringLiteral("Bleu"), 12}, {QStringLiteral("Vert"), 4}});
    seed.catalogues = {flour, bread, shirt};
    seed.flour = firstVariant(services, flour);
    seed.bread = firstVariant(services, bread);
    seed.shirtRed = firstVariant(services, shirt);
    // The role is seen from the transformation, not from the stock: directionIn is what goes into
    // it (10 of flour) and directionOut what comes out of it (24 of bread).
    const auto line = [](qint64 product, int quantity, StockMoveDirection role) {
        return StockRecipeLineModel(
            {.productId = product, .quantity = Decimal(quantity), .role = role});
    };
    test::await(services.stockTransformations.saveRecipe(
        StockRecipeModel({.name = QStringLiteral("Fournée du matin"),
                          .lines = {line(seed.flour, 10, StockMoveDirection::directionIn),
                                    line(seed.bread, 24, StockMoveDirection::directionOut)}})));
    // Records half of the recipe, 5 of flour for 12 of bread. With pending set, the bread line is
    // left out and outputsPending says that the outputs are still to come, so the two must change
    // together.
    const auto transformation = [&](bool signature, bool pending) {
        QList<StockTransformationLineModel> lines{
            StockTransformationLineModel({.productId = seed.flour,
                                          .quantity = Decimal(5),
                                          .role = StockMoveDirection::directionIn})};
        if (!pending)
            lines.append(StockTransformationLineModel({.productId = seed.bread,
                                                       .quantity = Decimal(12),
                                                       .role = StockMoveDirection::directionOut}));
        test::await(services.stockTransformations.createTransformation(
            StockTransformationModel({.notes = QStringLiteral("Lot du jour"),
                                      .lines = lines,
                                      .requiresSignature = signature,
                                      .outputsPending = pending})));
    };
    // One transformation of each kind for the list: a plain one, one that requires a signature and
    // one whose outputs are pending.
    transformation(false, false);
    transformation(true, false);
    transformation(false, true);
    test::await(services.stockAdjustments.adjust(Decimal(38), QStringLiteral("Sac percé"),
                                                 seed.flour, StockAdjustmentReason::damaged));
    test::await(services.stockAdjustments.adjust(Decimal(4), QString(), seed.bread,
                                                 StockAdjustmentReason::found));
    return seed;
}

// Lines are deleted before the transformations and recipes they belong to, and the catalogues go
// last, once no line or adjustment names their products. The five tables are emptied whole, not
// only of the seeded rows. Table names cannot be bound as parameters, hence the arg() on fixed
// literals.
void removeStock(ScreenServices& services, const StockSeed& seed) {
    AppDatabase& db = services.database.database();
    for (const char* table : {"StockTransformationLine", "StockTransformation", "StockRecipeLine",
                              "StockRecipe", "StockAdjustment"})
        test::await(
            db.execute(QStringLiteral("DELETE FROM \"%1\"").arg(QString::fromLatin1(table))));
    for (qint64 id : seed.catalogues) test::await(services.products.deleteProductCatalog(id));
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("stock", 25) {
    ScreenServices& services = scene.services;
    const StockSeed seed = seedStock(services);

    // The router outlives the block below, so root and the view shown in it are gone before
    // owned.reset() destroys the router.
    std::unique_ptr<AppRouter> owned(makeAppRouter(services, nullptr));
    AppRouter* router = owned.get();
    {
        KordavelApp root([router] { return router->view(); });
        root.show();
        router->go(QStringLiteral("/stock_transformations/list"));
        // The page reads its data in background tasks; a picture taken before they end could show
        // it still loading. The same wait follows each change of route below.
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("stock-transformations"), QStringLiteral("list"));

        router->go(QStringLiteral("/stock_transformations/new"));
        shots::settleTasks();
        // Chooses the first recipe as a user would. setCurrentIndex alone does not emit activated,
        // which Qt keeps for choices made by the user, so the signal is emitted by hand for
        // whatever listens to it. A repeated call makes the same choice again.
        shoot(root, scene, QStringLiteral("stock-transformations"), QStringLiteral("form"), [&] {
            if (auto* recipe = root.findChild<SearchableComboBox*>(QStringLiteral("stf_recipe"))) {
                recipe->setCurrentIndex(0);
                emit recipe->activated(0);
            }
        });

        router->go(QStringLiteral("/stock_transformations/status"));
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("stock-status"), QStringLiteral("all"));

        router->go(QStringLiteral("/stock_transformations/recipes"));
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("stock-recipes"), QStringLiteral("list"));

        router->go(QStringLiteral("/stock_transformations/adjustments"));
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("stock-adjustments"), QStringLiteral("history"));
    }
    owned.reset();

    {
        // The dialogs drawn in place, as the page under them would frame them.
        auto* dialog = new StockAdjustDialog(services.stockAdjustments,
                                             QStringLiteral("T-shirt coton — Rouge"), Decimal(0),
                                             seed.shirtRed);
        // A QDialog is a window of its own by default; as a plain Qt::Widget it can be drawn
        // inside root.
        dialog->setWindowFlags(Qt::Widget);
        KordavelApp root([dialog] { return dialog; });
        root.show();
        // The dialog is given a current quantity of 0, the one seeded for Rouge, and the field
        // receives 6, so the picture shows a count that differs from the stock.
        shoot(root, scene, QStringLiteral("stock-adjust"), QStringLiteral("counted"), [dialog] {
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("sad_quantity")))
                field->setText(QStringLiteral("6"));
        });
    }
    {
        // The editor keeps to this holder, so the holder is declared before root: locals are
        // destroyed in reverse order, and root goes first.
        StockRecipesHolder holder(services.stockTransformations, services.products);
        holder.load();
        // The recipes are read just below, so the load has to be over by then; an empty list would
        // open the editor without a recipe instead of on "Fournée du matin".
        shots::waitFor([&holder] { return holder.hasValue(); },
                       QStringLiteral("stock-recipes-editor"));
        const QList<StockRecipeModel> recipes = holder.state().recipes;
        auto* editor = new StockRecipeEditor(
            holder, recipes.isEmpty() ? std::nullopt : std::optional(recipes.first()));
        editor->setWindowFlags(Qt::Widget);
        KordavelApp root([editor] { return editor; });
        root.show();
        shoot(root, scene, QStringLiteral("stock-recipes"), QStringLiteral("editor"));
    }
    // Runs after the pages and dialogs are gone, so none of them is still showing the rows being
    // deleted.
    removeStock(services, seed);
}
