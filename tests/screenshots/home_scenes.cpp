// The dashboard, the onboarding wizard and the reports and documents hub, in their states.
#include "apps/core/app/kordavel_app.h"
#include "apps/core/onboarding/onboarding_wizard.h"
#include "apps/core/root/quick_actions.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

// A journal of a year of sales and a few documents, as the dashboard and the reports read them.
void fillSales(AppDatabase& db, const QDateTime& now) {
    // Counts down so that the oldest month is written first. From 15 December 2025, m = 11 gives
    // 13 January and m = 0 gives 13 December: one sale a month, all in the same year.
    for (int m = 11; m >= 0; --m) {
        const QDateTime at = now.addMonths(-m).addDays(-2);
        // A rise of 3500 a month with a ripple from m % 3, so the chart is not a straight line. m
        // = 11 gives 40000 + 0 + 12000 = 52000, m = 10 gives 49500, and m = 0 gives 40000 + 38500
        // + 0 = 78500.
        const QString amount = QString::number(40000 + (11 - m) * 3500 + (m % 3) * 6000);
        const qint64 id = test::await(
            db.insert("INSERT INTO \"AccountMove\" (\"Reference\", \"Journal\", \"creationTime\", "
                      "\"Source_type\") VALUES (?, 'VTE', ?, 'INVOICE_SALE')",
                      QStringLiteral("FAC/%1").arg(m), at));
        // The same amount goes to the debit of 411 and the credit of 700, which keeps the entry
        // balanced. A null QString stands for the side not used.
        for (const auto& [account, debit, credit] :
             {std::tuple<const char*, QString, QString>{"411", amount, QString()},
              {"700", QString(), amount}})
            (void)test::await(
                db.insert("INSERT INTO \"AccountMoveLine\" (\"Account\", "
                          "\"AccountMove_ID\", \"Debit\", \"Credit\") VALUES (?, ?, ?, ?)",
                          QString::fromLatin1(account), id, debit, credit));
    }
    const char* states[] = {"paid", "paid", "confirmed", "canceled", "partiallyPaid"};
    // One invoice for each state in the array, numbered from INV/1/2025 and dated one day further
    // back each time, from 15 to 11 December with this scene's clock. The loop bound must follow
    // the array's length.
    for (int i = 0; i < 5; ++i)
        (void)test::await(db.insert(
            "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Invoice_date\", \"Discount\", "
            "\"Payment_term\", \"Payment_mode\", \"Invoice_state\") VALUES (?, ?, '0', 'immediat', "
            "'cash', ?)",
            QStringLiteral("INV/%1/2025").arg(i + 1), now.addDays(-i).toString(Qt::ISODate),
            QString::fromLatin1(states[i])));
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("home", 30) {
    CurrentContextService& context = scene.services.context;
    // Set before anything is built, since fillSales counts its months back from this clock.
    scene.seams.clock.set(QDateTime(QDate(2025, 12, 15), QTime(10, 0), Qt::LocalTime));

    // The wizard of a fresh device: a company set up is sent to its dashboard instead.
    context.setInitialized(false);
    {
        std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
        AppRouter* router = owned.get();
        KordavelApp root([router] { return router->view(); });
        root.show();
        router->go(QStringLiteral("/onboarding"));
        shoot(root, scene, QStringLiteral("onboarding"), QStringLiteral("activity"));
        // Fetches the wizard of the page now open, to drive it directly. The factory passed here
        // returns null and cannot supply one, so the page must already have made its wizard; the
        // navigation and the first picture have to come before this line.
        auto& wizard = router->currentEntry()->holder<OnboardingWizard>(
            []() -> OnboardingWizard* { return nullptr; });
        wizard.setProfile(BusinessProfile::store);
        wizard.setRegime(TaxRegime::ifu);
        shoot(root, scene, QStringLiteral("onboarding"), QStringLiteral("ifu"));
        // The calls from here on continue from one another on the same wizard. back() leaves the
        // standalone step before haveAccount() opens the sign-in one, so a call moved or removed
        // changes the pictures after it.
        wizard.pressMain();
        wizard.startStandalone();
        shoot(root, scene, QStringLiteral("onboarding"), QStringLiteral("standalone-required"));
        wizard.back();
        wizard.haveAccount();
        shoot(root, scene, QStringLiteral("onboarding"), QStringLiteral("sign-in"));
        owned.reset();
    }

    // The opposite of the state the wizard needed; the dashboard is reached only once the context
    // counts as set up. A new router is made after the change.
    context.setInitialized(true);
    context.setFullName(QStringLiteral("Amina Benali"));
    context.setBusinessProfile(BusinessProfile::store);
    AppDatabase& db = scene.services.database.database();
    {
        std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
        AppRouter* router = owned.get();
        // As the shell does: the quick actions the phone's dashboard offers.
        installQuickActionCatalog(*router, scene.services.permissions);
        KordavelApp root([router] { return router->view(); });
        root.show();
        router->go(QStringLiteral("/dashboard"));
        shots::settleTasks();
        // Has to be taken before fillSales, while there are no sales to show.
        shoot(root, scene, QStringLiteral("dashboard"), QStringLiteral("empty"));
        fillSales(db, scene.seams.clock.now());
        // Leaving for another page and coming back makes the dashboard be entered again, now that
        // the rows exist, so the figures and not the empty state are pictured.
        router->go(QStringLiteral("/documents"));
        router->go(QStringLiteral("/dashboard"));
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("dashboard"), QStringLiteral("figures"),
              [] { shots::settleTasks(); });
        router->go(QStringLiteral("/reports"));
        shots::settleTasks();
        shoot(root, scene, QStringLiteral("reports"), QStringLiteral("this-month"),
              [] { shots::settleTasks(); });
        router->go(QStringLiteral("/documents"));
        shoot(root, scene, QStringLiteral("documents"), QStringLiteral("standard"),
              [] { shots::settleTasks(); });
        router->go(QStringLiteral("/home"));
        shoot(root, scene, QStringLiteral("home-search"), QStringLiteral("empty"),
              [] { shots::settleTasks(); });
        router->go(QStringLiteral("/coming_soon"));
        shoot(root, scene, QStringLiteral("internal"), QStringLiteral("coming-soon"));
        router->go(QStringLiteral("/no-access"));
        shoot(root, scene, QStringLiteral("internal"), QStringLiteral("no-access"));
        // The router and its pages go while the window still exists, and before the rows they read
        // are deleted.
        owned.reset();
    }
    // Empties the three tables whole, not by id as the financial scene does, so rows that must
    // last beyond this scene cannot be kept in them. The lines go before the moves they belong to.
    test::await(db.execute("DELETE FROM \"AccountMoveLine\""));
    test::await(db.execute("DELETE FROM \"AccountMove\""));
    test::await(db.execute("DELETE FROM \"Invoice\""));
    context.setInitialized(false);
}
