// The router's own pages and the list page over the catalogues, in their states.
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/list/list_controller.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"
#include "tests/support/catalogue_list_page.h"

#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// Runs the event loop until the holder stops loading, and returns false if that takes more than 10
// seconds. It looks at `loading` alone, so a load that ends in an error also ends the wait; the
// error picture below relies on that.
bool waitLoaded(CatalogueListHolder& holder) {
    return QTest::qWaitFor([&holder] { return !holder.loadState().loading; }, 10000);
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("router", 0) {
    // The router's own pages.
    {
        std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
        AppRouter* router = owned.get();
        KordavelApp root([router] { return router->view(); });
        root.show();
        // Pairs the name a picture is filed under with the location that brings the page up. The
        // last location is there for the error sheet.
        const struct {
            const char* page;
            const char* location;
        } routes[] = {{"no-access", "/no-access"},
                      {"not-found", "/notFound"},
                      {"coming-soon", "/coming_soon"},
                      {"error-sheet", "/mydocuments/nowhere"}};
        for (const auto& r : routes) {
            // Going back to the dashboard each time means that every page is entered from the same
            // place and not from the one pictured before it.
            router->go(QStringLiteral("/dashboard"));
            router->go(QString::fromLatin1(r.location));
            shoot(root, scene, QString::fromLatin1(r.page), QStringLiteral("shown"), [] {});
        }
        // The router goes before the window, the reverse of what the end of the block would do,
        // and `router` is dangling from here on.
        owned.reset();
    }
}

KORDAVEL_SCREENSHOT_SCENE("catalogue-list", 10) {
    AppDatabase& db = scene.services.database.database();
    const char* names[] = {"Huile d'olive extra vierge",
                           "Savon de Marseille",
                           "Semoule fine",
                           "Café moulu 250 g",
                           "Thé vert à la menthe",
                           "Dattes Deglet Nour",
                           "Lait entier 1 L",
                           "Farine T55",
                           "Sucre en poudre",
                           "Couscous moyen",
                           "Harissa traditionnelle",
                           "Miel de montagne"};
    // Thirty-four rows from twelve names. The first twelve keep the plain name and later ones add
    // their index, so no name repeats: row 13 is "Savon de Marseille 13". References run from
    // R-1000 to R-1033, and every fifth row from 0 is a service, seven in all. The accented names
    // need fromUtf8.
    for (int i = 0; i < 34; ++i)
        test::await(db.execute(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", \"Product_type\", "
            "\"UnitOfMesure\") VALUES (?, ?, ?, 'unit')",
            QString::fromUtf8(names[i % 12]) + (i >= 12 ? QStringLiteral(" %1").arg(i) : QString()),
            QStringLiteral("Référence fournisseur R-%1").arg(1000 + i),
            i % 5 == 0 ? QStringLiteral("service") : QStringLiteral("storable")));

    // The list page over the catalogues, in its states.
    {
        // Declared before the window, so the holder outlives the page that is built on it and
        // shown there.
        CatalogueListHolder holder(scene.services.products);
        auto* page = new CatalogueListPage(holder, scene.services);
        KordavelApp root([page] { return page; });
        root.show();
        waitLoaded(holder);
        ListController& list = holder.list();
        shoot(root, scene, QStringLiteral("catalogue-list"), QStringLiteral("loaded"), [] {});
        // The text is given with no field chosen yet, which is the state this picture shows.
        // addField then ties it to a field, so each onSearch has to come before its addField.
        list.onSearch(QStringLiteral("Sav"));
        shoot(root, scene, QStringLiteral("catalogue-list"), QStringLiteral("search-targets"),
              [] {});
        list.addField(QStringLiteral("name"));
        // "R-10" occurs in all 34 descriptions while "Sav" occurs in three names, those of rows 1,
        // 13 and 25. The second filter therefore adds a condition to the picture without emptying
        // the list.
        list.onSearch(QStringLiteral("R-10"));
        list.addField(QStringLiteral("description"));
        list.onSort(QStringLiteral("name"));
        waitLoaded(holder);
        shoot(root, scene, QStringLiteral("catalogue-list"), QStringLiteral("filtered-sorted"),
              [] {});
        // Both filters are taken off and the reload awaited, so the selection is made over the
        // whole catalogue.
        list.removeField(QStringLiteral("name"));
        list.removeField(QStringLiteral("description"));
        waitLoaded(holder);
        list.changePageListView(2);
        waitLoaded(holder);
        shoot(root, scene, QStringLiteral("catalogue-list"), QStringLiteral("selection"), [&] {
            // The preparation may run again for another look, and a second toggle would undo the
            // first. Clearing beforehand leaves the same two rows selected each time, the first
            // and the third.
            list.clearSelection();
            list.toggle(holder.model().keyAt(0));
            list.toggle(holder.model().keyAt(2));
        });
        list.clearSelection();
        // No name in the catalogue contains this word, so the filter leaves no rows.
        list.onSearch(QStringLiteral("introuvable"));
        list.addField(QStringLiteral("name"));
        waitLoaded(holder);
        shoot(root, scene, QStringLiteral("catalogue-list"), QStringLiteral("empty"), [] {});
        list.removeField(QStringLiteral("name"));
        waitLoaded(holder);
        // With the table renamed, the next read fails and the page shows its error. The wait above
        // comes first so that the earlier load is finished before its table disappears.
        test::await(db.execute("ALTER TABLE \"ProductCatalog\" RENAME TO \"ProductCatalogAway\""));
        holder.reload();
        waitLoaded(holder);
        shoot(root, scene, QStringLiteral("catalogue-list"), QStringLiteral("error"), [] {});
        // Puts the table back under its own name for whatever runs next. The list is not reloaded,
        // so it stays in its error state until the block ends.
        test::await(db.execute("ALTER TABLE \"ProductCatalogAway\" RENAME TO \"ProductCatalog\""));
    }
}
