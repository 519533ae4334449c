#include "apps/core/settings/profile_information_page.h"
#include "core/components/images/avatar_widgets.h"
#include "core/components/images/profile_photo_helper.h"
#include "tests/apps/core/settings/settings_area_fixture.h"
#include "tests/support/test_images.h"

#include <QLabel>
#include <QPushButton>

using namespace kordavel;
using namespace kordavel::test;

namespace {

TEST(ProfileValidation, NamesInAnyScriptAndThePhonesAndAddressesAsTyped) {
    struct Case {
        const char* text;
        bool name;
        bool phone;
        bool email;
    } cases[] = {
        {"", true, true, true},
        {"Jean-Luc O\u2019Neil", true, false, false},
        {"Zo\u00eb \u00c5ngstr\u00f6m", true, false, false},
        {"H\u00e9l\u00e8ne d\u2018Arc", true, false, false},
        {"\u0645\u062d\u0645\u062f \u0627\u0644\u0623\u0645\u064a\u0646", true, false, false},
        // Combining marks (a decomposed é, Arabic vowel signs).
        {"Rene\u0301 \u0645\u064f\u062d\u064e\u0645\u0651\u064e\u062f", true, false, false},
        {"user_1.test", true, false, false},
        {"Robert; DROP", false, false, false},
        {"<b>Ali</b>", false, false, false},
        {"Ali\nBaba", false, false, false},
        {"Ali\n", false, false, false},
        {"0555\n", false, false, false},
        {"ali@mail.dz\n", false, false, false},
        {"+213 555-12 34 56", false, true, false},
        {"(0555) 12", false, false, false},
        {"0555 abc", true, false, false},
        {"ali.baba+shop@mail-box.dz", false, false, true},
        {"ali@localhost", false, false, false},
        {"ali@@mail.dz", false, false, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ProfileInformationPage::validFullName(text), c.name);
        EXPECT_EQ(ProfileInformationPage::validPhone(text), c.phone);
        EXPECT_EQ(ProfileInformationPage::validEmail(text), c.email);
    }
}

class ProfileInformationPageTest : public SettingsAreaFixture {
  protected:
    void open() {
        start(BackendPeer::alice());
        go("/setting/profile");
    }
    QString stored() {
        return await(session.storage->read(QStringLiteral("user_context"))).value_or(QString());
    }
    QString errorOf(const char* field) {
        auto* line = root->findChild<QLabel*>(QString::fromLatin1(field) + "Error");
        return line && line->isVisible() ? line->text() : QString();
    }
};

TEST_F(ProfileInformationPageTest, AccentedAndArabicNamesAreSavedAndRefusedTextsStopTheSave) {
    open();
    const QString arabic =
        QString::fromUtf8("\u0645\u062d\u0645\u062f \u0627\u0644\u0623\u0645\u064a\u0646");
    type("profileFullName", arabic);
    type("profilePhone", "+213 555-12 34");
    type("profileEmail", "m.amine@atlas.dz");
    type("profileAddress", QString::fromUtf8("12 rue Didouche, Alg\u00e9r"));
    const int changes = ProfilePhotoHelper::changes().value();
    click("profileSave");
    ASSERT_TRUE(settleDetached());
    EXPECT_EQ(snack(), translate("profile.saved"));
    const CompanyContext* context = services->context.context();
    EXPECT_EQ(context->fullName, arabic);
    EXPECT_EQ(context->phoneNumber, "+213 555-12 34");
    EXPECT_EQ(context->email, "m.amine@atlas.dz");
    EXPECT_EQ(context->personalAddress, QString::fromUtf8("12 rue Didouche, Alg\u00e9r"));
    EXPECT_TRUE(stored().contains(arabic)) << "saved, not only set";
    EXPECT_EQ(ProfilePhotoHelper::changes().value(), changes + 1);

    // A refused field says why and nothing is written.
    type("profileFullName", QString::fromUtf8("Zo\u00eb <script>"));
    type("profilePhone", "(0555)");
    UIHelper::showSnackBar("-");
    click("profileSave");
    ASSERT_TRUE(settleDetached());
    EXPECT_EQ(errorOf("profileFullName"), translate("invalid_characters_error"));
    EXPECT_EQ(errorOf("profilePhone"), translate("invalid_characters_error"));
    EXPECT_TRUE(errorOf("profileEmail").isEmpty());
    EXPECT_EQ(snack(), "-");
    EXPECT_EQ(services->context.context()->fullName, arabic);

    type("profileFullName", QString::fromUtf8("Zo\u00eb \u00c5ngstr\u00f6m"));
    type("profilePhone", "");
    click("profileSave");
    ASSERT_TRUE(settleDetached());
    EXPECT_TRUE(errorOf("profileFullName").isEmpty());
    EXPECT_EQ(services->context.context()->fullName,
              QString::fromUtf8("Zo\u00eb \u00c5ngstr\u00f6m"));
}

TEST_F(ProfileInformationPageTest, EmptiedFieldsAreStoredAsEmptyTexts) {
    open();
    type("profileFullName", "Ali");
    type("profileEmail", "ali@atlas.dz");
    click("profileSave");
    ASSERT_TRUE(settleDetached());
    for (const char* field : {"profileFullName", "profilePhone", "profileEmail", "profileAddress"})
        type(QString::fromLatin1(field), "");
    click("profileSave");
    ASSERT_TRUE(settleDetached());
    const CompanyContext* context = services->context.context();
    EXPECT_EQ(context->fullName, QString(""));
    EXPECT_TRUE(context->fullName.has_value());
    EXPECT_EQ(context->email, QString(""));
    EXPECT_EQ(context->phoneNumber, QString(""));
    EXPECT_EQ(context->personalAddress, QString(""));
}

// A picked photo previews at once, is kept only by a save, and every avatar shows it then.
TEST_F(ProfileInformationPageTest, APickedPhotoShowsEverywhereOnceSaved) {
    open();
    UserAvatar elsewhere(20, &services->context);  // as the side menu's
    EXPECT_FALSE(elsewhere.showsImage());
    auto* page = qobject_cast<ProfileInformationPage*>(shownPage());
    ASSERT_TRUE(page);

    // Saving without a photo keeps none.
    click("profileSave");
    ASSERT_TRUE(settleDetached());
    EXPECT_FALSE(services->context.context()->photoId.has_value());

    seams.images.answer = PickedImage{"/pictures/me.png", imageBytes(600, 400)};
    click("profileChangePhoto");
    ASSERT_TRUE(settleDetached());
    EXPECT_TRUE(page->avatar()->showsImage());
    EXPECT_FALSE(elsewhere.showsImage()) << "not before the save";
    EXPECT_FALSE(services->context.context()->photoId.has_value());

    click("profileSave");
    ASSERT_TRUE(settleDetached());
    ASSERT_TRUE(services->context.context()->photoId.has_value());
    settleWidgets();
    EXPECT_TRUE(elsewhere.showsImage());
    const QString photo = *services->context.context()->photoId;

    // Saved again without picking: the stored photo stays.
    type("profileFullName", "Ali");
    click("profileSave");
    ASSERT_TRUE(settleDetached());
    EXPECT_EQ(services->context.context()->photoId, photo);

    // Bytes that are no picture: the failure is shown, nothing is changed.
    seams.images.answer = PickedImage{"/pictures/broken.png", QByteArray("not an image")};
    click("profileChangePhoto");
    ASSERT_TRUE(settleDetached());
    type("profileFullName", "Someone Else");
    click("profileSave");
    ASSERT_TRUE(settleDetached());
    EXPECT_TRUE(snack().startsWith(translate("common.error", {{"error", ""}}).trimmed()))
        << snack().toStdString();
    EXPECT_EQ(services->context.context()->fullName, "Ali");
    EXPECT_EQ(services->context.context()->photoId, photo);
}

}  // namespace
