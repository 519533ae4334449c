// Writes one picture per page and state of the screens, at 1280x800, 900x700 and 400x800, in
// French with the light theme and in Arabic with the dark one, for review (nothing compares
// them). Run by scripts/screenshots: build/tests/bin/screenshots <folder>.
#include "apps/core/app/kordavel_app.h"
#include "apps/core/root/theme_mode_notifier.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/list/list_controller.h"
#include "core/helpers/fonts/bundled_fonts.h"
#include "core/locator/locator_imp.h"
#include "core/locator/services_registerar.h"
#include "core/models/labels/label_translator.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/support/async.h"
#include "tests/support/catalogue_list_page.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/temp_app_support.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

using namespace kordavel;

namespace {

struct Size {
    int width;
    int height;
};
const Size kSizes[] = {{1280, 800}, {900, 700}, {400, 800}};

struct Look {
    const char* language;
    ThemeMode theme;
    const char* name;
};
const Look kLooks[] = {{"fr", ThemeMode::light, "fr-light"}, {"ar", ThemeMode::dark, "ar-dark"}};

int written = 0;

void settle() {
    for (int i = 0; i < 3; ++i) test::settleWidgets();
}

void save(KordavelApp& root, const QString& folder, const QString& page, const QString& state,
          const Look& look, const Size& size) {
    const QString name = QStringLiteral("%1-%2-%3-%4x%5.png")
                             .arg(page, state, QString::fromLatin1(look.name))
                             .arg(size.width)
                             .arg(size.height);
    if (!root.grab().save(QDir(folder).filePath(name))) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(name));
        return;
    }
    ++written;
}

// Shows the state in every look and size: `arrange` puts the page in it (it may be called
// again after a resize, the page being the same).
void shoot(KordavelApp& root, const QString& folder, const QString& page, const QString& state,
           const std::function<void()>& arrange) {
    for (const Look& look : kLooks) {
        Localization::instance().setLanguage(QString::fromLatin1(look.language));
        ThemeModeNotifier::instance().setMode(look.theme);
        for (const Size& size : kSizes) {
            root.resize(size.width, size.height);
            settle();
            arrange();
            settle();
            save(root, folder, page, state, look, size);
        }
    }
    Localization::instance().setLanguage(QStringLiteral("fr"));
    ThemeModeNotifier::instance().setMode(ThemeMode::light);
}

bool waitLoaded(CatalogueListHolder& holder) {
    return QTest::qWaitFor([&holder] { return !holder.loadState().loading; }, 10000);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    test::TempAppSupport support;
    StatementLog::setEnabled(false);
    fonts::ensureLoaded();
    QFont font = QApplication::font();
    font.setFamily(fonts::cairoFamily());
    QApplication::setFont(font);
    setLabelTranslator(
        [](const QString& key, const TranslationArgs& args) { return translate(key, args); });

    MemorySecureStorage storage;
    test::TestSeams seams;
    locator().useForTesting<SecureStorage>(storage);
    locator().useForTesting<Clock>(seams.clock);
    registerServices();
    test::await(locator<CurrentContextService>().init());
    locator<CurrentContextService>().setInitialized(true);
    auto services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams.seams()));
    AppDatabase& db = services->database.database();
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
    for (int i = 0; i < 34; ++i)
        test::await(db.execute(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", \"Product_type\", "
            "\"UnitOfMesure\") VALUES (?, ?, ?, 'unit')",
            QString::fromUtf8(names[i % 12]) + (i >= 12 ? QStringLiteral(" %1").arg(i) : QString()),
            QStringLiteral("Référence fournisseur R-%1").arg(1000 + i),
            i % 5 == 0 ? QStringLiteral("service") : QStringLiteral("storable")));

    // The router's own pages.
    {
        AppRouter* router = makeAppRouter(*services, nullptr);
        KordavelApp root([router] { return router->view(); });
        root.show();
        const struct {
            const char* page;
            const char* location;
        } routes[] = {{"no-access", "/no-access"},
                      {"not-found", "/notFound"},
                      {"coming-soon", "/dashboard"},
                      {"error-sheet", "/mydocuments/nowhere"}};
        for (const auto& r : routes) {
            router->go(QStringLiteral("/dashboard"));
            router->go(QString::fromLatin1(r.location));
            shoot(root, folder, QString::fromLatin1(r.page), QStringLiteral("shown"), [] {});
        }
        delete router;
    }

    // The list page over the catalogues, in its states.
    {
        CatalogueListHolder holder(services->products);
        auto* page = new CatalogueListPage(holder, *services);
        KordavelApp root([page] { return page; });
        root.show();
        waitLoaded(holder);
        ListController& list = holder.list();
        shoot(root, folder, QStringLiteral("catalogue-list"), QStringLiteral("loaded"), [] {});
        list.onSearch(QStringLiteral("Sav"));
        shoot(root, folder, QStringLiteral("catalogue-list"), QStringLiteral("search-targets"),
              [] {});
        list.addField(QStringLiteral("name"));
        list.onSearch(QStringLiteral("R-10"));
        list.addField(QStringLiteral("description"));
        list.onSort(QStringLiteral("name"));
        waitLoaded(holder);
        shoot(root, folder, QStringLiteral("catalogue-list"), QStringLiteral("filtered-sorted"),
              [] {});
        list.removeField(QStringLiteral("name"));
        list.removeField(QStringLiteral("description"));
        waitLoaded(holder);
        list.changePageListView(2);
        waitLoaded(holder);
        shoot(root, folder, QStringLiteral("catalogue-list"), QStringLiteral("selection"), [&] {
            list.clearSelection();
            list.toggle(holder.model().keyAt(0));
            list.toggle(holder.model().keyAt(2));
        });
        list.clearSelection();
        list.onSearch(QStringLiteral("introuvable"));
        list.addField(QStringLiteral("name"));
        waitLoaded(holder);
        shoot(root, folder, QStringLiteral("catalogue-list"), QStringLiteral("empty"), [] {});
        list.removeField(QStringLiteral("name"));
        waitLoaded(holder);
        test::await(db.execute("ALTER TABLE \"ProductCatalog\" RENAME TO \"ProductCatalogAway\""));
        holder.reload();
        waitLoaded(holder);
        shoot(root, folder, QStringLiteral("catalogue-list"), QStringLiteral("error"), [] {});
        test::await(db.execute("ALTER TABLE \"ProductCatalogAway\" RENAME TO \"ProductCatalog\""));
    }

    test::settleDetached();
    test::await(services->database.close());
    services.reset();
    locator().reset();
    std::printf("screenshots: %d pictures in %s\n", written, qPrintable(folder));
    return written > 0 ? 0 : 1;
}
