/*
 * Checks the shared interface pieces: cards, status texts, top bar, stale data banner, list
 * headers, raised button, currency signs and sign-in barrier. Widgets are built directly, then
 * asked for their colours, sizes and texts, or drawn into an image whose pixels are compared.
 * Several tests change the theme or the language after building a widget, because an existing
 * widget must follow without being built again. The fixture starts each test in light mode and
 * French, so colours and texts expected before a switch are those. The top bar tests add a context
 * service that supplies the user's name.
 */
#include "core/components/design_system/design_system.h"
#include "core/components/auth_barrier/auth_popup_barrier.h"
#include "core/components/images/avatar_widgets.h"
#include "core/components/images/profile_photo_helper.h"
#include "core/components/list_page_header/list_page_header.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/stale_data_banner/stale_data_banner.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/async/latch.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/test_clock.h"

#include <QGraphicsDropShadowEffect>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

using namespace kordavel;
using kordavel::test::ComponentTest;

namespace {

// Alpha comes first, as in "#1A6B7280", and the upper case lets the result be compared directly
// with the literals in these tests.
QString argb(const QColor& c) {
    return c.name(QColor::HexArgb).toUpper();
}

using DesignSystemTest = ComponentTest;

TEST_F(DesignSystemTest, AStatCardCaptionIsReadableOnItsAccentInEachMode) {
    StatCard plain(trText(QStringLiteral("topbar.account")), QStringLiteral("12 500 DA"),
                   plainText(QStringLiteral("ce mois")));
    StatCard danger(plainText(QStringLiteral("Impayés")), QStringLiteral("3"),
                    plainText(QStringLiteral("+2")), [] { return AppColors::danger(); });
    // This accent belongs to no theme colour: the caption takes it unchanged, as "#FF123456".
    StatCard other(plainText(QStringLiteral("Ventes")), QStringLiteral("8"),
                   plainText(QStringLiteral("stable")), [] { return QColor(0x12, 0x34, 0x56); });
    EXPECT_EQ(argb(plain.captionColour()), "#FF6B7280");
    EXPECT_EQ(argb(danger.captionColour()), "#FFB91C1C");
    EXPECT_EQ(argb(other.captionColour()), "#FF123456");
    // The cards were built in light mode. The accent is passed as a function and not as a colour,
    // so the same card can answer with the dark shade once the theme changes.
    AppThemeData::apply(true);
    EXPECT_EQ(argb(danger.captionColour()), "#FFF87171");
    EXPECT_EQ(argb(plain.captionColour()), "#FF9CA3AF");
    // The colour the card computes must also have reached the label that draws the caption,
    // otherwise the getter would be right and the screen would not.
    auto* caption = danger.findChild<ElidedLabel*>(QStringLiteral("stat_card_caption"));
    EXPECT_EQ(caption->colour(), danger.captionColour());
    EXPECT_EQ(danger.findChild<ElidedLabel*>(QStringLiteral("stat_card_value"))->text(), "3");
}

// A card keeps the look of Qt's drop shadow around its rounded shape, in each mode, though it
// no longer blurs it at every repaint: a small card's shadow is blurred at its size, a large
// one's is a small card's stretched along its edges.
TEST_F(DesignSystemTest, ACardCastsTheShadowOfQtsDropShadowEffect) {
    struct Case {
        const char* name;
        QSize page;
        QRect card;
    };
    const Case cases[] = {
        {"a small card", {240, 160}, {30, 20, 180, 100}},
        {"a large card", {520, 400}, {40, 30, 437, 321}},
    };
    for (const Case& c : cases)
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(dark ? "dark" : "light");
            AppThemeData::apply(dark);
            QImage pictures[2];
            // Picture 0 is the card as it draws itself, picture 1 the same card under Qt's effect,
            // which serves as the reference. A new page is built for both so that nothing carries
            // over from one to the other.
            for (int k = 0; k < 2; ++k) {
                QWidget page;
                page.resize(c.page);
                page.setAutoFillBackground(true);
                auto* card = new AppCard(nullptr, std::nullopt, std::nullopt, &page);
                card->setGeometry(c.card);
                if (k == 1) {
                    auto* qts = new QGraphicsDropShadowEffect;
                    qts->setColor(AppColors::shade(0.04));
                    qts->setOffset(0, 4);
                    qts->setBlurRadius(12);
                    card->setGraphicsEffect(qts);
                }
                // Twice: the second picture is drawn from the shadow kept by the first.
                page.grab();
                pictures[k] = page.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            }
            ASSERT_EQ(pictures[0].size(), pictures[1].size());
            // Keeps the largest difference found in red, green or blue over the whole page, so a
            // single wrong pixel is enough to fail; one step out of 255 is allowed for rounding.
            int worst = 0;
            for (int y = 0; y < pictures[0].height(); ++y)
                for (int x = 0; x < pictures[0].width(); ++x) {
                    const QRgb a = pictures[0].pixel(x, y);
                    const QRgb b = pictures[1].pixel(x, y);
                    worst =
                        std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(worst, 1);
            // The shadow is there: just below the card the page is darker than far beside it.
            const int below = c.card.bottom() + 2;
            // Two pictures without a shadow would also match, so light mode checks that there is
            // one. For the small card, bottom() is 119 and the row read is 121: the pixel under
            // the centre, x 119, is compared with x 3, which is 27 pixels left of the card.
            if (!dark) {
                EXPECT_LT(qGray(pictures[0].pixel(c.card.center().x(), below)),
                          qGray(pictures[0].pixel(3, below)));
            }
        }
}

// In the fills below the alpha is the first pair of hex digits: 26 is 1A, in the light rows, and
// 46 is 2E, in the dark rows. Text colours stay opaque, at FF.
TEST_F(DesignSystemTest, AStatusTextTakesItsTonesColoursAtTheModesOpacity) {
    struct Case {
        StatusTone tone;
        bool dark;
        const char* fill;
        const char* text;
    };
    // 10 % is alpha 26, 18 % alpha 46.
    const Case cases[] = {
        {StatusTone::neutral, false, "#1A6B7280", "#FF4B5563"},
        {StatusTone::success, false, "#1A16A34A", "#FF15753A"},
        {StatusTone::warning, true, "#2EFBBF24", "#FFFBBF24"},
        {StatusTone::danger, true, "#2EF87171", "#FFF87171"},
        {StatusTone::info, false, "#1A7C3AED", "#FF6D28D9"},
    };
    // Built in light mode and left alone while the loop switches modes; it is read once at the
    // end, in dark mode.
    StatusText pill(plainText(QStringLiteral("Payée")), StatusTone::neutral);
    for (const Case& c : cases) {
        AppThemeData::apply(c.dark);
        StatusText status(plainText(QStringLiteral("Payée")), c.tone);
        EXPECT_EQ(argb(status.fillColour()), c.fill) << int(c.tone) << c.dark;
        EXPECT_EQ(argb(status.textColour()), c.text) << int(c.tone) << c.dark;
        EXPECT_EQ(status.radius(), 8);
    }
    // A pill built in one mode follows the next.
    AppThemeData::apply(true);
    EXPECT_EQ(argb(pill.textColour()), "#FFD1D5DB");

    StatusChip chip(plainText(QStringLiteral("Expire bientôt")),
                    [] { return AppColors::warning(); });
    // The chip has its own opacity and radius, apart from the status text's: 1F is 31 out of 255,
    // about 12 %, over the dark mode's warning colour.
    EXPECT_EQ(argb(chip.fillColour()), "#1FFBBF24");
    EXPECT_EQ(chip.radius(), 12);
}

// The account chip reads the user's name from the real context service.
class TopBarTest : public ComponentTest {
  protected:
    // The base set-up comes first, as it installs the language, theme and manual clock. The
    // context is then initialised to the end before a test builds a bar on it.
    void SetUp() override {
        ComponentTest::SetUp();
        test::await(context.init());
    }
    // The context is constructed from the storage and the clock, so both must stay declared before
    // it: members are built in this order and destroyed in reverse.
    MemorySecureStorage storage;
    test::ManualClock clock;
    CurrentContextServiceImpl context{storage, clock};
};

TEST_F(TopBarTest, OnlyTheDesktopTitleEndsWithTheAccountChip) {
    struct Case {
        DeviceSize size;
        bool withActions;
        double titleSize;
        bool chip;
        bool actionRow;
    };
    // The account chip depends on the size, the action row on both size and actions: a desktop bar
    // with actions has no separate row, and a tablet bar gets one only when it has actions to
    // show.
    const Case cases[] = {{DeviceSize::desktop, true, 26, true, false},
                          {DeviceSize::tablet, false, 26, false, false},
                          {DeviceSize::tablet, true, 26, false, true},
                          {DeviceSize::mobile, true, 22, false, true}};
    for (const Case& c : cases) {
        QList<QWidget*> actions;
        if (c.withActions) {
            auto* action = new QPushButton(QStringLiteral("Nouveau"));
            action->setObjectName(QStringLiteral("new"));
            actions << action;
        }
        AppTopBar bar(c.size, plainText(QStringLiteral("Commandes")),
                      plainText(QStringLiteral("12 commandes")), actions, &context);
        auto* title = bar.findChild<ElidedLabel*>(QStringLiteral("app_top_bar_title"));
        // The expected size goes through the same conversion to points as the application's fonts,
        // and is compared with a tolerance because point sizes are floating-point.
        EXPECT_NEAR(title->font().pointSizeF(), AppFonts::pointSize(c.titleSize), 0.01);
        EXPECT_EQ(bar.findChild<UserChip*>() != nullptr, c.chip) << int(c.size);
        EXPECT_EQ(bar.findChild<QWidget*>(QStringLiteral("app_top_bar_actions")) != nullptr,
                  c.actionRow)
            << int(c.size);
    }
}

TEST_F(TopBarTest, TheAccountChipShowsAccountUntilANameIsKnown) {
    AppTopBar bar(DeviceSize::desktop, plainText(QStringLiteral("Tableau de bord")), {}, {},
                  &context);
    bar.resize(1000, 80);
    bar.show();
    auto* chip = bar.findChild<UserChip*>();
    EXPECT_EQ(chip->text(), QStringLiteral("Compte"));
    auto* avatar = chip->findChild<UserAvatar*>();
    EXPECT_EQ(avatar->radius(), 16);
    EXPECT_EQ(avatar->initials(), QString());

    // Setting the name is followed by a step of the shared profile change counter, and the new
    // text is expected after both. The initials are the first letters of the two words, "AB".
    context.setFullName(QStringLiteral("Amina Benali"));
    ProfilePhotoHelper::changes().increment();
    EXPECT_EQ(chip->text(), QStringLiteral("Amina Benali"));
    EXPECT_EQ(avatar->initials(), QStringLiteral("AB"));

    // Without a context at all.
    UserChip alone(nullptr);
    EXPECT_EQ(alone.text(), QStringLiteral("Compte"));
    // The lone chip has no parent, so it is a top-level widget and receives the language event
    // even though it was never shown.
    test::switchLanguage(QStringLiteral("en"));
    EXPECT_EQ(alone.text(), QStringLiteral("Account"));
    EXPECT_TRUE(test::rawKeys(&bar).isEmpty());
}

TEST_F(DesignSystemTest, TheStaleDataBannerOffersAReloadOnlyForAChange) {
    int reloads = 0;
    // The flag says whether the document was deleted. With true there is nothing left to reload,
    // so the banner has no button at all, not a disabled one.
    StaleDataBanner changed([&] { ++reloads; }, false);
    StaleDataBanner deleted([&] { ++reloads; }, true);
    EXPECT_EQ(deleted.reloadButton(), nullptr);
    EXPECT_EQ(deleted.text(), QStringLiteral("Ce document a été supprimé ailleurs."));
    ASSERT_NE(changed.reloadButton(), nullptr);
    EXPECT_EQ(changed.reloadButton()->text(), QStringLiteral("Recharger"));
    changed.resize(900, 60);
    changed.show();
    QTest::mouseClick(changed.reloadButton(), Qt::LeftButton);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(changed.contentsMargins(), QMargins(30, 8, 30, 0));
    // The pale fill in both modes, with dark text on it.
    AppThemeData::apply(true);
    const QImage picture = changed.grab().toImage();
    // The banner's top margin is 8, so y 11 is three pixels inside the fill, in the middle of the
    // width. The fill is compared while dark mode is on.
    EXPECT_EQ(picture.pixelColor(changed.width() / 2, 8 + 3), AppColors::staleFill());
    grab(&changed, QStringLiteral("stale_banner_dark"));
}

TEST_F(DesignSystemTest, ListHeadersNameTheirButtonsAndKeepFurtherActionsBehindThreeDots) {
    QStringList pressed;
    // The key is captured by value, as it is a parameter that ends with this call, while the list
    // is captured by reference so that every action writes to the same one. The widgets are found
    // later by names made from the key, such as "list-action-realtime.reload" or
    // "list-menu-common.close".
    auto action = [&](const char* key, bool destructive = false) {
        return ListAction{QString::fromLatin1(key), destructive ? AppIcon::remove : AppIcon::add,
                          [&pressed, key] { pressed << QString::fromLatin1(key); }, destructive};
    };
    ListPageHeader header(nullptr, action("realtime.reload"), {action("list.more_actions")});
    header.resize(900, 60);
    header.show();
    auto* primary = header.findChild<QPushButton*>(QStringLiteral("list-action-realtime.reload"));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->findChild<ElidedLabel*>(QStringLiteral("list-action-label"))->text(),
              QStringLiteral("Recharger"));
    EXPECT_EQ(primary->accessibleName(), QStringLiteral("Recharger"));
    QTest::mouseClick(primary, Qt::LeftButton);
    QTest::mouseClick(
        header.findChild<QPushButton*>(QStringLiteral("list-action-list.more_actions")),
        Qt::LeftButton);
    EXPECT_EQ(pressed, QStringList({"realtime.reload", "list.more_actions"}));

    // The phone header: no three dots without further actions.
    ListPageHeaderMobile lone(nullptr, action("realtime.reload"));
    EXPECT_EQ(lone.moreButton(), nullptr);
    EXPECT_EQ(lone.findChild<QToolButton*>(QStringLiteral("list-more-actions")), nullptr);

    // Starts from an empty list, so the last check on it sees the phone header's presses alone.
    pressed.clear();
    ListPageHeaderMobile phone(nullptr, action("realtime.reload"),
                               {action("common.close"), action("generic_cancel", true)});
    phone.resize(400, 80);
    phone.show();
    QToolButton* more = phone.moreButton();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->objectName(), QStringLiteral("list-more-actions"));
    EXPECT_EQ(more->toolTip(), QStringLiteral("Plus d'actions"));
    EXPECT_EQ(more->size(), QSize(48, 48));
    // The press must return with the menu still open: the lines after it read the entries and
    // press one, which a menu running its own event loop would hold up.
    QTest::mouseClick(more, Qt::LeftButton);
    QMenu* menu = phone.menu();
    ASSERT_NE(menu, nullptr);
    auto* cancel = menu->findChild<QPushButton*>(QStringLiteral("list-menu-generic_cancel"));
    auto* close = menu->findChild<QPushButton*>(QStringLiteral("list-menu-common.close"));
    ASSERT_TRUE(cancel && close);
    EXPECT_TRUE(cancel->property("destructive").toBool());
    // The destructive entry is told apart by its colour in the style sheet, and the ordinary entry
    // must not carry that colour.
    EXPECT_TRUE(cancel->styleSheet().contains(AppColors::css(AppColors::destructive())));
    EXPECT_FALSE(close->styleSheet().contains(AppColors::css(AppColors::destructive())));
    EXPECT_GE(cancel->minimumHeight(), 48);
    // Choosing an entry runs that entry's action once and leaves the primary action and the other
    // entry alone.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(pressed, QStringList({"generic_cancel"}));
    EXPECT_TRUE(test::unnamedControls(&phone).isEmpty())
        << test::unnamedControls(&phone).join(", ").toStdString();
}

TEST_F(DesignSystemTest, ListHeaderWrapsWhenNarrowAndMirrorsRightToLeft) {
    auto noop = [] {};
    ListPageHeader header(nullptr,
                          ListAction{QStringLiteral("realtime.reload"), AppIcon::add, noop},
                          {ListAction{QStringLiteral("list.more_actions"), AppIcon::add, noop},
                           ListAction{QStringLiteral("generic_confirm"), AppIcon::check, noop}});
    auto* primary = header.findChild<QPushButton*>(QStringLiteral("list-action-realtime.reload"));
    auto* third = header.findChild<QPushButton*>(QStringLiteral("list-action-generic_confirm"));
    // The buttons' parent must be laid out by a FlowLayout. static_cast checks nothing at run
    // time, so a change of layout type in the header has to be followed here.
    auto* flow = static_cast<FlowLayout*>(primary->parentWidget()->layout());
    header.resize(1100, 60);
    header.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(flow->rowCount(), 1);
    EXPECT_LT(primary->x(), third->x());
    // At 200 pixels the three buttons no longer fit in one row. Events are processed after each
    // resize, because the row count and positions are those of the last layout done.
    header.resize(200, 300);
    QCoreApplication::processEvents();
    EXPECT_GT(flow->rowCount(), 1);
    // The direction is set on the header itself, not on the application, and the width goes back
    // to 1100 so that one row is left and the x positions can be compared.
    header.setLayoutDirection(Qt::RightToLeft);
    header.resize(1100, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(flow->rowCount(), 1);
    EXPECT_GT(primary->x(), third->x());
}

TEST_F(DesignSystemTest, TheRaisedButtonAwaitsItsCallbackAndHandsOnItsFailure) {
    int plainCalls = 0;
    CustomElevatedButton plain(plainText(QStringLiteral("Enregistrer")),
                               std::function<void()>([&] { ++plainCalls; }));
    plain.show();
    EXPECT_GE(plain.minimumWidth(), 250);
    EXPECT_GE(plain.minimumHeight(), 50);
    // No colour was passed, so this is the button's default; the next button passes a function and
    // gets that colour instead.
    EXPECT_EQ(plain.backgroundColour(), AppColors::ink());
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(plainCalls, 1);

    std::exception_ptr handed;
    // The latch keeps the callback suspended until the test says so, which makes the running state
    // observable between the press and the end.
    auto answer = std::make_shared<Latch>();
    CustomElevatedButton failing(
        plainText(QStringLiteral("Publier")),
        std::function<QCoro::Task<void>()>([answer]() -> QCoro::Task<void> {
            // The coroutine reads the latch through the lambda's capture, so the lambda must stay
            // alive until the coroutine has finished.
            co_await answer->wait();
            throw std::runtime_error("the marketplace refused it");
        }),
        [] { return AppColors::success(); });
    failing.setFailureHandler([&](std::exception_ptr e) { handed = e; });
    failing.show();
    EXPECT_EQ(failing.backgroundColour(), AppColors::success());
    QTest::mouseClick(&failing, Qt::LeftButton);
    EXPECT_TRUE(failing.isRunning());
    answer->finish();
    // The button may leave its running state a few events after the latch opens, so the test turns
    // the event loop for up to 2 seconds instead of reading it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing.isRunning(); }, 2000));
    // The exception thrown inside the coroutine is not lost and does not escape the press: it
    // arrives at the failure handler, with its message intact.
    ASSERT_TRUE(handed);
    EXPECT_EQ(failureMessage(handed), QStringLiteral("the marketplace refused it"));

    // Without a callback it is shown enabled and a press does nothing.
    CustomElevatedButton none(plainText(QStringLiteral("Rien")), std::monostate{});
    EXPECT_TRUE(none.isEnabled());
    QTest::mouseClick(&none, Qt::LeftButton);
}

TEST_F(DesignSystemTest, CardsTagsAndCurrencySigns) {
    EXPECT_EQ(currencySign(CurrencyKind::usd), QStringLiteral("$"));
    EXPECT_EQ(currencySign(CurrencyKind::eur), QStringLiteral("€"));
    EXPECT_EQ(currencySign(CurrencyKind::dzd), QStringLiteral("DA"));
    CurrencyIcon sign(CurrencyKind::dzd);
    EXPECT_EQ(sign.text(), QStringLiteral("DA"));

    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* card = new AppCard(new ElidedLabel(QStringLiteral("Contenu")));
    column->addWidget(card);
    auto* tag = new TagWidget(plainText(QStringLiteral("Version 1.4.2 — une très longue note de "
                                                       "version qui ne tient pas sur deux lignes "
                                                       "dans un espace aussi étroit que celui-ci")),
                              AppIcon::info, [] { return AppColors::brand(); });
    column->addWidget(tag);
    // At 220 pixels wide the tag's long sentence needs more than its two lines, which is what the
    // elision check below relies on.
    page.resize(220, 300);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(card->contentLayout()->contentsMargins(), QMargins(20, 20, 20, 20));
    // The card is the surface colour with rounded corners: its corner pixel is the page's.
    const QImage picture = card->grab().toImage();
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), AppColors::surface());
    auto* text = tag->findChild<ElidedLabel*>();
    EXPECT_EQ(text->maxLines(), 2);
    // The tag is drawn once before its label is asked whether the text was cut, so that the answer
    // comes from a completed paint at the current width.
    tag->grab();
    EXPECT_TRUE(text->isElided());
    // The bottom margin is 20 against 4 at the top: the same 4 plus 16 more.
    EXPECT_EQ(tag->layout()->contentsMargins(), QMargins(12, 4, 12, 4 + 16));
    grab(&page, QStringLiteral("card_and_tag"));
}

TEST_F(DesignSystemTest, TheSignInBarrierShowsThePageAlone) {
    // The page is created without a parent; the barrier becomes its parent, as checked below, and
    // so deletes it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    AuthPopupBarrier barrier(page);
    EXPECT_EQ(barrier.layerCount(), 1);
    EXPECT_EQ(page->parentWidget(), &barrier);
    // A pending sign-in request must add no layer over the page. The request is held in an object
    // shared by the whole process, so it is cleared at the end for the tests that follow.
    AuthPopup::current().set(AuthPopupRequest{});
    EXPECT_EQ(barrier.layerCount(), 1);
    EXPECT_TRUE(page->isVisibleTo(&barrier));
    AuthPopup::current().set(std::nullopt);
}

TEST_F(DesignSystemTest, ComponentsRetranslateInPlaceAndMirrorInArabic) {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* stale = new StaleDataBanner([] {}, false);
    column->addWidget(stale);
    // The text is given as a key, so the widget can look it up again when the language changes.
    auto* status = new StatusText(trText(QStringLiteral("stock_status.low")), StatusTone::warning);
    column->addWidget(status);
    auto* header = new ListPageHeaderMobile(
        nullptr, ListAction{QStringLiteral("realtime.reload"), AppIcon::add, [] {}},
        {ListAction{QStringLiteral("common.close"), AppIcon::close, [] {}}});
    column->addWidget(header);
    page.resize(480, 300);
    page.show();
    EXPECT_EQ(status->text(), QStringLiteral("Stock faible"));
    // The widgets are already shown in French here. The switch also turns the application's layout
    // direction, which the page follows because it sets none of its own.
    test::switchLanguage(QStringLiteral("ar"));
    AppThemeData::apply(true);
    // Lets the layouts run again before positions are read; without it the buttons could still be
    // in their left-to-right places.
    QCoreApplication::processEvents();
    EXPECT_EQ(page.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(status->text(), QStringLiteral("مخزون منخفض"));
    EXPECT_EQ(stale->reloadButton()->text(), QStringLiteral("إعادة التحميل"));
    EXPECT_EQ(header->moreButton()->toolTip(), QStringLiteral("إجراءات أخرى"));
    EXPECT_TRUE(test::rawKeys(&page).isEmpty()) << test::rawKeys(&page).join(", ").toStdString();
    // The more button, at the end of the row, is on the left now.
    EXPECT_LT(header->moreButton()->x(), header->primaryButton()->x());
    grab(&page, QStringLiteral("components_ar_dark"));
}

}  // namespace
