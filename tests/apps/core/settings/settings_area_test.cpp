/*
 * Drives the settings area through the application's router and root widget and checks which tab,
 * page or list of sections shows. The catalogue test works on the table of tabs alone; the others
 * call start() first, since it signs in and creates the router and root that resize(), go() and
 * click() use. Each case then sets a width and a location, and the outcome is read back from the
 * location, the shown page and widgets found by object name. The two section lists below are the
 * expectation that the catalogue and rights tests share.
 */
#include "apps/core/router/page_entry.h"
#include "apps/core/settings/preference_pages.h"
#include "apps/core/settings/profile_information_page.h"
#include "core/components/basics/text_views.h"
#include "tests/apps/core/settings/settings_area_fixture.h"

#include <QKeySequence>
#include <QLabel>
#include <QToolButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The order counts: it is compared with the catalogue's order and with the buttons sorted from top
// to bottom. Indexes start at 0, so "language" is 10, the number the catalogue test uses.
const QStringList kAllSections = {
    "profile",    "activity", "company",  "stamp_duty",   "tamsira_delivery", "delivery_platform",
    "accountant", "cash",     "payments", "account_sync", "language",         "appearance"};
// What remains without the manage_company_settings right, in the same relative order as the full
// list.
const QStringList kMemberSections = {"profile", "account_sync", "language", "appearance"};

class SettingsAreaTest : public SettingsAreaFixture {};

TEST(SettingsCatalogue, SectionsAreTheLastPartOfTheLabelKeys) {
    QStringList sections;
    for (const SettingsTab& tab : settingsTabs()) sections << tab.section();
    EXPECT_EQ(sections, kAllSections);
    // The key's prefix differs from tab to tab ("common." here, "settings.tab." for the profile),
    // so the section has to come from the part after the last dot.
    EXPECT_EQ(settingsTabs().at(10).labelKey, "common.language");
    EXPECT_EQ(settingLocation("stamp_duty").toString(), "/setting/stamp_duty");
    // Exact: another case, or no section, matches nothing.
    EXPECT_EQ(sectionIn(settingsTabs(), QStringLiteral("Company")), -1);
    EXPECT_EQ(sectionIn(settingsTabs(), std::nullopt), -1);
    // Where sectionIn reports a miss as -1, selectedIn falls back to index 0, the profile, so its
    // result can be used as an index. The routes with an unknown section below rely on this at
    // 1280.
    EXPECT_EQ(selectedIn(settingsTabs(), QStringLiteral("Company")), 0);
    EXPECT_EQ(selectedIn(settingsTabs(), QStringLiteral("language")), 10);
}

// The tabs listed by rights, the same in the menu pane (desktop, tablet) and the phone's list.
class SettingsAreaTabsTest : public SettingsAreaFixture,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(SettingsAreaTabsTest, TheTabsAreFilteredByTheMembersRightsInEveryLayout) {
    const bool owner = GetParam();
    start(owner ? BackendPeer::alice() : BackendPeer::bob());
    // Checked first, so that a wrong list below points to the filtering and not to the rights of
    // the signed-in account.
    ASSERT_EQ(services->permissions.hasPermission("manage_company_settings"), owner);
    const QStringList expected = owner ? kAllSections : kMemberSections;
    struct Case {
        int width;
        const char* prefix;
    } cases[] = {{1280, "settingsTab_"}, {800, "settingsTab_"}, {400, "settingsRow_"}};
    // listed() strips the prefix from the object names, so one expected list serves both the menu
    // entries and the phone's rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        resize(c.width);
        go("/setting");
        EXPECT_EQ(listed(QString::fromLatin1(c.prefix)), expected);
    }
    // Labels in the language shown.
    resize(1280);
    // French, because start() sets that language.
    EXPECT_EQ(find<QToolButton>("settingsTab_profile")->text(), "Profil");
    EXPECT_EQ(find<QToolButton>("settingsTab_appearance")->text(), "Apparence");
}

// Bool() gives false and true, so the test runs once as the member and once as the owner.
INSTANTIATE_TEST_SUITE_P(OwnerAndMember, SettingsAreaTabsTest, ::testing::Bool());

// Where each location lands, and what the area shows there.
TEST_F(SettingsAreaTest, TheRouteChoosesTheTabOrTheList) {
    start(BackendPeer::alice());
    struct Case {
        const char* location;
        int width;
        const char* landsAt;
        const char* shows;  // the page's object name; null: the phone's list
    } cases[] = {
        {"/setting?tab=company", 1280, "/setting/company", "companyInformationPage"},
        {"/setting?tab=", 1280, "/setting?tab=", "profileInformationPage"},
        {"/setting", 1280, "/setting", "profileInformationPage"},
        {"/setting/language", 1280, "/setting/language", "languageSettingPage"},
        {"/setting/language", 800, "/setting/language", "languageSettingPage"},
        {"/setting/language", 400, "/setting/language", "languageSettingPage"},
        {"/setting/Company", 1280, "/setting/Company", "profileInformationPage"},
        {"/setting/Company", 400, "/setting/Company", nullptr},
        {"/setting", 400, "/setting", nullptr},
        {"/setting/cash", 1280, "/setting/cash", nullptr},
    };
    // All cases share one start(), so each begins from the location and width the previous one
    // left.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.location) + " at " + std::to_string(c.width));
        resize(c.width);
        go(QString::fromLatin1(c.location));
        // Only a named tab in the query is rewritten into the path: "?tab=company" becomes
        // "/setting/company", while the empty "?tab=" stays in the location and shows the profile.
        EXPECT_EQ(at(), QString::fromLatin1(c.landsAt));
        QWidget* page = shownPage();
        // This page is recognised by its class, not its object name. The continue keeps its null
        // `shows` from being read as the phone's list.
        if (QString::fromLatin1(c.location) == "/setting/cash") {
            ASSERT_TRUE(page);
            EXPECT_TRUE(page->inherits("kordavel::CashSettingPage"));
            continue;
        }
        if (c.shows) {
            ASSERT_TRUE(page);
            EXPECT_EQ(page->objectName(), QString::fromLatin1(c.shows));
            EXPECT_TRUE(page->isVisible());
        } else {
            EXPECT_FALSE(page);
            EXPECT_TRUE(find("settingsSectionList"));
        }
    }
    // The selected entry is the shown tab's.
    resize(1280);
    go("/setting/language");
    EXPECT_TRUE(find<QToolButton>("settingsTab_language")->isChecked());
    EXPECT_FALSE(find<QToolButton>("settingsTab_profile")->isChecked());
}

TEST_F(SettingsAreaTest, AMemberWithoutTheRightLandsOnProfileOrTheList) {
    start(BackendPeer::bob());
    ASSERT_FALSE(services->permissions.hasPermission("manage_company_settings"));
    for (int width : {1280, 800}) {
        resize(width);
        go("/setting/company");
        ASSERT_TRUE(shownPage()) << width;
        EXPECT_EQ(shownPage()->objectName(), "profileInformationPage") << width;
        EXPECT_FALSE(find("companyInformationPage"));
    }
    // With no menu beside it, the narrow layout falls back to the list instead of the profile.
    resize(400);
    go("/setting/company");
    EXPECT_FALSE(shownPage());
    EXPECT_EQ(listed("settingsRow_"), kMemberSections);
}

// A tab is a move of the location in place: the page, its holders and each tab's page stay.
TEST_F(SettingsAreaTest, ChoosingATabKeepsTheAreaAndEveryTabsPage) {
    start(BackendPeer::alice());
    go("/dashboard");
    go("/setting/profile");
    // A QPointer turns null when its object is deleted, so the comparisons below fail if the area
    // was destroyed and built again.
    QPointer<QWidget> area = router->currentPage();
    QPointer<PageEntry> entry = router->currentEntry();
    QPointer<QWidget> profile = shownPage();
    const int built = router->pagesBuilt();
    // Typed but not saved, so the text survives only if this very widget is kept.
    find<QLineEdit>("profileFullName")->setText("Half typed");

    click("settingsTab_company");
    EXPECT_EQ(at(), "/setting/company");
    EXPECT_EQ(router->currentPage(), area.data());
    EXPECT_EQ(router->currentEntry(), entry.data());
    EXPECT_EQ(router->pagesBuilt(), built);
    EXPECT_EQ(shownPage()->objectName(), "companyInformationPage");
    ASSERT_TRUE(profile) << "kept while another tab shows";
    EXPECT_FALSE(profile->isVisible());

    // Across a change of width too.
    resize(400);
    click("settingsBackToList");
    EXPECT_EQ(at(), "/setting");
    click("settingsRow_profile");
    EXPECT_EQ(at(), "/setting/profile");
    EXPECT_EQ(shownPage(), profile.data());
    EXPECT_EQ(find<QLineEdit>("profileFullName")->text(), "Half typed");
    EXPECT_EQ(find<ElidedLabel>("settingsSectionTitle")->text(), translate("settings.tab.profile"));
    EXPECT_EQ(router->currentPage(), area.data());
}

TEST_F(SettingsAreaTest, TheBackButtonsGoToTheDashboardAndToTheList) {
    start(BackendPeer::alice());
    // Visited first to show that the button leads to the dashboard and not one step back in the
    // history, which would be "/orders".
    go("/orders");
    go("/setting/stamp_duty");
    click("settingsBackToMenu");
    EXPECT_EQ(at(), "/dashboard");
    resize(400);
    go("/orders");
    // Opened directly, without passing through the list, yet the button must still lead there.
    go("/setting/language");
    click("settingsBackToList");
    EXPECT_EQ(at(), "/setting");
    EXPECT_TRUE(find("settingsSectionList"));
}

}  // namespace

// "&" in a tab's label (the English ones) is text, not the mark of a shortcut, in the menu pane
// and the phone's list.
TEST_F(SettingsAreaTest, AnAmpersandInATabsLabelShowsAsItIs) {
    start(BackendPeer::alice());
    struct Case {
        const char* language;
        int width;
        const char* prefix;
    } cases[] = {
        {"en", 1280, "settingsTab_"}, {"en", 800, "settingsTab_"}, {"en", 400, "settingsRow_"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.width));
        // Set after start(), which selects French; TearDown puts French back for the next test.
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        resize(c.width);
        go("/setting");
        for (const char* section : {"account_sync", "tamsira_delivery"}) {
            auto* tab = find<QToolButton>(QString::fromLatin1(c.prefix) + section);
            ASSERT_NE(tab, nullptr) << section;
            const QString label = translate(QStringLiteral("settings.tab.") + section);
            // Guards the checks below, which would prove nothing for a label without an ampersand.
            ASSERT_TRUE(label.contains(QLatin1Char('&'))) << label.toStdString();
            // In a button's text a single "&" marks a shortcut and "&&" draws one ampersand, so a
            // label "A & B" has to be set as "A && B".
            EXPECT_TRUE(QKeySequence::mnemonic(tab->text()).isEmpty()) << section;
            EXPECT_EQ(tab->text().replace(QStringLiteral("&&"), QStringLiteral("&")), label);
            // The accessible name carries the plain label, without the doubling.
            EXPECT_EQ(tab->accessibleName(), label);
        }
    }
}
