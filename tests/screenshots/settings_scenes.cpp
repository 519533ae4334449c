// The settings area: its menu beside a tab (desktop, tablet) and its list of tabs (phone), then
// each tab of the profile, the activity, the stamp duty, the marketplace, the language and the
// appearance.
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/helpers/async/detached.h"
#include "tests/screenshots/shots.h"

#include <QTest>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

namespace {

void waitLoads() {
    (void)QTest::qWaitFor([] { return detachedTasksRunning() == 0; }, 5000);
    shots::settle();
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("settings", 60) {
    std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
    AppRouter* router = owned.get();
    {
        KordavelApp root([router] { return router->view(); });
        root.show();
        auto go = [&](const QString& location) {
            router->go(location);
            waitLoads();
        };
        go(QStringLiteral("/setting"));
        shoot(root, scene, "settings", "area", waitLoads);
        for (const char* section :
             {"profile", "activity", "stamp_duty", "tamsira_delivery", "language", "appearance"}) {
            go(QStringLiteral("/setting/") + QString::fromLatin1(section));
            shoot(root, scene, "settings", QString::fromLatin1(section), waitLoads);
        }
        go(QStringLiteral("/dashboard"));
    }
    owned.reset();
}
