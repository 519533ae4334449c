#include "apps/core/app/kordavel_app.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "tests/support/async.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The palette's roles as style-sheet values ("#dc2626") in the mode in force.
std::set<QString> paletteValues() {
    using Role = QColor (*)();
    const Role roles[] = {
        &AppColors::primary,       &AppColors::primaryLight, &AppColors::ink,
        &AppColors::brand,         &AppColors::background,   &AppColors::surface,
        &AppColors::surfaceMuted,  &AppColors::border,       &AppColors::textPrimary,
        &AppColors::textSecondary, &AppColors::textMuted,    &AppColors::success,
        &AppColors::successText,   &AppColors::warning,      &AppColors::warningText,
        &AppColors::danger,        &AppColors::dangerText,   &AppColors::info,
        &AppColors::infoText,      &AppColors::neutralText,
    };
    std::set<QString> values;
    for (const Role role : roles) values.insert(role().name().toLower());
    return values;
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
            const QString sheet = w->styleSheet().toLower();
            for (const QString& colour : stale)
                if (sheet.contains(colour))
                    found << QStringLiteral("%1 (%2): %3")
                                 .arg(w->objectName(), QLatin1String(w->metaObject()->className()),
                                      colour);
        }
        return found;
    }

    QPointer<KordavelApp> root;
    QPointer<AppRouter> router;
};

}  // namespace

TEST_F(ThemeSwitchTest, AfterASwitchOfThemeNoPageKeepsAColourOfTheOtherTheme) {
    initializeCompany();
    AppThemeData::apply(false);
    const std::set<QString> light = paletteValues();
    AppThemeData::apply(true);
    const std::set<QString> dark = paletteValues();
    AppThemeData::apply(false);
    const std::set<QString> lightOnly = onlyIn(light, dark);
    const std::set<QString> darkOnly = onlyIn(dark, light);
    ASSERT_FALSE(lightOnly.empty());

    router = makeAppRouter(*services, nullptr);
    root = new KordavelApp([this] { return router->view(); });
    root->resize(1280, 800);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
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
    // One page of each area, opened in the light theme and then switched both ways.
    for (const char* location : {"/dashboard", "/partner", "/products", "/mydocuments/invoices",
                                 "/stock_transformations/list", "/coupons", "/setting"}) {
        SCOPED_TRACE(location);
        router->go(QString::fromLatin1(location));
        settleWidgets();
        // The page's loads have answered.
        ASSERT_TRUE(settleDetached(5000));
        settleWidgets();
        switchTo(true);
        ASSERT_TRUE(AppColors::isDarkMode());
        QStringList stale = stalePainted(lightOnly);
        EXPECT_TRUE(stale.isEmpty()) << "light colours in the dark theme:\n"
                                     << stale.join("\n").toStdString();
        switchTo(false);
        ASSERT_FALSE(AppColors::isDarkMode());
        stale = stalePainted(darkOnly);
        EXPECT_TRUE(stale.isEmpty()) << "dark colours in the light theme:\n"
                                     << stale.join("\n").toStdString();
    }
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
