/*
 * Opens real pages inside KordavelApp and checks that a switch of language and theme reaches
 * everything visible on them. Each check starts in French and light, goes to Arabic and dark, then
 * comes back, so pages can be checked one after another in the same root. One test walks the
 * router's pages; the other takes a list page through its table and card layouts. Both also
 * require the visible, enabled controls to carry names.
 */
#include "apps/core/app/kordavel_app.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/list/list_controller.h"
#include "core/components/list/paged_table_model.h"
#include "tests/support/catalogue_list_page.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/visible_texts.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The pages as a user meets them, in French and light, then in Arabic and dark.
class ScreensLanguageTest : public ScreenFixture {
  protected:
    // The root goes first because its page works on the router or the holder. The QPointer is
    // tested again before the router is deleted, as it turns null if the router has already gone.
    // The holder follows, once no page refers to it.
    void TearDown() override {
        if (root) delete root.data();
        if (router) delete router.data();
        holder.reset();
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
        ScreenFixture::TearDown();
    }
    void openRoot(QWidget* page, int width) {
        // The builder hands back a page that already exists, so it suits a root that builds its
        // page once.
        root = new KordavelApp([page] { return page; });
        root->resize(width, 800);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        settleWidgets();
    }
    // Switches to Arabic and dark and checks what is on screen.
    void switchAndCheck(const QString& what) {
        const QList<ShownText> french = visibleTexts(root);
        // Without any text on screen the translation checks below would pass without checking
        // anything.
        ASSERT_FALSE(french.isEmpty()) << what.toStdString();
        // The second argument is the language expected on screen; in the two later calls the third
        // is the language just left.
        const QStringList frenchFaults = untranslated(french, "fr", "en");
        EXPECT_TRUE(frenchFaults.isEmpty())
            << what.toStdString() << ": " << frenchFaults.join("\n").toStdString();
        Localization::instance().setLanguage("ar");
        ThemeModeNotifier::instance().setMode(ThemeMode::dark);
        settleWidgets();
        const QStringList faults = untranslated(visibleTexts(root), "ar", "fr");
        EXPECT_TRUE(faults.isEmpty()) << what.toStdString() << ":\n"
                                      << faults.join("\n").toStdString();
        // Mirrored: every widget on screen lays out right to left.
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // Hidden widgets are passed over, as the check concerns what the user sees.
            if (w->isVisible()) {
                EXPECT_TRUE(w->isRightToLeft()) << w->objectName().toStdString();
            }
        }
        EXPECT_LT(root->palette().color(QPalette::Window).lightness(), 128);
        // Back, for the next page.
        Localization::instance().setLanguage("fr");
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
        settleWidgets();
        // The way back is checked too: an Arabic text that stays behind would otherwise surface as
        // a fault of the next page.
        EXPECT_TRUE(untranslated(visibleTexts(root), "fr", "ar").isEmpty()) << what.toStdString();
    }
    // Every interactive widget on screen has a name for the tests and one for assistive tools.
    void expectNamed() {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // Only controls that can be used now are checked, so a state that shows or enables
            // others needs its own call.
            if (!w->isVisible() || !w->isEnabled()) continue;
            const bool interactive = qobject_cast<QAbstractButton*>(w) ||
                                     qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
            if (!interactive) continue;
            EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
            // A button without an accessible name may rely on its caption; a line edit or combo
            // box has no such fallback and must be given one.
            const QString name = w->accessibleName().isEmpty() && qobject_cast<QAbstractButton*>(w)
                                     ? qobject_cast<QAbstractButton*>(w)->text()
                                     : w->accessibleName();
            EXPECT_FALSE(name.isEmpty()) << w->objectName().toStdString();
        }
    }

    QPointer<KordavelApp> root;
    QPointer<AppRouter> router;
    std::unique_ptr<CatalogueListHolder> holder;
};

}  // namespace

TEST_F(ScreensLanguageTest, TheRoutersPagesAreTranslatedInPlaceAndMirrored) {
    initializeCompany();
    context().setSelectedCompanyId(7);  // a member whose permissions are not known
    router = makeAppRouter(*services, nullptr);
    openRoot(router->view(), 1280);
    for (const char* location : {"/mydocuments/invoices", "/notFound", "/setting", "/nowhere"}) {
        router->go(QString::fromLatin1(location));
        settleWidgets();
        // Kept to compare after the switches: the page must be translated in place, not replaced
        // by a new one.
        QWidget* page = router->currentPage();
        expectNamed();
        switchAndCheck(QString::fromLatin1(location));
        // The same page after both switches.
        EXPECT_EQ(router->currentPage(), page) << location;
    }
}

TEST_F(ScreensLanguageTest, TheListPageInEachLayoutIsTranslatedInPlaceAndMirrored) {
    // Every row has a name starting with "Article" and the same description, so both search terms
    // used below, "Art" and "Sav", occur in each row.
    for (int i = 1; i <= 12; ++i)
        await(db().execute(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", "
            "\"Product_type\", \"UnitOfMesure\") VALUES (?, ?, 'storable', 'unit')",
            QStringLiteral("Article %1").arg(i), QStringLiteral("Savon de Marseille")));
    holder = std::make_unique<CatalogueListHolder>(services->products);
    auto* page = new CatalogueListPage(*holder, *services);
    openRoot(page, 1280);
    // The first load must end before the search, or the later wait could not tell one load from
    // the other.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !holder->loadState().loading; }, 5000));
    settleWidgets();
    // A chip, a sort and a ticked row, so that they are on screen too.
    holder->list().onSearch("Art");
    holder->list().addField("name");
    holder->list().onSort("name");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !holder->loadState().loading; }, 5000));
    // The key comes from the first loaded row, hence the wait for the sorted list just before.
    holder->list().toggle(holder->model().keyAt(0));
    // This term is typed but not added as a field, so the search box holds text during the checks.
    holder->list().onSearch("Sav");
    settleWidgets();
    // Held as a QPointer so that a table destroyed and rebuilt by the switch fails the comparison
    // below.
    const QPointer<QWidget> table = shown<QWidget>(root, "list_table");
    ASSERT_FALSE(table.isNull());
    expectNamed();
    switchAndCheck("the table");
    EXPECT_EQ(shown<QWidget>(root, "list_table"), table.data());
    // The search bar starts on the right in Arabic.
    Localization::instance().setLanguage("ar");
    settleWidgets();
    QWidget* bar = shown<QWidget>(root, "list_search_bar");
    ASSERT_NE(bar, nullptr);
    // Maps the bar's right edge into the root's coordinates: at a width of 1280 it must lie beyond
    // 1240.
    EXPECT_GT(bar->mapTo(root, QPoint(bar->width(), 0)).x(), root->width() - 40);
    Localization::instance().setLanguage("fr");
    settleWidgets();

    // The same root is narrowed, so the page has to change layout with its search, sort and ticked
    // row in place. At 400 the root also scales its text, by 400 / 360, while 900 keeps the system
    // size.
    for (int width : {900, 400}) {
        root->resize(width, 800);
        settleWidgets();
        expectNamed();
        switchAndCheck(QStringLiteral("cards at %1").arg(width));
    }
}
