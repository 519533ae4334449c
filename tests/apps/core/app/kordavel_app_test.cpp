#include "apps/core/app/kordavel_app.h"
#include "apps/core/root/theme_mode_notifier.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "tests/support/temp_app_support.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

class KordavelAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Localization::instance().setLanguage(QStringLiteral("fr"));
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
    }
    void TearDown() override { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }

    // Each page records the palette's dark flag as it was when the page was built.
    KordavelApp::PageBuilder builder() {
        return [this] {
            darkWhenBuilt << AppColors::isDarkMode();
            auto* page = new QLabel(translate(QStringLiteral("auth.cancelled")));
            page->setObjectName(QStringLiteral("page"));
            return page;
        };
    }

    test::TempAppSupport support;
    QList<bool> darkWhenBuilt;
};

}  // namespace

TEST_F(KordavelAppTest, SwitchingToArabicRebuildsThePageRightToLeft) {
    KordavelApp root(builder());
    root.resize(720, 480);
    root.show();
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Kordavel App"));
    QPointer<QWidget> first = root.page();
    EXPECT_EQ(root.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(qobject_cast<QLabel*>(root.page())->text(),
              QStringLiteral("La connexion a été annulée."));
    root.grab().save(support.path() + "/fr.png");

    Localization::instance().setLanguage(QStringLiteral("ar"));
    EXPECT_EQ(root.pageBuilds(), 2);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root.page()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(qobject_cast<QLabel*>(root.page())->text(), QStringLiteral("تم إلغاء تسجيل الدخول."));
    EXPECT_EQ(QLocale().name(), QStringLiteral("ar_DZ"));
    EXPECT_FALSE(root.grab().isNull());

    // The same language again changes nothing.
    Localization::instance().setLanguage(QStringLiteral("ar"));
    EXPECT_EQ(root.pageBuilds(), 2);
}

TEST_F(KordavelAppTest, SwitchingTheThemeRebuildsThePageAfterTheDarkFlagIsSet) {
    KordavelApp root(builder());
    root.resize(720, 480);
    root.show();
    const QColor lightWindow = root.palette().color(QPalette::Window);
    QPointer<QWidget> first = root.page();

    ThemeModeNotifier::instance().setMode(ThemeMode::dark);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(root.isDark());
    EXPECT_EQ(darkWhenBuilt, QList<bool>({false, true}));
    EXPECT_NE(root.palette().color(QPalette::Window), lightWindow);
    EXPECT_EQ(root.palette().color(QPalette::Window),
              AppThemeData::darkThemeData().palette.color(QPalette::Window));
    EXPECT_LT(root.grab().toImage().pixelColor(5, 5).lightness(), 128);
}

TEST_F(KordavelAppTest, ASnackBarAsksForNoFocusedPage) {
    UIHelper::showSnackBar(QStringLiteral("sent before the root"), 50);
    KordavelApp root(builder());
    root.resize(720, 480);
    root.show();
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("sent before the root"));
    UIHelper::showSnackBar(QStringLiteral("second"), 50);
    ASSERT_TRUE(QTest::qWaitFor([] { return UIHelper::currentSnackBar() == "second"; }, 2000));
    auto* bar = root.findChild<QLabel*>(QStringLiteral("snack_bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(KordavelAppTest, FontSizesFollowTheWidthOnlyOnPhoneWidths) {
    const double design = QApplication::font().pointSizeF();
    ASSERT_GT(design, 0);
    KordavelApp root(builder());
    root.show();
    struct Case {
        int width, height;
        double scale;
    };
    // Desktop and tablet windows keep the system's size; phone widths follow the width against
    // the design width of 360, bounded to 0.9..1.33.
    const Case cases[] = {{360, 690, 1.0},  {320, 690, 0.9},  {400, 800, 400.0 / 360},
                          {480, 800, 1.33}, {481, 800, 1.0},  {720, 480, 1.0},
                          {720, 1400, 1.0}, {1280, 720, 1.0}, {1920, 1080, 1.0}};
    for (const Case& c : cases) {
        root.resize(c.width, c.height);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(root.textScale(), c.scale) << c.width << "x" << c.height;
        EXPECT_NEAR(root.font().pointSizeF(), design * c.scale, 0.01) << c.width;
        EXPECT_NEAR(root.page()->font().pointSizeF(), design * c.scale, 0.01) << c.width;
    }
    // A page built after the resize inherits the scaled size too.
    root.resize(400, 800);
    QCoreApplication::processEvents();
    Localization::instance().setLanguage(QStringLiteral("en"));
    EXPECT_NEAR(root.page()->font().pointSizeF(), design * 400 / 360, 0.01);
    root.resize(1280, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::font().pointSizeF(), design);
}
