#include "apps/core/settings/preference_pages.h"
#include "core/components/company_profile/company_profile_pickers.h"
#include "core/models/enums/enum_support.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "tests/apps/core/settings/settings_area_fixture.h"
#include "tests/support/visible_texts.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class PreferencePagesTest : public SettingsAreaFixture {
  protected:
    // The context as it is kept in the device's secure storage.
    QString storedContext() {
        return await(session.storage->read(QStringLiteral("user_context"))).value_or(QString());
    }
};

// A choice of language reaches every open window at once: the area, a tab's page kept aside,
// and a window of its own; Arabic lays them out right to left.
TEST_F(PreferencePagesTest, ChoosingALanguageRetranslatesEveryOpenPage) {
    start(BackendPeer::alice());
    go("/setting/profile");
    QPointer<QWidget> profile = shownPage();
    auto* other = new QPushButton;  // another open window
    other->setObjectName("otherWindow");
    go("/setting/language");
    EXPECT_TRUE(find<QRadioButton>("language-fr")->isChecked());
    EXPECT_EQ(find<QRadioButton>("language-ar")->text(), "العربية");

    click("language-ar");
    EXPECT_EQ(Localization::instance().language(), "ar");
    EXPECT_TRUE(find<QRadioButton>("language-ar")->isChecked());
    EXPECT_TRUE(root->isRightToLeft());
    EXPECT_EQ(find<QToolButton>("settingsTab_profile")->text(), translate("settings.tab.profile"));
    EXPECT_EQ(find<QLabel>("settingsTitle")->text(), translate("settings.title"));
    // The language's own names never change.
    EXPECT_EQ(find<QRadioButton>("language-fr")->text(), "Français");
    const QStringList faults = untranslated(visibleTexts(root), "ar", "fr");
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisible()) {
            EXPECT_TRUE(w->isRightToLeft()) << w->objectName().toStdString();
        }
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->findChild<QPushButton*>("profileSave")->text(), translate("common.save"));
    EXPECT_EQ(translate("common.save"), Localization::instance().translate("common.save"));
    EXPECT_NE(translate("common.save"), "Enregistrer");

    click("language-en");
    EXPECT_FALSE(root->isRightToLeft());
    EXPECT_EQ(find<QToolButton>("settingsTab_profile")->text(), "Profile");
    EXPECT_EQ(Localization::savedLanguage(), "en");
    delete other;
}

TEST_F(PreferencePagesTest, ChoosingAThemeKeepsItInTheContextAndRethemesAtOnce) {
    start(BackendPeer::alice());
    go("/setting/appearance");
    EXPECT_TRUE(find<QRadioButton>("theme-light")->isChecked());
    const int lightness = root->palette().color(QPalette::Window).lightness();
    click("theme-dark");
    ASSERT_TRUE(settleDetached());
    EXPECT_EQ(ThemeModeNotifier::instance().mode(), ThemeMode::dark);
    EXPECT_LT(root->palette().color(QPalette::Window).lightness(), lightness);
    EXPECT_EQ(services->context.context()->theme, "dark");
    EXPECT_TRUE(storedContext().contains(QStringLiteral("\"dark\"")))
        << storedContext().toStdString();
    // The page is built again in the new theme, a turn or two later.
    ASSERT_TRUE(waitUntil([this] { return find<QRadioButton>("theme-dark") != nullptr; }));
    EXPECT_TRUE(find<QRadioButton>("theme-dark")->isChecked());

    click("theme-system");
    ASSERT_TRUE(settleDetached());
    EXPECT_EQ(services->context.context()->theme, "system");
    // A word that names no mode opens in the system's.
    services->context.context()->theme = QStringLiteral("purple");
    ThemeModeNotifier::instance().startFrom(services->context);
    EXPECT_EQ(ThemeModeNotifier::instance().mode(), ThemeMode::system);
}

TEST_F(PreferencePagesTest, TheActivityIsShownAndNeverChangedHere) {
    start(BackendPeer::alice());
    go("/setting/activity");
    auto* page = qobject_cast<BusinessProfileSettingPage*>(shownPage());
    ASSERT_TRUE(page);
    // A company without a business profile: three cards, none marked.
    ASSERT_FALSE(services->businessProfile.value());
    for (BusinessProfile profile : enumValues<BusinessProfile>())
        EXPECT_FALSE(page->picker()->card(profile)->isSelected());
    ChoiceCard* store = page->picker()->card(BusinessProfile::store);
    QTest::mouseClick(store, Qt::LeftButton);
    QTest::keyClick(store, Qt::Key_Space);
    settleWidgets();
    EXPECT_FALSE(store->isSelected());
    EXPECT_FALSE(services->businessProfile.value());
    EXPECT_FALSE(services->context.businessProfile());

    services->businessProfile.setBusinessProfile(BusinessProfile::service);
    settleWidgets();
    EXPECT_TRUE(page->picker()->card(BusinessProfile::service)->isSelected());
}

}  // namespace
