#include "apps/core/app/kordavel_app.h"
#include "apps/core/cash/till/till_sale_view.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/cash/pin_hasher.h"
#include "tests/support/async.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The palette's roles as style-sheet values ("#dc2626") in the mode in force.
std::set<QString> paletteValues() {
    using Role = QColor (*)();
    const Role roles[] = {
        &AppColors::primary,       &AppColors::primaryLight,  &AppColors::ink,
        &AppColors::brand,         &AppColors::background,    &AppColors::surface,
        &AppColors::surfaceMuted,  &AppColors::border,        &AppColors::textPrimary,
        &AppColors::textSecondary, &AppColors::textMuted,     &AppColors::success,
        &AppColors::successText,   &AppColors::warning,       &AppColors::warningText,
        &AppColors::danger,        &AppColors::dangerText,    &AppColors::info,
        &AppColors::infoText,      &AppColors::neutralText,   &AppColors::bannerInfo,
        &AppColors::bannerError,   &AppColors::bannerSuccess, &AppColors::stockIn,
        &AppColors::stockLow,      &AppColors::stockOut,      &AppColors::staleIcon,
        &AppColors::staleFill,     &AppColors::staleOutline,  &AppColors::staleText,
        &AppColors::staleAction,   &AppColors::createAction,  &AppColors::suggestionHover,
        &AppColors::destructive,   &AppColors::indigo,        &AppColors::chartLine,
    };
    std::set<QString> values;
    for (const Role role : roles) values.insert(role().name().toLower());
    return values;
}

// The colours a style sheet writes, as "#rrggbb" whatever their writing ("#RRGGBB",
// "rgb(r, g, b)", "rgba(r, g, b, a)": a tint of a theme colour is that colour).
std::set<QString> coloursIn(const QString& sheet) {
    static const QRegularExpression written(
        QStringLiteral(R"(#([0-9a-fA-F]{6})\b|rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+))"));
    std::set<QString> found;
    for (auto match = written.globalMatch(sheet); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.capturedLength(1))
            found.insert(u'#' + m.captured(1).toLower());
        else
            found.insert(QColor(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                             .name()
                             .toLower());
    }
    return found;
}

// The colours of one mode that the other never gives.
std::set<QString> onlyIn(const std::set<QString>& mine, const std::set<QString>& theirs) {
    std::set<QString> only;
    for (const QString& value : mine)
        if (!theirs.count(value)) only.insert(value);
    return only;
}

// WCAG's contrast ratio of two colours, 1 (same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The colour a big button shows for its tone: its fill in the top padding, or for an outlined one
// its border.
QColor drawnTone(QPushButton* button) {
    const QImage picture = button->grab().toImage();
    const bool outlined = button->property("variant").toString() == QStringLiteral("big-outlined");
    return picture.pixelColor(picture.width() / 2, outlined ? 1 : 6);
}

class ThemeSwitchTest : public ScreenFixture {
  protected:
    void TearDown() override {
        if (root) delete root.data();
        if (router) delete router.data();
        ThemeModeNotifier::instance().setMode(ThemeMode::light);
        ScreenFixture::TearDown();
    }
    void switchTo(bool dark) {
        ThemeModeNotifier::instance().setMode(dark ? ThemeMode::dark : ThemeMode::light);
        settleWidgets();
    }
    // The widgets on screen whose own sheet holds a colour of `stale`.
    QStringList stalePainted(const std::set<QString>& stale) {
        QStringList found;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->styleSheet().isEmpty()) continue;
            for (const QString& colour : coloursIn(w->styleSheet()))
                if (stale.count(colour))
                    found << QStringLiteral("%1 (%2): %3")
                                 .arg(w->objectName(), QLatin1String(w->metaObject()->className()),
                                      colour);
        }
        return found;
    }

    // The application on a company, and the colours each theme alone gives.
    void openApp() {
        initializeCompany();
        AppThemeData::apply(false);
        const std::set<QString> light = paletteValues();
        AppThemeData::apply(true);
        const std::set<QString> dark = paletteValues();
        AppThemeData::apply(false);
        lightOnly = onlyIn(light, dark);
        darkOnly = onlyIn(dark, light);
        ASSERT_FALSE(lightOnly.empty());
        ASSERT_FALSE(darkOnly.empty());
        router = makeAppRouter(*services, nullptr);
        root = new KordavelApp([this] { return router->view(); });
        root->resize(1280, 800);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    // The till opens only on a register of this device: one switched to till mode, its session
    // opened by the cashier at the till, and one featured product to put in the cart.
    void setUpTill() {
        await(services->cash.init());
        CashServices& cash = services->cash.services();
        const CashUser admin = addCashUser(CashRole::admin, "Amina", "Belkacem");
        const CashUser cashier = addCashUser(CashRole::cashier, "Karim", "Saidi");
        const CashRegister front =
            await(cash.registers().createRegister(actorOf(admin), QStringLiteral("Front")));
        await(cash.station().switchToTill(actorOf(admin), front.uuid));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto station = services->cash.station();
                return station && station->mode == StationMode::till;
            },
            5000));
        services->cash.setTill(actorOf(cashier));
        (void)await(cash.registers().openSession(actorOf(cashier), front.uuid, 100000));
        featured = await(db().insert(
            "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
            "\"FeaturedInTill\") VALUES ('Baguette', 'storable', 'unit', 1)"));
        (void)await(db().insert(
            "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
            "\"Quantity\", \"ProductCatalog_ID\") VALUES ('Baguette', '1', '50', '100', ?)",
            featured));
    }
    CashUser addCashUser(CashRole role, const char* first, const char* last) {
        const QString uuid = newCashUuid();
        CashUsersCompanion row = CashUsersCompanion::insert(
            (role == CashRole::admin ? QStringLiteral("ADM-") : QStringLiteral("CAI-")) +
                uuid.left(6).toUpper(),
            QString::fromLatin1(first), QString::fromLatin1(last), role,
            PinHasher().hashHere("1357"), seams.clock.now(), seams.clock.now());
        row.uuid = uuid;
        await(db().insertInto(db().cashUsers(), row));
        return await(services->cash.services().store().user(uuid));
    }
    static CashActor actorOf(const CashUser& user) {
        return CashActor::signedIn(user.uuid, user.firstName + u' ' + user.lastName, user.role);
    }

    // Opens the location in the light theme once its loads answered, readies it, switches to the
    // dark theme and back: what stayed painted in the other theme's colours, or none when a
    // switch did not take.
    std::optional<QStringList> staleAfterSwitches(const char* location,
                                                  const std::function<void()>& ready = {}) {
        router->go(QString::fromLatin1(location));
        settleWidgets();
        // The page itself, not a redirect to another one.
        EXPECT_EQ(router->location().toString(), QString::fromLatin1(location));
        if (!settleDetached(5000)) return std::nullopt;
        settleWidgets();
        if (ready) ready();
        switchTo(true);
        if (!AppColors::isDarkMode()) return std::nullopt;
        QStringList stale;
        for (const QString& found : stalePainted(lightOnly))
            stale << QStringLiteral("light colour in the dark theme: ") + found;
        switchTo(false);
        if (AppColors::isDarkMode()) return std::nullopt;
        for (const QString& found : stalePainted(darkOnly))
            stale << QStringLiteral("dark colour in the light theme: ") + found;
        return stale;
    }

    QPointer<KordavelApp> root;
    QPointer<AppRouter> router;
    qint64 featured = 0;
    std::set<QString> lightOnly;
    std::set<QString> darkOnly;
};

// A page of each area: home, the lists, the editors, products, partners, stock, each settings
// section, coupons and the financial reports.
const char* const kAreaPages[] = {
    "/dashboard",
    "/partner",
    "/partner/addpartner",
    "/products",
    "/products/addproductWithoutOption",
    "/mydocuments/invoices",
    "/mydocuments/quotes",
    "/documents",
    "/stock_transformations/list",
    "/stock_transformations/status",
    "/stock_transformations/adjustments",
    "/stock_transformations/recipes",
    "/coupons",
    "/setting",
    "/setting/profile",
    "/setting/activity",
    "/setting/company",
    "/setting/stamp_duty",
    "/setting/tamsira_delivery",
    "/setting/delivery_platform",
    "/setting/accountant",
    "/setting/payments",
    "/setting/account_sync",
    "/setting/language",
    "/setting/appearance",
    "/financials/payments",
    "/financials/balance_generale",
    "/financials/accounting",
    "/financials/working_capital",
    "/reports",
};

// The cash area's pages: the drawers' dashboard, journal and history, and the cash settings (the
// till, which opens only on a drawer set up for this device, has a test of its own).
const char* const kCashPages[] = {
    "/financials/cash_history",
    "/financials/cash_dashboard",
    "/financials/cash_journal",
    "/setting/cash",
};

}  // namespace

TEST_F(ThemeSwitchTest, AfterASwitchOfThemeNoPageKeepsAColourOfTheOtherTheme) {
    openApp();
    // What the check finds: a colour baked into a widget's own sheet stays after the switch.
    {
        auto* baked = new QLabel(QStringLiteral("baked"), root);
        baked->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::danger().name()));
        baked->show();
        switchTo(true);
        EXPECT_EQ(stalePainted(lightOnly).size(), 1);
        switchTo(false);
        delete baked;
    }
    // One page or more of each area, opened in the light theme and then switched both ways.
    for (const char* location : kAreaPages) {
        SCOPED_TRACE(location);
        const std::optional<QStringList> stale = staleAfterSwitches(location);
        ASSERT_TRUE(stale);
        EXPECT_TRUE(stale->isEmpty()) << stale->join("\n").toStdString();
    }
}

TEST_F(ThemeSwitchTest, AfterASwitchOfThemeNoCashPageKeepsAColourOfTheOtherTheme) {
    openApp();
    for (const char* location : kCashPages) {
        SCOPED_TRACE(location);
        const std::optional<QStringList> stale = staleAfterSwitches(location);
        ASSERT_TRUE(stale);
        EXPECT_TRUE(stale->isEmpty()) << stale->join("\n").toStdString();
    }
}

TEST_F(ThemeSwitchTest, TheTillKeepsNoColourOfTheOtherThemeAndItsBigButtonsTakeEachThemesTone) {
    setUpTill();
    openApp();
    const auto shown = [this](const QString& name) {
        auto* button = root->findChild<QPushButton*>(name);
        return button && button->isVisible() ? button : nullptr;
    };
    // Each big button draws its tone of the theme in force, and the two themes' tones differ.
    const auto drawsItsTone = [&](const QString& name, QColor (*tone)()) {
        SCOPED_TRACE(name.toStdString());
        QPushButton* button = shown(name);
        ASSERT_TRUE(button);
        QColor drawn[2];
        for (const bool dark : {true, false}) {
            switchTo(dark);
            drawn[dark] = drawnTone(button);
            EXPECT_EQ(drawn[dark].name().toStdString(), tone().name().toStdString())
                << (dark ? "dark" : "light");
        }
        EXPECT_NE(drawn[false].name().toStdString(), drawn[true].name().toStdString());
    };

    // The sale view with a line in its cart, so that its confirmation is on.
    const std::optional<QStringList> stale = staleAfterSwitches("/till", [&] {
        ASSERT_TRUE(waitUntil([&] { return root->findChild<PosView*>() != nullptr; }));
        QPushButton* tile = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (tile = shown(QStringLiteral("posTile_%1").arg(featured))) != nullptr; }));
        QTest::mouseClick(tile, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] {
            QPushButton* confirm = shown(QStringLiteral("posConfirm"));
            return confirm && confirm->isEnabled();
        }));
    });
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->isEmpty()) << stale->join("\n").toStdString();
    drawsItsTone(QStringLiteral("posConfirm"), &AppColors::success);

    // The service report: outlined big buttons beside filled ones.
    QTest::mouseClick(shown(QStringLiteral("tillNavReport")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("tillCashOut")) != nullptr; }));
    settleWidgets();
    for (const bool dark : {true, false}) {
        switchTo(dark);
        const QStringList found = stalePainted(dark ? lightOnly : darkOnly);
        EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
    }
    drawsItsTone(QStringLiteral("tillClose"), &AppColors::primary);
    drawsItsTone(QStringLiteral("tillTransfer"), &AppColors::warning);
    drawsItsTone(QStringLiteral("tillCashIn"), &AppColors::success);
    drawsItsTone(QStringLiteral("tillCashOut"), &AppColors::danger);
}

TEST_F(ThemeSwitchTest, APlainTablesHeaderReadsInBothThemes) {
    auto* table = new QTableWidget(2, 2);
    table->setObjectName(QStringLiteral("plain_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Caissier"), QStringLiteral("Montant")});
    root = new KordavelApp([table] { return table; });
    root->resize(600, 300);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    for (const bool dark : {false, true, false}) {
        switchTo(dark);
        QHeaderView* header = table->horizontalHeader();
        const QImage picture = header->grab().toImage();
        const int width = header->sectionSize(0);
        // The section's ground, away from its title, and the title's most distinct ink.
        const QColor ground = picture.pixelColor(width - 4, 3);
        double best = 1;
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < picture.height(); ++y)
                best = std::max(best, contrast(ground, picture.pixelColor(x, y)));
        EXPECT_GE(best, 4.5) << (dark ? "dark" : "light");
        // The ground is the page's side of the theme, not black under a light page.
        EXPECT_EQ(ground.lightness() < 128, dark) << ground.name().toStdString();
    }
}
