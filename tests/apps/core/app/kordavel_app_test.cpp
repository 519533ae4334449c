/*
 * Drives the root widget KordavelApp around a stub page and checks how it reacts to changes of
 * language, theme, width, snack bar and file dialog. The tests change shared state through
 * Localization and ThemeModeNotifier, then read the result back from the root, its page and the
 * application. The page must survive a switch: it receives change events and is not built again.
 * Language, theme and layout direction belong to the whole process, so the fixture puts them back
 * around each test.
 */
#include "apps/core/app/kordavel_app.h"
#include "core/components/seams/file_dialogs.h"
#include "core/components/theme/theme_mode_notifier.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

// A page that re-sets its text on a change of language and notes the dark flag each time its
// palette changes, as every page does.
class TranslatedLabel : public QLabel {
  public:
    // The label borrows the list, which must outlive it; here the fixture owns the list and the
    // root holding the label is local to the test body.
    explicit TranslatedLabel(QList<bool>* darkWhenStyled) : _dark(darkWhenStyled) {
        setObjectName(QStringLiteral("page"));
        setText(translate(QStringLiteral("auth.cancelled")));
    }

  protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange)
            setText(translate(QStringLiteral("auth.cancelled")));
        // The flag is read at the moment the event arrives, so a palette applied before the flag
        // is updated leaves a stale value in the list.
        if (event->type() == QEvent::PaletteChange) *_dark << AppColors::isDarkMode();
        QLabel::changeEvent(event);
    }

  private:
    QList<bool>* _dark;
};

// Starts each test in French and light and restores both afterwards, because the notifiers are
// singletons that carry their state into the next test.
class KordavelAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Localization::instance().setLanguage(QStringLiteral("fr"));
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
    }
    void TearDown() override {
        // The Arabic cases turn the direction for the whole application, so it is reset here as
        // well as the language.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        Localization::instance().setLanguage(QStringLiteral("fr"));
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
    }

    // Each call makes a new label, so a rebuilt page would have another address and raise the
    // root's build count.
    KordavelApp::PageBuilder builder() {
        return [this] { return new TranslatedLabel(&darkWhenStyled); };
    }

    test::TempAppSupport support;
    QList<bool> darkWhenStyled;
};

}  // namespace

TEST_F(KordavelAppTest, SwitchingToArabicRetranslatesThePageInPlaceRightToLeft) {
    KordavelApp root(builder());
    root.resize(720, 480);
    root.show();
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Kordavel App"));
    // A QPointer turns null when its widget is deleted, so a new page that happened to reuse the
    // old address would still fail the comparison below.
    QPointer<QWidget> first = root.page();
    EXPECT_EQ(root.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(qobject_cast<QLabel*>(root.page())->text(),
              QStringLiteral("La connexion a été annulée."));
    root.grab().save(support.path() + "/fr.png");

    Localization::instance().setLanguage(QStringLiteral("ar"));
    // The same page, its text re-set: nothing it held is lost.
    EXPECT_EQ(root.pageBuilds(), 1);
    EXPECT_EQ(root.page(), first.data());
    // The direction is checked at three levels: the application, the root and the page inside it.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root.page()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(qobject_cast<QLabel*>(root.page())->text(), QStringLiteral("تم إلغاء تسجيل الدخول."));
    // A default-constructed QLocale returns the application's default locale, so this shows that
    // the switch changed number and date formats too.
    EXPECT_EQ(QLocale().name(), QStringLiteral("ar_DZ"));
    EXPECT_FALSE(root.grab().isNull());

    // The same language again changes nothing.
    Localization::instance().setLanguage(QStringLiteral("ar"));
    EXPECT_EQ(root.pageBuilds(), 1);
    Localization::instance().setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(root.page()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(qobject_cast<QLabel*>(root.page())->text(),
              QStringLiteral("La connexion a été annulée."));
}

TEST_F(KordavelAppTest, SwitchingTheThemeRestylesThePageInPlaceAfterTheDarkFlagIsSet) {
    KordavelApp root(builder());
    root.resize(720, 480);
    root.show();
    const QColor lightWindow = root.palette().color(QPalette::Window);
    QPointer<QWidget> first = root.page();
    // Drops what was noted while the page was built and shown in light, so the checks below see
    // only the switch to dark.
    darkWhenStyled.clear();

    ThemeModeNotifier::instance().setMode(ThemeMode::dark);
    EXPECT_EQ(root.page(), first.data());
    EXPECT_EQ(root.pageBuilds(), 1);
    EXPECT_TRUE(root.isDark());
    // The page was restyled once the flag was dark.
    ASSERT_FALSE(darkWhenStyled.isEmpty());
    EXPECT_TRUE(darkWhenStyled.last());
    // A single palette event sent before the flag turned dark would leave a false here, even if a
    // later one corrected it.
    EXPECT_FALSE(darkWhenStyled.contains(false));
    EXPECT_NE(root.palette().color(QPalette::Window), lightWindow);
    EXPECT_EQ(root.palette().color(QPalette::Window),
              AppThemeData::darkThemeData().palette.color(QPalette::Window));
    EXPECT_EQ(first->palette().color(QPalette::Window),
              AppThemeData::darkThemeData().palette.color(QPalette::Window));
    // Reads a painted pixel near the corner, as a correct palette alone does not prove that the
    // background is drawn with it; 128 is the middle of the 0 to 255 lightness range.
    EXPECT_LT(root.grab().toImage().pixelColor(5, 5).lightness(), 128);
}

TEST_F(KordavelAppTest, ASnackBarAsksForNoFocusedPage) {
    // No root exists yet, so the message has to be kept until one is shown.
    UIHelper::showSnackBar(QStringLiteral("sent before the root"), 50);
    KordavelApp root(builder());
    root.resize(720, 480);
    root.show();
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("sent before the root"));
    UIHelper::showSnackBar(QStringLiteral("second"), 50);
    // The second message need not replace the first at once; the wait keeps the event loop running
    // for up to 2000 ms.
    ASSERT_TRUE(QTest::qWaitFor([] { return UIHelper::currentSnackBar() == "second"; }, 2000));
    auto* bar = root.findChild<QLabel*>(QStringLiteral("snack_bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(KordavelAppTest, DesktopTextsKeepTheSystemSizeAndOnlyPhoneWidthsScaleWithinBounds) {
    const double system = QApplication::font().pointSizeF();
    // Qt answers -1 for a font sized in pixels, which would make every expected size below
    // meaningless.
    ASSERT_GT(system, 0);
    KordavelApp root(builder());
    auto* caption = new QLabel(QStringLiteral("caption"), root.page());
    // The caption is a design 12 against the base of 14: with a 10 point system font at width 400
    // it should be 10 * 12 / 14 * 400 / 360, about 9.52.
    AppFonts::apply(caption, 12);
    root.show();
    struct Case {
        int width;
        double scale;
    };
    // The design 14 is the application's size at every width above a phone's; phone widths
    // follow the width against the design width of 360, bounded to 0.9..1.33.
    const Case cases[] = {{1280, 1.0},        {1025, 1.0}, {1024, 1.0},        {720, 1.0},
                          {481, 1.0},         {480, 1.33}, {400, 400.0 / 360}, {360, 1.0},
                          {330, 330.0 / 360}, {320, 0.9},  {200, 0.9},         {1280, 1.0}};
    // One root goes through all the widths in turn, so a scale applied on top of the previous one
    // would show. At 480 the ratio 1.333 is cut to 1.33, at 320 the ratio 0.889 is raised to 0.9,
    // and the final 1280 must return to exactly 1.0.
    for (const Case& c : cases) {
        root.resize(c.width, 700);
        QCoreApplication::processEvents();
        EXPECT_NEAR(root.textScale(), c.scale, 1e-9) << c.width;
        EXPECT_NEAR(root.font().pointSizeF(), system * c.scale, 0.01) << c.width;
        EXPECT_NEAR(root.page()->font().pointSizeF(), system * c.scale, 0.01) << c.width;
        EXPECT_NEAR(caption->font().pointSizeF(), system * 12 / 14 * c.scale, 0.01) << c.width;
    }
    // A page built after the resize inherits the scaled size too.
    root.resize(400, 800);
    QCoreApplication::processEvents();
    // Declared after the root, so it is destroyed first and leaves its parent before the page
    // goes.
    QWidget later(root.page());
    EXPECT_NEAR(later.font().pointSizeF(), system * 400 / 360, 0.01);
    root.resize(1280, 720);
    QCoreApplication::processEvents();
    // A width of zero gives the neutral scale, not the lower bound of 0.9.
    EXPECT_EQ(AppFonts::textScaleForWidth(0), 1.0);
    // Scaling must stay in the root's own font; changing the application's font would alter the
    // base it is computed from.
    EXPECT_EQ(QApplication::font().pointSizeF(), system);
}

TEST_F(KordavelAppTest, QtsOwnSaveDialogSpeaksTheInterfaceLanguageAndOpensOnTheDocuments) {
    QTemporaryDir home;
    // The folder must exist, since canonicalPath() returns an empty string for a missing one and
    // the comparison below would prove nothing.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    const QByteArray ownHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    KordavelApp root(builder());
    root.resize(720, 480);
    root.show();
    QtFileDialogs dialogs;
    // The call returns while the dialog is still open, which lets the test inspect it as a child
    // of the root and await the answer at the end.
    auto chosen = dialogs.saveFile(&root, QStringLiteral("Export"), QStringLiteral("ventes.csv"),
                                   QStringLiteral("CSV (*.csv)"));
    QPointer<QFileDialog> dialog = root.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(home.path() + QStringLiteral("/Documents")).canonicalPath());
    // Looks the button up afresh on each call and strips the mnemonic mark, so "&Save" reads
    // "Save". A missing box or button gives an empty string, which fails the comparison instead of
    // dereferencing null.
    auto buttonText = [&dialog](QDialogButtonBox::StandardButton which) {
        auto* box = dialog->findChild<QDialogButtonBox*>();
        QPushButton* button = box ? box->button(which) : nullptr;
        return button ? button->text().remove(u'&') : QString();
    };
    struct Case {
        const char* language;
        const char* save;
        const char* cancel;
        Qt::LayoutDirection direction;
    };
    // Switched while the dialog is open: it follows at once, as the application's pages do.
    const Case cases[] = {{"fr", "Enregistrer", "Annuler", Qt::LeftToRight},
                          {"ar", "احفظ", "ألغِ", Qt::RightToLeft},
                          {"en", "Save", "Cancel", Qt::LeftToRight},
                          {"fr", "Enregistrer", "Annuler", Qt::LeftToRight}};
    for (const Case& c : cases) {
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        // Lets events queued by the switch run before the button texts are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(buttonText(QDialogButtonBox::Save), QString::fromUtf8(c.save)) << c.language;
        EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), QString::fromUtf8(c.cancel)) << c.language;
        EXPECT_EQ(dialog->layoutDirection(), c.direction) << c.language;
    }
    dialog->reject();
    // A cancelled dialog chooses nothing, and its wait ends with it.
    EXPECT_FALSE(test::await(std::move(chosen)).has_value());
    qputenv("HOME", ownHome);
}
