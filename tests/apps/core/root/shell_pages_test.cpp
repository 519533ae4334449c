/*
 * Drives the home, coming-soon and no-access pages of a started shell with key presses and mouse
 * clicks, then reads the outcome from visible widgets found by object name. The two search tests
 * insert their catalogue rows before start(), open /home and type into the search field. Results
 * arrive asynchronously, so they wait on the provider's loading flag or on the result buttons
 * before checking anything.
 */
#include "tests/apps/core/root/shell_fixture.h"

#include "apps/core/home/home_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class ShellPagesTest : public ShellFixture {
  protected:
    // Waits for the insert and returns the row's id, which later forms the end of a result
    // button's object name. The description derives from the name: "Café noir" is stored with
    // "About Café noir".
    qint64 catalogue(const QString& name) {
        return await(db().insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Description\", \"Product_type\") "
            "VALUES (?, ?, 'storable')",
            name, QStringLiteral("About ") + name));
    }
};

}  // namespace

TEST_F(ShellPagesTest, TheHomeSearchListsTenCataloguesAndShowsTheOneChosen) {
    // Twelve matches for "Th" against ten expected rows, so the count below proves that the list
    // is cut.
    for (int i = 1; i <= 12; ++i) catalogue(QStringLiteral("Thé vert %1").arg(i));
    catalogue(QStringLiteral("Café"));
    const qint64 chosen = catalogue(QStringLiteral("Café noir"));
    start();
    ASSERT_EQ(go("/home"), "/home");
    auto* page = shown<HomePage>(window, "home-page");
    ASSERT_NE(page, nullptr);
    auto* field = shown<QLineEdit>(window, "autocomplete_field");
    ASSERT_NE(field, nullptr);

    QTest::keyClicks(field, "Th");
    auto* search = router->findChild<HomeSearchProvider*>();
    ASSERT_NE(search, nullptr);
    // Counts visible buttons alone, since a hidden one can still be a child of the window.
    const auto rows = [&] {
        int shown = 0;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->objectName().startsWith("home-result-") && b->isVisible()) ++shown;
        return shown;
    };
    // An idle provider would satisfy the first half by itself, so at least one row is required
    // too.
    ASSERT_TRUE(waitFor([&] { return !search->state().loading && rows() > 0; }));
    settleWidgets();
    EXPECT_EQ(rows(), 10);

    field->clear();
    QTest::keyClicks(field, "Caf");
    // Waiting for the chosen id, not for just any row, keeps rows left from "Th" from ending the
    // wait early.
    ASSERT_TRUE(waitFor([&] {
        return shown<QPushButton>(window, QStringLiteral("home-result-%1").arg(chosen)) != nullptr;
    }));
    auto* result = shown<QPushButton>(window, QStringLiteral("home-result-%1").arg(chosen));
    // No picture: the placeholder icon.
    EXPECT_TRUE(result->findChild<QLabel*>("home-result-image")->property("placeholder").toBool());
    QTest::mouseClick(result, Qt::LeftButton);
    settleWidgets();
    ASSERT_TRUE(page->selectedProduct().has_value());
    EXPECT_EQ(shown<QLabel>(window, "home-detail-name")->text(),
              translate("home.detail_name", {{"value", "Café noir"}}));
    EXPECT_EQ(shown<QLabel>(window, "home-detail-description")->text(),
              translate("home.detail_description", {{"value", "About Café noir"}}));

    // Back goes to the dashboard; the application stays.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    settleWidgets();
    EXPECT_EQ(at(), "/dashboard");
}

// A search whose read fails ends its loading state: the field is not left spinning and takes the
// next text.
TEST_F(ShellPagesTest, AFailedHomeSearchEndsItsLoadingState) {
    catalogue(QStringLiteral("Thé vert"));
    start();
    ASSERT_EQ(go("/home"), "/home");
    auto* field = shown<QLineEdit>(window, "autocomplete_field");
    ASSERT_NE(field, nullptr);
    auto* search = router->findChild<HomeSearchProvider*>();
    ASSERT_NE(search, nullptr);
    // Renaming the table makes the search's read fail. It happens after /home has opened, so the
    // page itself starts with the table in place.
    await(db().execute("ALTER TABLE \"ProductCatalog\" RENAME TO \"ProductCatalog_gone\""));
    int loadingSeen = 0;
    // Counted on the signal because loading may rise and fall between two polls of waitFor.
    const auto watch = QObject::connect(search, &HomeSearchProvider::changed, search,
                                        [&] { loadingSeen += search->state().loading ? 1 : 0; });

    QTest::keyClicks(field, "Th");
    // Proves that a search began; without it the next wait could pass on the idle state.
    ASSERT_TRUE(waitFor([&] { return loadingSeen > 0; }));
    ASSERT_TRUE(waitFor([&] { return !search->state().loading; }));
    settleWidgets();
    EXPECT_TRUE(field->isEnabled());
    QObject::disconnect(watch);
    await(db().execute("ALTER TABLE \"ProductCatalog_gone\" RENAME TO \"ProductCatalog\""));
    field->clear();
    // Matches inside "Thé vert" rather than at its start, and reuses the field and provider that
    // met the failure.
    QTest::keyClicks(field, "vert");
    ASSERT_TRUE(waitFor([&] {
        if (search->state().loading) return false;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->objectName().startsWith("home-result-") && b->isVisible()) return true;
        return false;
    }));
}

TEST_F(ShellPagesTest, TheInternalPagesSayWhyAndOfferTheirOneWay) {
    start();
    ASSERT_EQ(go("/coming_soon"), "/coming_soon");
    EXPECT_NE(shown<QWidget>(window, "coming_soon_page"), nullptr);
    ASSERT_EQ(go("/no-access"), "/no-access");
    auto* settings = shown<QPushButton>(window, "no_access_page_button");
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(settings, Qt::LeftButton);
    settleWidgets();
    // A prefix check, so the settings page may open on a section of its own.
    EXPECT_TRUE(at().startsWith("/setting")) << at().toStdString();
}
