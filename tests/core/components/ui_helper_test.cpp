#include "core/components/basics/app_icons.h"
#include "core/components/dialogs/loading_dialog.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/theme/tone.h"
#include "core/components/toast/toast_overlay.h"
#include "core/components/url_launcher/url_launcher_util.h"
#include "core/errors/app_exception.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/seam_doubles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <stdexcept>

using namespace kordavel;
using kordavel::test::ComponentTest;

namespace {

// A root that hosts the messenger, as the application root does.
class MessengerTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        root.resize(1280, 800);
        root.show();
        UIHelper::setFeedbackHost(&root);
    }
    void TearDown() override {
        UIHelper::setFeedbackHost(nullptr);
        ComponentTest::TearDown();
    }
    QWidget* snackBar() const {
        for (QWidget* w : root.findChildren<QWidget*>(QStringLiteral("snack_bar_frame")))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QList<AnimatedSnackBar*> banners() const {
        QList<AnimatedSnackBar*> shown;
        for (AnimatedSnackBar* b : root.findChildren<AnimatedSnackBar*>())
            if (b->isVisible()) shown << b;
        return shown;
    }

    QWidget root;
};

TEST_F(MessengerTest, ASnackBarReplacesTheOneOnScreenAndEndsOnTheClock) {
    UIHelper::showSnackBar(QStringLiteral("Commande enregistrée"));
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("Commande enregistrée"));
    ASSERT_NE(snackBar(), nullptr);
    EXPECT_NE(snackBar()->findChild<QWidget*>(QStringLiteral("snack_bar_icon")), nullptr);

    // An empty message shows nothing and leaves the bar on screen.
    UIHelper::showSnackBar(QString());
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("Commande enregistrée"));

    // A second one replaces the first at once: no queue.
    timer.advance(1000);
    UIHelper::showErrorSnackBar(QStringLiteral("Échec de l'enregistrement"));
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("Échec de l'enregistrement"));
    EXPECT_EQ(root.findChildren<QWidget*>(QStringLiteral("snack_bar_frame")).size(), 1);
    EXPECT_NE(snackBar()->findChild<QWidget*>(QStringLiteral("snack_bar_error_icon")), nullptr);

    // The first one's time does not end the second.
    timer.advance(3000);
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("Échec de l'enregistrement"));
    timer.advance(999);
    EXPECT_NE(snackBar(), nullptr);
    timer.advance(1);
    EXPECT_EQ(snackBar(), nullptr);
    EXPECT_EQ(UIHelper::currentSnackBar(), QString());
}

// Each kind of message in its own tone, told by the bar's "tone" property and its fill; a
// warning and an error also say what they are, in the user's language.
TEST_F(MessengerTest, EachKindOfMessageHasItsOwnToneAndAnErrorSaysItIsOne) {
    struct Case {
        void (*show)(const QString&, int);
        const char* message;
        Tone tone;
        const char* heading;  // none for a notice and a success
    };
    const Case cases[] = {
        {&UIHelper::showSnackBar, "Synchronisé", Tone::neutral, nullptr},
        {&UIHelper::showSuccessSnackBar, "Commande créée", Tone::success, nullptr},
        {&UIHelper::showWarningSnackBar, "Stock bas", Tone::warning, "feedback.warning"},
        {&UIHelper::showErrorSnackBar, "Le paiement dépasse le reste à payer", Tone::danger,
         "feedback.error"},
    };
    QSet<QRgb> fills;
    for (const char* language : {"fr", "ar"}) {
        Localization::instance().setLanguage(QString::fromLatin1(language));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.message);
            c.show(QString::fromUtf8(c.message), UIHelper::kSnackBarMs);
            QWidget* bar = UIHelper::currentSnackBarWidget();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar, snackBar());
            EXPECT_EQ(toneOf(bar), c.tone);
            EXPECT_EQ(bar->property("tone").toString(), toneName(c.tone));
            EXPECT_EQ(UIHelper::currentSnackBar(), QString::fromUtf8(c.message));
            auto* heading = bar->findChild<QLabel*>(QStringLiteral("snack_bar_heading"));
            if (c.heading) {
                ASSERT_NE(heading, nullptr);
                EXPECT_EQ(heading->text(), translate(QString::fromLatin1(c.heading)));
                EXPECT_FALSE(heading->text().isEmpty());
            } else {
                EXPECT_EQ(heading, nullptr);
            }
            fills.insert(bar->grab().toImage().pixel(bar->width() / 2, 3));
        }
    }
    Localization::instance().setLanguage(QStringLiteral("fr"));
    // Four tones, four fills, the same in both languages.
    EXPECT_EQ(fills.size(), 4);
}

TEST_F(MessengerTest, ASnackBarTakesFortyPercentOfAWindowWiderThanAPhone) {
    struct Case {
        int width;
        int barWidth;
    };
    // 480 is a phone: the floating layout's width (the window less 16 on each side).
    const Case cases[] = {{1280, 512}, {481, 192}, {480, 448}, {360, 328}};
    for (const Case& c : cases) {
        root.resize(c.width, 700);
        QCoreApplication::processEvents();
        UIHelper::showSnackBar(QStringLiteral("Enregistré"));
        ASSERT_NE(snackBar(), nullptr);
        EXPECT_EQ(snackBar()->width(), c.barWidth) << c.width;
        EXPECT_EQ(snackBar()->x(), (c.width - c.barWidth) / 2) << c.width;
        EXPECT_EQ(snackBar()->geometry().bottom(), 700 - 16 - 1) << c.width;
    }
}

TEST_F(MessengerTest, MessagesSentBeforeTheRootWaitForItInOrder) {
    UIHelper::setFeedbackHost(nullptr);
    UIHelper::showSnackBar(QStringLiteral("premier"), 500);
    UIHelper::showSnackBar(QStringLiteral("second"), 500);
    EXPECT_EQ(UIHelper::currentSnackBar(), QString());
    UIHelper::setFeedbackHost(&root);
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("premier"));
    timer.advance(500);
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("second"));
    timer.advance(500);
    EXPECT_EQ(UIHelper::currentSnackBar(), QString());
}

TEST_F(MessengerTest, BannersOverlapAtTheTopEndCornerAndEachLeavesAfterItsOwnThreeSeconds) {
    struct Kind {
        SnackBarType type;
        const char* name;
        QColor colour;
    };
    const Kind kinds[] = {{SnackBarType::info, "banner_info", AppColors::bannerInfo()},
                          {SnackBarType::error, "banner_error", AppColors::bannerError()},
                          {SnackBarType::success, "banner_success", AppColors::bannerSuccess()}};
    bool first = true;
    for (const Kind& k : kinds) {
        if (!first) timer.advance(1000);
        first = false;
        SnackBarWidget::show(&root, QString::fromLatin1(k.name), k.type);
        AnimatedSnackBar* banner = banners().last();
        EXPECT_EQ(banner->objectName(), QString::fromLatin1(k.name));
        EXPECT_EQ(banner->background(), k.colour);
        EXPECT_EQ(banner->foreground(), AppColors::surface());
    }
    // Three banners within 3 s: all at the same place, the newest on top.
    QList<AnimatedSnackBar*> shown = banners();
    ASSERT_EQ(shown.size(), 3);
    for (AnimatedSnackBar* b : shown) {
        EXPECT_EQ(b->restingPosition(), QPoint(1280 - 20 - b->width(), 20));
        EXPECT_LE(b->width(), 600);
    }
    EXPECT_LT(root.children().indexOf(shown.at(0)), root.children().indexOf(shown.at(2)));
    // Shown at 0, 1 s and 2 s; now is 2 s.
    timer.advance(999);
    EXPECT_EQ(banners().size(), 3);
    timer.advance(1);
    EXPECT_EQ(banners().size(), 2);
    timer.advance(1000);
    EXPECT_EQ(banners().size(), 1);
    EXPECT_EQ(banners().first()->text(), QStringLiteral("banner_success"));
    timer.advance(1000);
    EXPECT_TRUE(banners().isEmpty());
}

TEST_F(MessengerTest, ABannerSlidesInFromTheRightAlsoRightToLeft) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        root.setLayoutDirection(direction);
        SnackBarWidget::show(&root, QStringLiteral("Synchronisation terminée"),
                             SnackBarType::success);
        AnimatedSnackBar* banner = banners().last();
        const QPoint rest = banner->restingPosition();
        if (direction == Qt::RightToLeft)
            EXPECT_EQ(rest, QPoint(20, 20));
        else
            EXPECT_EQ(rest, QPoint(1280 - 20 - banner->width(), 20));
        EXPECT_EQ(banner->slide()->startValue().toPoint(), rest + QPoint(banner->width(), 0));
        EXPECT_EQ(banner->slide()->duration(), 300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return banner->pos() == rest; }, 2000));
        timer.advance(3000);
    }
}

TEST_F(MessengerTest, ToastsStackAndEachEndsFiveSecondsAfterItCame) {
    UIHelper::showToastMessage(QStringLiteral("Commande CMD/4/2025 supprimée"));
    timer.advance(2000);
    UIHelper::showToastMessage(QStringLiteral("Facture INV/9/2025 annulée"));
    ToastOverlay* overlay = ToastOverlay::of(&root);
    EXPECT_EQ(overlay->messages(), QStringList({QStringLiteral("Commande CMD/4/2025 supprimée"),
                                                QStringLiteral("Facture INV/9/2025 annulée")}));
    auto toastOf = [&](const QString& text) -> QWidget* {
        for (QWidget* toast : root.findChildren<QWidget*>(QStringLiteral("toast")))
            if (toast->findChild<ElidedLabel*>()->text() == text) return toast;
        return nullptr;
    };
    QWidget* older = toastOf(QStringLiteral("Commande CMD/4/2025 supprimée"));
    QWidget* newer = toastOf(QStringLiteral("Facture INV/9/2025 annulée"));
    ASSERT_TRUE(older && newer);
    // The newest at the bottom, the older above it, at the end corner.
    EXPECT_LT(older->geometry().bottom(), newer->geometry().top());
    EXPECT_EQ(newer->geometry().bottom(), 800 - 16 - 1);
    EXPECT_EQ(newer->geometry().right(), 1280 - 16 - 1);
    timer.advance(2999);
    EXPECT_EQ(overlay->messages().size(), 2);
    timer.advance(1);
    EXPECT_EQ(overlay->messages(), QStringList({QStringLiteral("Facture INV/9/2025 annulée")}));
    timer.advance(2000);
    EXPECT_TRUE(overlay->messages().isEmpty());
}

// A form with one required field, as the delete and confirm flows pass.
struct ReasonForm {
    QWidget* widget = new QWidget;
    QLineEdit* reason = new QLineEdit;
    int saved = 0;
    ReasonForm() {
        reason->setObjectName(QStringLiteral("reason"));
        reason->setAccessibleName(QStringLiteral("Motif"));
        (new QVBoxLayout(widget))->addWidget(reason);
    }
    UIHelper::ActionDialogOptions options() {
        return {.actionLabel = trText(QStringLiteral("realtime.reload")),
                .validate = [this] { return !reason->text().isEmpty(); },
                .save = [this] { ++saved; }};
    }
};

TEST_F(MessengerTest, AnActionDialogThatFailsShowsTheErrorAndStaysOpenUntilItSucceeds) {
    ReasonForm form;
    int runs = 0;
    bool failNext = true;
    QList<int> successes;
    int failures = 0;
    QCoro::Task<void> dialog = UIHelper::showActionDialog<int>(
        form.widget, &root,
        [&]() -> QCoro::Task<int> {
            ++runs;
            if (failNext) throw AppException(QStringLiteral("Failed to delete order: in use"));
            co_return 42;
        },
        [&](std::exception_ptr) { ++failures; }, [&](int value) { successes << value; },
        form.options());
    auto* open = openDialog<AppDialog>(QStringLiteral("action_dialog"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(test::rawKeys(open).isEmpty()) << test::rawKeys(open).join(", ").toStdString();
    EXPECT_TRUE(test::unnamedControls(open).isEmpty())
        << test::unnamedControls(open).join(", ").toStdString();
    auto* confirm = open->findChild<QPushButton*>(QStringLiteral("action_dialog_confirm"));
    auto* error = open->findChild<ElidedLabel*>(QStringLiteral("action_dialog_error"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Recharger"));
    EXPECT_EQ(open->findChild<QPushButton*>(QStringLiteral("action_dialog_cancel"))->text(),
              QStringLiteral("Annuler"));

    // A field that fails its check keeps the action from running.
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(form.saved, 0);

    // A failing action: the busy state ends, the error shows, the dialog stays.
    QTest::keyClicks(form.reason, QStringLiteral("doublon"));
    QTest::keyClick(form.reason, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures == 1; }, 2000));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form.saved, 1);
    EXPECT_TRUE(open->isVisible());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Failed to delete order: in use"));
    EXPECT_FALSE(confirm->property("busy").toBool());
    EXPECT_EQ(confirm->text(), QStringLiteral("Recharger"));
    EXPECT_TRUE(successes.isEmpty());

    // Trying again succeeds: the dialog closes and the value goes to the success callback.
    failNext = false;
    QTest::mouseClick(confirm, Qt::LeftButton);
    test::await(std::move(dialog));
    EXPECT_EQ(successes, QList<int>{42});
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(failures, 1);
}

TEST_F(MessengerTest, EscapeCancelsAnActionDialogWithoutRunningIt) {
    ReasonForm form;
    int runs = 0;
    QCoro::Task<void> dialog = UIHelper::showActionDialog<QString>(form.widget, &root,
                                                                   [&]() -> QCoro::Task<QString> {
                                                                       ++runs;
                                                                       co_return QString();
                                                                   },
                                                                   {}, {}, {});
    auto* open = openDialog<AppDialog>(QStringLiteral("action_dialog"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->findChild<QPushButton*>(QStringLiteral("action_dialog_confirm"))->text(),
              QStringLiteral("Confirmer"));
    QTest::keyClick(open, Qt::Key_Escape);
    test::await(std::move(dialog));
    EXPECT_EQ(runs, 0);
}

TEST_F(MessengerTest, AlertAndErrorDialogsCloseOnlyThroughTheirActions) {
    int pressed = 0;
    auto* message = new ElidedLabel(QStringLiteral("Supprimer ce partenaire ?"));
    QCoro::Task<void> alert =
        UIHelper::showAlertDialog({DialogButton{.objectName = QStringLiteral("alert_ok"),
                                                .label = trText(QStringLiteral("common.ok")),
                                                .onPressed =
                                                    [&](AppDialog& d) {
                                                        ++pressed;
                                                        d.finish(QDialog::Accepted);
                                                    }}},
                                  message, &root);
    auto* open = openDialog<AppDialog>(QStringLiteral("alert_dialog"));
    ASSERT_NE(open, nullptr);
    // The window's close button and Escape do not close it.
    open->close();
    QTest::keyClick(open, Qt::Key_Escape);
    EXPECT_TRUE(open->isVisible());
    QTest::mouseClick(open->findChild<QPushButton*>(QStringLiteral("alert_ok")), Qt::LeftButton);
    test::await(std::move(alert));
    EXPECT_EQ(pressed, 1);

    AppDialog* error = UIHelper::showErrorDialog(
        {DialogButton{.objectName = QStringLiteral("error_cancel"),
                      .label = trText(QStringLiteral("common.cancel")),
                      .isCancel = true}},
        &root, QStringLiteral("Ce produit est utilisé : il ne peut pas être supprimé."));
    ASSERT_TRUE(error->isVisible());
    auto* icon = error->findChild<IconView*>(QStringLiteral("error_dialog_icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->iconSize(), 60);
    EXPECT_EQ(icon->colour(), AppThemeData::lightThemeData().scheme.error);
    EXPECT_EQ(error->findChild<ElidedLabel*>(QStringLiteral("error_dialog_message"))->text(),
              QStringLiteral("Ce produit est utilisé : il ne peut pas être supprimé."));
    grab(error, QStringLiteral("error_dialog"));
    QTest::keyClick(error, Qt::Key_Escape);
    EXPECT_FALSE(error->isVisible());
}

TEST_F(MessengerTest, APleaseWaitDialogStaysUntilItsCallerHidesIt) {
    AppDialog* wait = LoadingDialog::show(&root);
    ASSERT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->findChild<ElidedLabel*>(QStringLiteral("loading_text"))->text(),
              QStringLiteral("Veuillez patienter..."));
    QTest::keyClick(wait, Qt::Key_Escape);
    wait->close();
    EXPECT_TRUE(wait->isVisible());
    QPointer<AppDialog> watched(wait);
    LoadingDialog::hide(&root);
    EXPECT_FALSE(watched && watched->isVisible());
}

TEST(UrlLauncher, OpensOnlyHttpsAndTelAndMailtoBuiltFromData) {
    test::RecordingUrlOpener system;
    QList<QUrl>& opened = system.opened;
    UrlLauncherUtil::setOpener(&system);
    struct Case {
        QString url;
        bool opens;
    };
    const Case cases[] = {
        {QStringLiteral("https://velkar.dz/track/DL123"), true},
        {QStringLiteral("http://velkar.dz/track/DL123"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("https://user:secret@velkar.dz/"), false},
        {QStringLiteral("tel:+213550123456"), true},
        {QStringLiteral("tel:0550;ext=1"), false},
        {QStringLiteral("mailto:contact@cevital.dz"), true},
        {QStringLiteral("mailto:contact@cevital.dz?bcc=all@cevital.dz"), false},
        {QStringLiteral("mailto:a@b.dz,c@d.dz"), false},
        {QStringLiteral("smb://server/share"), false},
    };
    for (const Case& c : cases) {
        opened.clear();
        bool failed = false;
        try {
            test::await(UrlLauncherUtil::launchURL(c.url));
        } catch (const AppException& e) {
            failed = true;
            EXPECT_EQ(e.message(), QStringLiteral("Could not launch ") + c.url)
                << c.url.toStdString();
        }
        EXPECT_EQ(!failed, c.opens) << c.url.toStdString();
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url.toStdString();
    }

    // Numbers and addresses from data become addresses through QUrl, never as they stand.
    EXPECT_EQ(UrlLauncherUtil::telUrl(QStringLiteral("+213 (0) 550-12-34-56")).toString(),
              QStringLiteral("tel:+2130550123456"));
    EXPECT_FALSE(UrlLauncherUtil::telUrl(QStringLiteral("appelez-moi")).isValid());
    EXPECT_EQ(UrlLauncherUtil::mailtoUrl(QStringLiteral(" contact@cevital.dz ")).toString(),
              QStringLiteral("mailto:contact@cevital.dz"));
    EXPECT_FALSE(UrlLauncherUtil::mailtoUrl(QStringLiteral("a@b.dz?cc=x@y.dz")).isValid());
    EXPECT_FALSE(UrlLauncherUtil::mailtoUrl(QStringLiteral("a@b.dz\nBcc: x@y.dz")).isValid());

    // An address the system cannot open, and text that is no address at all.
    system.accept = false;
    EXPECT_THROW(test::await(UrlLauncherUtil::launchURL(QStringLiteral("https://cevital.dz"))),
                 AppException);
    try {
        test::await(UrlLauncherUtil::launchURL(QStringLiteral("https://exa mple.dz")));
        ADD_FAILURE() << "an address with a space was opened";
    } catch (const AppException& e) {
        EXPECT_FALSE(e.message().startsWith(QStringLiteral("Could not launch")));
    }
    UrlLauncherUtil::setOpener(nullptr);
}

}  // namespace
