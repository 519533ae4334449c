/*
 * Checks the application's colour roles, its two themes and its fonts, first as plain values and
 * then as palettes and pixels of real widgets. The mode in force and the window width are shared
 * by the whole process: AppThemeData::apply sets the one and AppFonts::setWindowWidth the other.
 * Role functions such as AppColors::primary answer for the mode in force when they are called, so
 * the tests apply a mode first and read roles afterwards. The widget tests also need a running
 * QApplication and a platform that can show and grab windows.
 */
#include "core/helpers/fonts/bundled_fonts.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

// Puts the light theme back after each test, whatever the test left.
class ThemeTest : public ::testing::Test {
  protected:
    // Light is also the start that tests count on: one asserts that isDarkMode() is false before
    // it does anything, another reads light values without applying a mode.
    void SetUp() override { AppThemeData::apply(false); }
    // At 1280 the text scale is 1.0. Setting it here keeps the width of 400 that two tests use
    // from reaching the next test, even when a test ends early.
    void TearDown() override {
        AppThemeData::apply(false);
        AppFonts::setWindowWidth(1280);
    }
};

// Alpha comes first, so a translucent colour shows its opacity: #1AD35C9C has an alpha of 0x1A, 26
// of 255. QColor::name writes lower-case digits, hence the conversion before the exact comparisons
// with upper-case text.
QString hex(const QColor& c) {
    return c.name(QColor::HexArgb).toUpper();
}

TEST_F(ThemeTest, EveryRoleHasItsDarkAndLightValue) {
    struct Role {
        const char* name;
        // A function and not a colour: the table is filled once, before the loop, and the role has
        // to be read again after each change of mode.
        QColor (*role)();
        const char* dark;
        const char* light;
    };
    const Role roles[] = {
        {"primary", AppColors::primary, "#FF6366F1", "#FF4F46E5"},
        {"primaryLight", AppColors::primaryLight, "#FF262A4D", "#FFEEF0FE"},
        {"ink", AppColors::ink, "#FF4F46E5", "#FF000000"},
        {"brand", AppColors::brand, "#FF7C6FE0", "#FF392D8E"},
        {"background", AppColors::background, "#FF0F1115", "#FFF5F7FA"},
        {"surface", AppColors::surface, "#FF181B21", "#FFFFFFFF"},
        {"surfaceMuted", AppColors::surfaceMuted, "#FF22262E", "#FFF2F4F7"},
        {"border", AppColors::border, "#FF2E333D", "#FFE4E7EC"},
        {"textPrimary", AppColors::textPrimary, "#FFE7E9EE", "#FF111827"},
        {"textSecondary", AppColors::textSecondary, "#FF9CA3AF", "#FF6B7280"},
        {"textMuted", AppColors::textMuted, "#FF6B7280", "#FF9CA3AF"},
        {"success", AppColors::success, "#FF22C55E", "#FF16A34A"},
        {"successText", AppColors::successText, "#FF4ADE80", "#FF15753A"},
        {"warning", AppColors::warning, "#FFFBBF24", "#FFF59E0B"},
        {"warningText", AppColors::warningText, "#FFFBBF24", "#FFB45309"},
        {"danger", AppColors::danger, "#FFF87171", "#FFDC2626"},
        {"dangerText", AppColors::dangerText, "#FFF87171", "#FFB91C1C"},
        {"info", AppColors::info, "#FFA78BFA", "#FF7C3AED"},
        {"infoText", AppColors::infoText, "#FFC4B5FD", "#FF6D28D9"},
        {"neutralText", AppColors::neutralText, "#FFD1D5DB", "#FF4B5563"},
    };
    // SetUp has applied light already, so going through dark first makes the light pass also check
    // the way back from dark.
    for (const bool dark : {true, false}) {
        AppThemeData::apply(dark);
        for (const Role& r : roles)
            EXPECT_EQ(hex(r.role()), QString::fromLatin1(dark ? r.dark : r.light))
                << r.name << (dark ? " dark" : " light");
    }
}

// textOn goes by the value of the fill it is given. In light mode the success fill #FF16A34A gives
// the text colour #FF15753A, and a colour that is no status fill of the current mode comes back
// unchanged.
TEST_F(ThemeTest, TextOnAStatusFillIsItsTextRoleOfTheCurrentMode) {
    // Kept while light is in force, to be tried again below when the success role has become
    // #FF22C55E.
    const QColor lightSuccess = AppColors::success();
    EXPECT_EQ(hex(AppColors::textOn(AppColors::success())), "#FF15753A");
    EXPECT_EQ(hex(AppColors::textOn(AppColors::warning())), "#FFB45309");
    EXPECT_EQ(hex(AppColors::textOn(AppColors::danger())), "#FFB91C1C");
    EXPECT_EQ(hex(AppColors::textOn(AppColors::info())), "#FF6D28D9");
    EXPECT_EQ(hex(AppColors::textOn(QColor(0x12, 0x34, 0x56))), "#FF123456");
    // Neutral is not a status role: its fill comes back as it is.
    EXPECT_EQ(AppColors::textOn(AppColors::textSecondary()), AppColors::textSecondary());

    // The fills below are read again after the change, so each one is matched within the dark
    // palette.
    AppThemeData::apply(true);
    EXPECT_EQ(hex(AppColors::textOn(AppColors::success())), "#FF4ADE80");
    EXPECT_EQ(hex(AppColors::textOn(AppColors::info())), "#FFC4B5FD");
    // The light success colour is no role in the dark mode.
    EXPECT_EQ(AppColors::textOn(lightSuccess), lightSuccess);
}

// withColors runs the builder with the dark flag set and restores the former flag afterwards,
// whether the builder returns or throws. The spy checks that this passing switch is not announced,
// so listeners hear only of a mode that is really applied.
TEST_F(ThemeTest, BuildingADarkThemeLeavesTheFlagAsItWas) {
    ASSERT_FALSE(AppColors::isDarkMode());
    // Connected after SetUp's apply and before the first build, so the count covers both
    // withColors calls, the reading of the two themes and both apply(true) calls.
    QSignalSpy changes(&AppColors::notifier(), &AppColorsNotifier::modeChanged);
    bool darkInside = false;
    // The flag is dark only while the builder runs, so it has to be recorded from inside; after
    // the return there is nothing left to see.
    AppThemeData::withColors([&] {
        darkInside = AppColors::isDarkMode();
        return AppThemeData::themeData(AppThemeData::darkColorScheme(), AppColors::background());
    });
    EXPECT_TRUE(darkInside);
    EXPECT_FALSE(AppColors::isDarkMode());
    // The return type is spelled out because a body that only throws would otherwise be deduced to
    // return void, not AppTheme.
    EXPECT_THROW(AppThemeData::withColors([]() -> AppTheme { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_FALSE(AppColors::isDarkMode());
    // The themes built on first use take their own palette whatever the mode in force.
    AppThemeData::apply(true);
    EXPECT_EQ(hex(AppThemeData::lightThemeData().card), "#FFFFFFFF");
    EXPECT_EQ(hex(AppThemeData::darkThemeData().card), "#FF181B21");
    EXPECT_TRUE(AppColors::isDarkMode());
    // Building themes announced nothing; applying the dark one did, once.
    EXPECT_EQ(changes.count(), 1);
    // Applying the mode already in force is no change and must not be announced again.
    AppThemeData::apply(true);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ThemeTest, TheTwoThemesTakeTheirSchemesAndOverrides) {
    const AppTheme& light = AppThemeData::lightThemeData();
    const AppTheme& dark = AppThemeData::darkThemeData();
    struct Case {
        const char* what;
        QColor value;
        const char* expected;
    };
    // Some rows repeat a role, such as the light raised button with primary's #FF4F46E5. Others
    // are the theme's own: the light input outline is #FFC9C7C7 while the border role is
    // #FFE4E7EC, so changing that role need not move the outline.
    const Case cases[] = {
        {"light page", light.pageBackground, "#FFF5F7FA"},
        {"light input outline", light.inputEnabledBorder, "#FFC9C7C7"},
        {"light focused input outline", light.inputFocusedBorder, "#FF7668A5"},
        {"light hint", light.inputHint, "#FF838384"},
        {"light raised button", light.buttonBackground, "#FF4F46E5"},
        {"light app bar title", light.appBarTitle, "#FF7668A5"},
        {"light snack bar", light.snackBarBackground, "#FFE7BB2D"},
        {"light snack bar text", light.snackBarText, "#B3FFFFFF"},
        {"light progress", light.progress, "#FFD35C9C"},
        {"light focus", light.focus, "#1AD35C9C"},
        {"dark page", dark.pageBackground, "#FF0F1115"},
        {"dark input outline", dark.inputEnabledBorder, "#FF2E333D"},
        {"dark focused input outline", dark.inputFocusedBorder, "#FF8B80DA"},
        {"dark hint", dark.inputHint, "#FF6B7280"},
        {"dark input label", dark.inputLabel, "#FF9CA3AF"},
        {"dark raised button", dark.buttonBackground, "#FF6366F1"},
        {"dark app bar title", dark.appBarTitle, "#FFE7E9EE"},
        {"dark snack bar", dark.snackBarBackground, "#FF22262E"},
        {"dark progress", dark.progress, "#FF6366F1"},
        {"dark chip selected", dark.chipSelected, "#FF262A4D"},
        {"dark tooltip", dark.tooltipBackground, "#FF22262E"},
        {"dark dialog", dark.dialogBackground, "#FF181B21"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(c.value), QString::fromLatin1(c.expected)) << c.what;
    EXPECT_EQ(light.palette.color(QPalette::Window), QColor(0xF5, 0xF7, 0xFA));
    EXPECT_EQ(dark.palette.color(QPalette::Window), QColor(0x0F, 0x11, 0x15));
    EXPECT_EQ(dark.palette.color(QPalette::WindowText), QColor(0xE7, 0xE9, 0xEE));
    // One set of rules, each theme's colours and pictures in it.
    EXPECT_TRUE(light.styleSheet.contains("#c9c7c7"));
    // The sheets write their colours in lower-case digits and contains() minds the case, so the
    // search text is lower case too.
    EXPECT_TRUE(dark.styleSheet.contains("#2e333d"));
    EXPECT_TRUE(light.styleSheet.contains("drop_down_arrow_light.png"));
    EXPECT_TRUE(dark.styleSheet.contains("drop_down_arrow_dark.png"));
    // A double brace left in the sheet would be a placeholder that received no value. Only the
    // light sheet is searched; the comparison below holds the dark one to the same text outside
    // its colours and picture names.
    EXPECT_FALSE(light.styleSheet.contains("{{") || light.styleSheet.contains("}}"));
    // Matches what may differ between the themes: six-digit colours, rgba(...) values and the
    // _light.png or _dark.png ending. With these cut out, #c9c7c7 and #2e333d both vanish, while a
    // differing size or selector remains and fails the comparison.
    const QRegularExpression themed("#[0-9a-f]{6}|rgba\\([^)]*\\)|_(light|dark)\\.png");
    // remove() changes the string it is called on, so it works on copies and leaves the shared
    // themes alone.
    EXPECT_EQ(QString(light.styleSheet).remove(themed), QString(dark.styleSheet).remove(themed));
}

// What a user sees: an input's outline and a raised button in each theme, drawn offscreen.
TEST_F(ThemeTest, WidgetsAreDrawnInTheThemeInForce) {
    // The mode is applied before the page is built, and each pass builds a new page, so no widget
    // carries over a look from the other theme.
    for (const bool dark : {false, true}) {
        AppThemeData::apply(dark);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* field = new QLineEdit(&page);
        auto* other = new QLineEdit(&page);
        auto* button = new QPushButton(QStringLiteral("OK"), &page);
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addWidget(button);
        page.resize(300, 200);
        page.show();
        // Pixels mean nothing before the window is shown, so the test stops here if that does not
        // happen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Showing a window can give its first field the focus. Moving it to the other field makes
        // sure the grab shows the resting outline and not the focused one.
        other->setFocus();
        const QImage fieldImage = field->grab().toImage();
        // Column 0 at half height lies on the left outline, away from the corners.
        const QColor outline = fieldImage.pixelColor(0, fieldImage.height() / 2);
        EXPECT_EQ(outline, dark ? QColor(0x2E, 0x33, 0x3D) : QColor(0xC9, 0xC7, 0xC7)) << dark;
        const QImage buttonImage = button->grab().toImage();
        // Four pixels below the top edge, the sample is meant to fall on the button's fill,
        // between its edge and its text.
        EXPECT_EQ(buttonImage.pixelColor(buttonImage.width() / 2, 4), AppColors::primary()) << dark;
        // The layout's margin keeps the widgets away from this corner, so only the page itself is
        // drawn there.
        EXPECT_EQ(page.grab().toImage().pixelColor(1, 1), AppColors::background()) << dark;
        field->setFocus();
        const QImage focused = field->grab().toImage();
        EXPECT_EQ(focused.pixelColor(0, focused.height() / 2),
                  AppThemeData::themeFor(dark).inputFocusedBorder)
            << dark;
    }
}

// A drop-down is drawn like a field: flat inside its outline, with no raised button edge at its
// bottom right, and its arrow in the theme's secondary text colour on the side it closes on.
TEST_F(ThemeTest, ADropDownIsFlatInsideItsOutlineWithItsArrowOnTheClosingSide) {
    // How far a pixel is from a colour, channel by channel.
    const auto distance = [](const QColor& a, const QColor& b) {
        // The largest difference of the three channels, alpha left out: (10, 20, 30) and (12, 20,
        // 25) are 5 apart. A limit on it therefore holds for each channel.
        return qMax(qAbs(a.red() - b.red()),
                    qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
    };
    for (const bool dark : {false, true}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") +
                         (direction == Qt::RightToLeft ? " right to left" : " left to right"));
            AppThemeData::apply(dark);
            QWidget page;
            page.setLayoutDirection(direction);
            auto* layout = new QVBoxLayout(&page);
            auto* choice = new QComboBox(&page);
            choice->addItems({QStringLiteral("SARL"), QStringLiteral("EURL")});
            // No text: what is drawn inside is the field and its arrow only.
            choice->setCurrentIndex(-1);
            auto* other = new QLineEdit(&page);
            layout->addWidget(choice);
            layout->addWidget(other);
            page.resize(300, 120);
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            // Takes the focus off the drop-down, so that it is grabbed in its resting state.
            other->setFocus();
            const QImage image = choice->grab().toImage();
            // Sizes are taken from the image and not the widget, because on a scaled display a
            // grab has more pixels than the widget has units.
            const int w = image.width();
            const int h = image.height();
            const QColor fill = AppThemeData::themeFor(dark).inputFill;
            // Just inside the outline, along the end and the bottom, clear of the round corners.
            for (int y = 5; y < h - 5; ++y)
                for (const int x : {1, w - 2})
                    ASSERT_LE(distance(image.pixelColor(x, y), fill), 2) << x << "," << y;
            for (int x = 5; x < w - 5; ++x)
                for (const int y : {1, h - 2})
                    ASSERT_LE(distance(image.pixelColor(x, y), fill), 2) << x << "," << y;
            // The arrow: ink in the secondary text colour within the last 24 pixels of the
            // closing side, none of it beyond the field's middle on the other side.
            const QColor ink = AppColors::textSecondary();
            // Counts the pixels of columns from up to, but not including, to. The limit of 24 for
            // each channel lets slightly blended edge pixels count as ink, and the two rows at the
            // top and bottom are left out.
            const auto inkIn = [&](int from, int to) {
                int count = 0;
                for (int x = from; x < to; ++x)
                    for (int y = 2; y < h - 2; ++y)
                        if (distance(image.pixelColor(x, y), ink) <= 24) ++count;
                return count;
            };
            const bool rtl = direction == Qt::RightToLeft;
            // Left to right this looks at columns w - 25 to w - 2, right to left at columns 1 to
            // 24. Six pixels show that there is an arrow without fixing its shape.
            EXPECT_GE(rtl ? inkIn(1, 25) : inkIn(w - 25, w - 1), 6);
            // The first check alone would miss a second arrow left on the wrong side when the
            // layout is mirrored.
            EXPECT_EQ(rtl ? inkIn(w / 2, w - 1) : inkIn(1, w / 2), 0);
        }
    }
}

// A page built under one theme takes the other in place, its texts their sizes on a phone width.
TEST_F(ThemeTest, APageFollowsTheThemeAndTheTextSizeInPlace) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    // Made without a parent: adding them to the page's layout makes them the page's children,
    // which it then deletes.
    auto* label = new QLabel(QStringLiteral("Bonjour"));
    auto* button = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(label);
    layout->addWidget(button);
    page.resize(300, 200);
    page.show();
    QCoreApplication::processEvents();
    // Taken before the width changes. The point size depends on the system, so the sizes expected
    // below are worked out from this one.
    const double body = AppFonts::pointSize(14);
    // A second round catches a page that follows the first change of theme but then stops
    // following.
    for (int round = 0; round < 2; ++round) {
        AppThemeData::apply(true);
        // Read with no event processing since apply(true), so the dark palette must be in place by
        // the time that call returns.
        EXPECT_EQ(page.palette().color(QPalette::Window), QColor(0x0F, 0x11, 0x15)) << round;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xE7, 0xE9, 0xEE)) << round;
        AppThemeData::apply(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(page.palette().color(QPalette::Window), QColor(0xF5, 0xF7, 0xFA)) << round;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x11, 0x18, 0x27)) << round;
    }
    AppFonts::setWindowWidth(400);
    QCoreApplication::processEvents();
    // The scale at 400 is 400 / 360, about 1.111: a body of 12 points would become 13.33.
    EXPECT_NEAR(label->font().pointSizeF(), body * 400 / 360, 0.01);
    EXPECT_NEAR(button->font().pointSizeF(), body * 400 / 360, 0.01);
    // Resizing must change the size only and keep the button's weight.
    EXPECT_TRUE(button->font().bold());
    // Theme and width change here before events are processed, so both must reach the label and
    // neither may undo the other.
    AppThemeData::apply(true);
    AppFonts::setWindowWidth(1280);
    QCoreApplication::processEvents();
    EXPECT_NEAR(label->font().pointSizeF(), body, 0.01);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xE7, 0xE9, 0xEE));
}

TEST_F(ThemeTest, TextShowsInCairoAtTheSystemSizeAndFollowsOnlyPhoneWidths) {
    // The second call must do no harm: the families are read only after both.
    fonts::ensureLoaded();
    fonts::ensureLoaded();
    EXPECT_EQ(fonts::cairoFamily(), QStringLiteral("Cairo"));
    EXPECT_EQ(fonts::tajawalFamily(), QStringLiteral("Tajawal"));
    const QFont body = AppFonts::font(14);
    // QFontInfo tells which font was really matched, while QFont repeats the name asked for, so
    // this fails if Cairo is not available.
    EXPECT_EQ(QFontInfo(body).family(), QStringLiteral("Cairo"));
    EXPECT_TRUE(QRawFont::fromFont(body).supportsCharacter(QChar(0x0628)));  // Arabic beh
    EXPECT_EQ(QFontInfo(AppFonts::font(14, QFont::Bold)).weight(), QFont::Bold);

    struct Case {
        double width;
        double scale;
    };
    // Up to 480 the scale is width / 360, held between 0.9 and 1.33: 200 gives 0.556 and is raised
    // to 0.9, 478 gives 1.328 and stays, 480 gives 1.333 and is cut to 1.33. Above 480, and for 0
    // or NAN, it is 1.0.
    const Case cases[] = {{200, 0.9},         {324, 0.9},  {360, 1.0},   {400, 400.0 / 360},
                          {478, 478.0 / 360}, {480, 1.33}, {480.5, 1.0}, {1024, 1.0},
                          {1280, 1.0},        {NAN, 1.0},  {0, 1.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AppFonts::textScaleForWidth(c.width), c.scale) << c.width;

    QLabel title(QStringLiteral("Titre"));
    // One call is enough for the label to follow later widths: its size is read below straight
    // after setWindowWidth, with no second apply.
    AppFonts::apply(&title, 26, QFont::Bold);
    const double system = AppFonts::pointSize(14);
    // Sizes grow in proportion to the body's 14: if the system gives that 10.5 points, 26 becomes
    // 19.5.
    EXPECT_NEAR(title.font().pointSizeF(), system * 26 / 14, 0.01);
    AppFonts::setWindowWidth(400);
    EXPECT_NEAR(title.font().pointSizeF(), system * 26 / 14 * 400 / 360, 0.01);
    EXPECT_NEAR(QApplication::font().pointSizeF(), system * 400 / 360, 0.01);
    EXPECT_EQ(title.font().weight(), QFont::Bold);
    // The first size must come back, so a scale may not be multiplied onto the size left by the
    // one before.
    AppFonts::setWindowWidth(1280);
    EXPECT_NEAR(title.font().pointSizeF(), system * 26 / 14, 0.01);
}

}  // namespace
