/*
 * Tests how names become initials and colours, how stored photos are decoded, and the avatar,
 * company logo and image picker widgets. The pure helpers are checked against tables and sample
 * values. The avatar and logo are checked by painted pixels as well as by state, after the shared
 * change counter or a bus event has told them to read again. The picker runs over scripted file
 * answers and real files in the test's own folder, and reports its value only when save is called.
 */
#include "core/components/images/avatars.h"
#include "core/components/images/avatar_widgets.h"
#include "core/components/images/current_company_holder.h"
#include "core/components/images/profile_photo_helper.h"
#include "core/components/images/single_image_picker.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/components/component_support.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/async.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_images.h"

#include <QFile>
#include <QToolButton>

using namespace kordavel;
using kordavel::test::ComponentTest;

namespace {

// Drops the alpha and gives upper case, because QColor writes its hex digits in lower case and the
// tables do not.
QString rgbOf(const QColor& c) {
    return c.name(QColor::HexRgb).toUpper();
}

TEST(Avatars, InitialsTakeTheFirstAndLastWordsOfTheTrimmedName) {
    struct Case {
        std::optional<QString> name;
        const char* initials;
    };
    // One word gives one letter, tabs and newlines part words as spaces do, and middle words are
    // skipped: amina, ben and ali give A from the first and A from the last.
    const Case cases[] = {{QStringLiteral("  blue   river  stone "), "BS"},
                          {QStringLiteral("sun"), "S"},
                          {QStringLiteral("élodie martin"), "ÉM"},
                          {QStringLiteral("amina\tben\nali"), "AA"},
                          {QStringLiteral(""), ""},
                          {QStringLiteral("   "), ""},
                          {std::nullopt, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(avatars::initials(c.name), QString::fromUtf8(c.initials))
            << c.name.value_or("<none>").toStdString();
}

TEST(Avatars, EachNameKeepsTheTintAndInkOfItsHashAmongTheEightHues) {
    struct Case {
        const char* name;
        // The row of the hue table that the hash falls on: remainder 0 is hue 205, 7 is hue 290.
        qint64 hashMod8;
        int hue;
        const char* tint;
        const char* ink;
    };
    // One name for each row of the table.
    const Case cases[] = {{"", 0, 205, "#D4E8F7", "#29577A"},
                          {"Sofiane", 1, 168, "#D4F7F0", "#297A6A"},
                          {"abc", 2, 262, "#E1D4F7", "#47297A"},
                          {"Amina Benali", 3, 340, "#F7D4E0", "#7A2945"},
                          {"sun", 4, 24, "#F7E2D4", "#7A4929"},
                          {"Omar Belkacem", 5, 222, "#D4DEF7", "#29407A"},
                          {"Yasmine Haddad", 6, 145, "#D4F7E3", "#297A4C"},
                          {"Rachid", 7, 290, "#F1D4F7", "#6C297A"}};
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(avatars::nameHash(name) % 8, c.hashMod8) << c.name;
        EXPECT_EQ(avatars::hue(name), c.hue) << c.name;
        EXPECT_EQ(rgbOf(avatars::tint(name)), c.tint) << c.name;
        EXPECT_EQ(rgbOf(avatars::ink(name)), c.ink) << c.name;
        EXPECT_EQ(avatars::tint(name), avatars::tint(name));
    }
    // The codes 97, 98 and 99 are folded with the multiplier 31: 97 × 961 + 98 × 31 + 99 = 96354.
    // Its remainder by 8 is 2, hence hue 262 for "abc" above.
    EXPECT_EQ(avatars::nameHash(QStringLiteral("abc")), 96354);
    EXPECT_EQ(avatars::nameHash(std::nullopt), 0);
    // The hash takes the untrimmed name: trailing spaces change the colour, not the initials.
    EXPECT_NE(avatars::tint(QStringLiteral("abc")), avatars::tint(QStringLiteral("abc ")));
    // Trimming applies to the initials only. For the tint, the extra space makes the hash 96354 ×
    // 31 + 32 = 2987006, with remainder 6, so "abc " takes hue 145.
    EXPECT_EQ(avatars::initials(QStringLiteral("abc")), avatars::initials(QStringLiteral("abc ")));
    // Hashes are compared and not tints: three spaces give 31776, whose remainder by 8 is 0, the
    // same hue as the empty name.
    EXPECT_NE(avatars::nameHash(QStringLiteral("   ")), avatars::nameHash(QString()));
}

TEST(Avatars, AStoredPhotoIsAPictureOnlyWhenItIsBase64OfAPicture) {
    const QString png = QString::fromLatin1(test::imageBytes(5, 5).toBase64());
    EXPECT_TRUE(ProfilePhotoHelper::decode(png).has_value());
    EXPECT_EQ(ProfilePhotoHelper::decode(png)->size(), QSize(5, 5));
    EXPECT_FALSE(ProfilePhotoHelper::decode(std::nullopt).has_value());
    EXPECT_FALSE(ProfilePhotoHelper::decode(QString()).has_value());
    // The exclamation marks are outside the Base64 alphabet, whereas the next text is valid Base64
    // whose bytes are no picture.
    EXPECT_FALSE(ProfilePhotoHelper::decode(QStringLiteral("iVBOR!!w0KGgo=")).has_value());
    EXPECT_FALSE(
        ProfilePhotoHelper::decode(QString::fromLatin1(QByteArray("not a picture").toBase64()))
            .has_value());
}

class UserAvatarTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        test::await(context.init());
    }
    MemorySecureStorage storage;
    test::ManualClock clock;
    // Declared last, because members are built in this order and it takes the two above.
    CurrentContextServiceImpl context{storage, clock};
};

TEST_F(UserAvatarTest, TheAvatarRedrawsWhenThePhotoOrTheNameChanges) {
    UserAvatar avatar(60, &context);
    avatar.show();
    // No name yet: a person icon on the colour of hue 205.
    EXPECT_EQ(avatar.initials(), QString());
    EXPECT_EQ(rgbOf(avatar.background()), "#D4E8F7");
    // The points take 60 as a radius: (60, 8) lies inside the top of a 120-pixel circle and (1, 1)
    // in the corner outside it.
    QImage picture = avatar.grab().toImage();
    EXPECT_EQ(rgbOf(picture.pixelColor(60, 8)), "#D4E8F7");
    EXPECT_EQ(rgbOf(picture.pixelColor(60, 48)), "#29577A");  // the person's head, in the ink
    EXPECT_NE(rgbOf(picture.pixelColor(1, 1)), "#D4E8F7");    // outside the circle

    context.setFullName(QStringLiteral("Amina Benali"));
    // The counter is what makes the avatar read the context again, so it goes up after the new
    // name is in place.
    ProfilePhotoHelper::changes().increment();
    EXPECT_EQ(avatar.initials(), QStringLiteral("AB"));
    EXPECT_EQ(rgbOf(avatar.background()), "#F7D4E0");
    EXPECT_FALSE(avatar.showsImage());

    // setPhotoId takes the picture itself as Base64 text, not an identifier.
    context.setPhotoId(QString::fromLatin1(test::imageBytes(8, 8, "PNG", Qt::blue).toBase64()));
    ProfilePhotoHelper::changes().increment();
    EXPECT_TRUE(avatar.showsImage());
    picture = avatar.grab().toImage();
    // The context keeps the photo as a JPEG: blue, give or take its compression.
    EXPECT_GT(picture.pixelColor(60, 60).blue(), 200);
    EXPECT_LT(picture.pixelColor(60, 60).red(), 60);

    // A picked photo shows before it is saved; one that is no picture leaves the initials.
    avatar.setPhoto(test::imageBytes(8, 8, "PNG", Qt::green));
    EXPECT_EQ(avatar.grab().toImage().pixelColor(60, 60), QColor(Qt::green));
    avatar.setPhoto(QByteArray("GIF89a broken"));
    EXPECT_FALSE(avatar.showsImage());
    EXPECT_EQ(avatar.toolTip(), QStringLiteral("Cette image n'a pas pu être lue."));
    grab(&avatar, QStringLiteral("avatar_initials"));
}

// The company logo over the real company service and bus.
class CompanyLogoTest : public test::DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        scope.start();
    }
    void TearDown() override {
        scope.stop();
        DatabaseFixture::TearDown();
    }
    test::ComponentScope scope;
    BusServiceImpl bus;
    FilesServiceImpl files{service};
    ResourcesServiceImpl resources{service};
    CompanyServiceImpl companies{files, service, resources};
};

TEST_F(CompanyLogoTest, TheLogoFollowsTheCurrentCompanyAndFallsBackToItsPlaceholder) {
    // Declared before the logos that point to it, so it is destroyed after them.
    CurrentCompanyHolder holder(companies, bus);
    CompanyLogo logo(120, &holder, std::nullopt, true);
    CompanyLogo square(120, &holder);
    // The last argument makes the logo round: its radius is then the full size passed, 120. A
    // square one has 18 % of it, 120 × 0.18 = 21.6.
    EXPECT_DOUBLE_EQ(logo.cornerRadius(), 120);
    EXPECT_DOUBLE_EQ(square.cornerRadius(), 21.6);
    // The holder loads on its own after construction, so an empty company means something only
    // once loading is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !holder.state().loading; }, 5000));
    // No company: the placeholder of the empty name.
    EXPECT_FALSE(holder.state().company.has_value());
    EXPECT_FALSE(logo.showsImage());
    EXPECT_EQ(rgbOf(logo.background()), "#D4E8F7");

    test::await(
        companies.addCompany(CompanyModel({.logo = test::imageBytes(40, 20, "PNG", Qt::darkGreen),
                                           .companyName = QStringLiteral("Sahel Market")})));
    // Fired only after addCompany is done, so the reload it sets off finds the new row. The name
    // is then waited for, since the reload runs on its own.
    bus.fireEvent(DataChangedEvent({QStringLiteral("company")}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return logo.name() == QStringLiteral("Sahel Market"); }, 5000));
    EXPECT_TRUE(logo.showsImage());
    square.show();
    const QImage picture = square.grab().toImage();
    // Shown whole: a wide logo leaves the top and bottom of the square empty.
    EXPECT_EQ(picture.pixelColor(60, 60), QColor(Qt::darkGreen));
    // The 40 × 20 picture scaled to a width of 120 is 60 high and covers rows 30 to 89, so (60,
    // 60) is inside it and (60, 10) above it.
    EXPECT_NE(picture.pixelColor(60, 10), QColor(Qt::darkGreen));

    // Given bytes win; empty ones and bytes that are no picture show the placeholder.
    square.setLogo(QByteArray());
    // This logo still has a holder, so empty given bytes leave the company's own picture in view;
    // the logo named empty below has no holder and so shows none.
    EXPECT_TRUE(square.showsImage());
    EXPECT_EQ(rgbOf(square.background()), rgbOf(avatars::tint(QStringLiteral("Sahel Market"))));
    CompanyLogo broken(64, nullptr, QByteArray("\x89PNG but cut short", 18));
    EXPECT_FALSE(broken.showsImage());
    EXPECT_EQ(broken.toolTip(), QStringLiteral("Cette image n'a pas pu être lue."));
    CompanyLogo empty(64, nullptr, QByteArray());
    EXPECT_FALSE(empty.showsImage());
    EXPECT_TRUE(empty.toolTip().isEmpty());
    test::ComponentScope::grab(&square, support.path(), QStringLiteral("company_logo"));
}

class ImagePickerTest : public ComponentTest {
  protected:
    // Writes the bytes and returns the path. The file is closed as out goes out of scope, so the
    // bytes are written before a picker reads them.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = support.path() + u'/' + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    void press(SingleImagePicker& field, const char* name) {
        auto* button = field.findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The real picker over the files the test names: it reads the picked file's bytes.
    test::ScriptedFileDialogs files;
    // Built from files, so it must stay declared after it.
    QtImagePicker picker{files};
    // One title is kept for each file dialog asked for, so this counts the dialogs.
    int asked() const { return int(files.titles.size()); }
};

TEST_F(ImagePickerTest, PickingDeletingAndCancellingChangeOnlyTheFieldsValue) {
    // The outer optional tells whether the callback has run, the inner one whether it was given a
    // picture.
    std::optional<std::optional<Media>> saved;
    SingleImagePicker field(picker, [&](const std::optional<Media>& m) { saved = m; });
    field.resize(320, 420);
    field.show();
    EXPECT_FALSE(field.value().has_value());
    EXPECT_TRUE(field.findChild<ElidedLabel*>(QStringLiteral("image_picker_title"))->isVisible());
    EXPECT_FALSE(field.findChild<QToolButton*>(QStringLiteral("image_picker_delete"))->isVisible());
    EXPECT_TRUE(test::rawKeys(&field).isEmpty()) << test::rawKeys(&field).join(", ").toStdString();
    EXPECT_TRUE(test::unnamedControls(&field).isEmpty())
        << test::unnamedControls(&field).join(", ").toStdString();
    grab(&field, QStringLiteral("image_picker_empty"));

    const QString photo =
        file(QStringLiteral("logo.png"), test::imageBytes(30, 30, "PNG", Qt::magenta));
    files.answers = {photo};
    press(field, "image_picker_add");
    ASSERT_EQ(field.value(), Media{photo});
    EXPECT_FALSE(field.findChild<ElidedLabel*>(QStringLiteral("image_picker_title"))->isVisible());
    EXPECT_TRUE(field.findChild<QToolButton*>(QStringLiteral("image_picker_delete"))->isVisible());
    EXPECT_FALSE(saved.has_value());  // nothing reported until the form saves

    // Cancelling the platform picker keeps the value.
    files.answers = {std::nullopt};
    press(field, "image_picker_add");
    EXPECT_EQ(field.value(), Media{photo});
    field.save();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, Media{photo});

    press(field, "image_picker_delete");
    EXPECT_FALSE(field.value().has_value());
    EXPECT_TRUE(field.findChild<ElidedLabel*>(QStringLiteral("image_picker_title"))->isVisible());
    // The first pick and the cancelled one; deleting opens no dialog.
    EXPECT_EQ(asked(), 2);
}

TEST_F(ImagePickerTest, AFileThatIsNoPictureShowsThePlaceholderAndAnError) {
    SingleImagePicker field(picker, {});
    field.show();
    files.answers = {file(QStringLiteral("facture.png"), QByteArray("%PDF-1.7 not a picture"))};
    press(field, "image_picker_add");
    EXPECT_FALSE(field.value().has_value());
    EXPECT_EQ(field.errorText(), QStringLiteral("Cette image n'a pas pu être lue."));
    EXPECT_TRUE(field.findChild<ElidedLabel*>(QStringLiteral("image_picker_error"))->isVisible());
    // A readable one afterwards clears the error.
    files.answers = {file(QStringLiteral("ok.png"), test::imageBytes())};
    press(field, "image_picker_add");
    EXPECT_TRUE(field.value().has_value());
    EXPECT_EQ(field.errorText(), QString());
    // A file that cannot be read at all keeps the value and says so.
    const Media kept = *field.value();
    // This path was never written, so the read itself fails. The value stays as it was, as after a
    // cancel, but with an error.
    files.answers = {support.path() + QStringLiteral("/gone.png")};
    press(field, "image_picker_add");
    EXPECT_EQ(field.value(), kept);
    EXPECT_EQ(field.errorText(), QStringLiteral("Cette image n'a pas pu être lue."));
}

TEST_F(ImagePickerTest, ANewInitialValueResetsTheFieldAndADisabledFieldPicksNothing) {
    const QString first = file(QStringLiteral("a.png"), test::imageBytes(4, 4, "PNG", Qt::red));
    const QString second = file(QStringLiteral("b.png"), test::imageBytes(4, 4, "PNG", Qt::blue));
    SingleImagePicker field(picker, {}, false, Media{first});
    field.show();
    EXPECT_EQ(field.value(), Media{first});
    EXPECT_FALSE(field.findChild<QToolButton*>(QStringLiteral("image_picker_add"))->isEnabled());
    // A mouse click on a disabled button does nothing, so no file dialog is asked for.
    QTest::mouseClick(field.findChild<QToolButton*>(QStringLiteral("image_picker_add")),
                      Qt::LeftButton);
    EXPECT_EQ(asked(), 0);
    field.setInitialValue(Media{second});
    EXPECT_EQ(field.value(), Media{second});
    // The same initial value again leaves the value the user chose.
    press(field, "image_picker_delete");
    // The new value is compared with the last initial value, not with the current one; against the
    // empty field it would count as new and bring b.png back.
    field.setInitialValue(Media{second});
    EXPECT_FALSE(field.value().has_value());
}

}  // namespace
