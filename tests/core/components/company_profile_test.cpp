/*
 * Checks the profile and tax regime pickers and the dialog that asks for a profile. The pickers
 * are tested for their column counts at given widths and for what they report when a card or chip
 * is pressed. A picker hands the choice to a callback and keeps showing the selection it was
 * given, until its host sets another. The dialog is such a host: it shows the pressed card as
 * selected, enables its continue button, and ends the awaited task with the last choice.
 */
#include "core/components/company_profile/company_profile_pickers.h"
#include "core/components/dialogs/app_dialog.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"

#include <QPushButton>

using namespace kordavel;
using kordavel::test::ComponentTest;

namespace {

using CompanyProfileTest = ComponentTest;

TEST_F(CompanyProfileTest, ProfileCardsStandThreeInARowFrom720AndReportTheTappedProfile) {
    QList<BusinessProfile> tapped;
    BusinessProfilePicker picker(BusinessProfile::store, [&](BusinessProfile p) { tapped << p; });
    struct Case {
        int width;
        int columns;
    };
    // 719 and 720 are the two sides of the limit. One picker goes through all four widths, so the
    // grid has to rearrange itself in both directions, and it ends narrow, in one column, for the
    // presses below.
    for (const Case c : {Case{719, 1}, Case{720, 3}, Case{1200, 3}, Case{360, 1}}) {
        picker.resize(c.width, 900);
        picker.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(picker.grid()->currentColumns(), c.columns) << c.width;
        ChoiceCard* service = picker.card(BusinessProfile::service);
        ChoiceCard* store = picker.card(BusinessProfile::store);
        if (c.columns == 3) {
            EXPECT_EQ(service->y(), store->y());
            // Two gaps of 16 are taken off before dividing, rounding down: 720 gives 688 / 3 =
            // 229, and 1200 gives 1168 / 3 = 389.
            EXPECT_EQ(service->width(), (c.width - 2 * 16) / 3);
            // QRect::right() is the last pixel inside the card, hence the extra 1: a card at 0 of
            // width 229 ends at 228, the next starts at 245, and 245 - 228 - 1 is 16.
            EXPECT_EQ(store->x() - service->geometry().right() - 1, 16);
        } else {
            EXPECT_EQ(store->y() - service->geometry().bottom() - 1, 16);
            EXPECT_EQ(service->width(), c.width);
        }
    }
    EXPECT_FALSE(picker.card(BusinessProfile::service)->isSelected());
    EXPECT_TRUE(picker.card(BusinessProfile::store)->isSelected());
    EXPECT_EQ(picker.card(BusinessProfile::service)->title(), QStringLiteral("Services"));
    QTest::mouseClick(picker.card(BusinessProfile::transformation), Qt::LeftButton);
    // A card must answer the keyboard as it answers the mouse: Space on the focused card adds a
    // second report.
    picker.card(BusinessProfile::service)->setFocus();
    QTest::keyClick(picker.card(BusinessProfile::service), Qt::Key_Space);
    EXPECT_EQ(tapped,
              QList<BusinessProfile>({BusinessProfile::transformation, BusinessProfile::service}));
    // Showing the choice is the host's: the picker did not select on its own.
    EXPECT_TRUE(picker.card(BusinessProfile::store)->isSelected());
    EXPECT_TRUE(test::unnamedControls(&picker).isEmpty())
        << test::unnamedControls(&picker).join(", ").toStdString();
    grab(&picker, QStringLiteral("profile_picker"));
}

TEST_F(CompanyProfileTest, TheRegimeCardsStandSideBySideFrom600AndTheIfuChipsOnlyUnderIfu) {
    QList<TaxRegime> regimes;
    QList<IfuActivity> activities;
    TaxRegimePicker picker(
        std::nullopt, std::nullopt, [&](TaxRegime r) { regimes << r; },
        [&](IfuActivity a) { activities << a; });
    picker.resize(599, 600);
    picker.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(picker.grid()->currentColumns(), 1);
    picker.resize(600, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(picker.grid()->currentColumns(), 2);
    EXPECT_EQ(picker.card(TaxRegime::real)->y(), picker.card(TaxRegime::ifu)->y());

    // No regime: no card selected, no chips.
    EXPECT_FALSE(picker.card(TaxRegime::real)->isSelected());
    EXPECT_FALSE(picker.card(TaxRegime::ifu)->isSelected());
    EXPECT_FALSE(picker.showsActivities());

    QTest::mouseClick(picker.card(TaxRegime::ifu), Qt::LeftButton);
    EXPECT_EQ(regimes, QList<TaxRegime>({TaxRegime::ifu}));
    // The test plays the host here: the press above reported the regime, and this call is what
    // shows the card selected and brings up the chips.
    picker.setSelection(TaxRegime::ifu, IfuActivity::services);
    EXPECT_TRUE(picker.showsActivities());
    EXPECT_TRUE(picker.card(TaxRegime::ifu)->isSelected());
    EXPECT_EQ(picker.chip(IfuActivity::goods)->text(), translate(QStringLiteral("ifu.goods")));
    // If the translation were absent and both sides came back as the key, the equality above would
    // still hold; this asks for a real text.
    EXPECT_NE(picker.chip(IfuActivity::goods)->text(), QStringLiteral("ifu.goods"));
    EXPECT_TRUE(picker.chip(IfuActivity::services)->property("selected").toBool());
    // The selected chip again reports its activity again; nothing is unselected.
    QTest::mouseClick(picker.chip(IfuActivity::services), Qt::LeftButton);
    QTest::mouseClick(picker.chip(IfuActivity::services), Qt::LeftButton);
    EXPECT_EQ(activities, QList<IfuActivity>({IfuActivity::services, IfuActivity::services}));
    EXPECT_TRUE(picker.chip(IfuActivity::services)->property("selected").toBool());
    EXPECT_TRUE(test::rawKeys(&picker).isEmpty())
        << test::rawKeys(&picker).join(", ").toStdString();
    grab(&picker, QStringLiteral("regime_picker_ifu"));

    test::switchLanguage(QStringLiteral("ar"));
    EXPECT_EQ(picker.card(TaxRegime::real)->title(), QStringLiteral("النظام الحقيقي"));
    // Right to left, the first card stands on the right.
    QCoreApplication::processEvents();
    // One pixel more forces a new layout in the new direction while staying above 600, so the two
    // cards are still side by side when their x are compared.
    picker.resize(601, 600);
    QCoreApplication::processEvents();
    EXPECT_GT(picker.card(TaxRegime::real)->x(), picker.card(TaxRegime::ifu)->x());
    grab(&picker, QStringLiteral("regime_picker_ar"));
}

TEST_F(CompanyProfileTest, TheProfileDialogClosesOnlyOnceAProfileIsChosen) {
    QWidget page;
    page.resize(1100, 800);
    page.show();
    // The task is kept, not awaited yet: it runs up to the open dialog, and the test then acts as
    // the user before collecting the answer.
    QCoro::Task<BusinessProfile> asked = showBusinessProfileDialog(&page);
    auto* dialog = openDialog<AppDialog>(QStringLiteral("business_profile_dialog"));
    ASSERT_NE(dialog, nullptr);
    auto* proceed = dialog->findChild<QPushButton*>(QStringLiteral("onboarding_continue"));
    EXPECT_FALSE(proceed->isEnabled());
    // Escape, a close request and Return are the ways past the dialog without choosing; none may
    // end it while the continue button is disabled.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(test::rawKeys(dialog).isEmpty()) << test::rawKeys(dialog).join(", ").toStdString();

    auto* picker = dialog->findChild<BusinessProfilePicker*>();
    QTest::mouseClick(picker->card(BusinessProfile::transformation), Qt::LeftButton);
    EXPECT_TRUE(picker->card(BusinessProfile::transformation)->isSelected());
    EXPECT_TRUE(proceed->isEnabled());
    // Choosing again replaces the first choice, so the answer awaited below is the store and not
    // the transformation.
    QTest::mouseClick(picker->card(BusinessProfile::store), Qt::LeftButton);
    EXPECT_FALSE(picker->card(BusinessProfile::transformation)->isSelected());
    grab(dialog, QStringLiteral("profile_dialog"));
    QTest::mouseClick(proceed, Qt::LeftButton);
    // A QCoro task can be moved but not copied, so it is given away here and must not be used
    // afterwards.
    EXPECT_EQ(test::await(std::move(asked)), BusinessProfile::store);
}

}  // namespace
