// The screenshots program's scenes: each area's file registers its own with
// KORDAVEL_SCREENSHOT_SCENE, so that a new page adds a file, not lines in a shared one.
#pragma once

#include "apps/core/app/kordavel_app.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/temp_app_support.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace kordavel::shots {

// What every scene shares: the registered services over one database file, the seams' doubles
// and the folder the pictures go to.
struct Scene {
    ScreenServices& services;
    test::TestSeams& seams;
    QString folder;
};

// A scene's ground: every service registered on a fresh application folder with its own
// database file, a company set up, the seams doubled, the clock at one fixed moment. Made anew
// for every scene.
struct Ground {
    Ground();
    ~Ground();
    Ground(const Ground&) = delete;
    Ground& operator=(const Ground&) = delete;

    test::TempAppSupport support;
    MemorySecureStorage storage;
    test::TestSeams seams;
    std::unique_ptr<ScreenServices> services;
};

// Lets queued work and layouts settle before a picture.
void settle();

// Waits, on the events that end them, for the background tasks started so far (a page's reads,
// a peer's replies, a map's tiles) and for what their ends start in turn, then lets layouts
// settle. Tasks still running after 10 s are a fault of the scene's own. Not for a scene whose
// dialog waits for its answer in a background task (it runs until the dialog closes): wait for
// what the dialog shows instead.
void settleTasks();

// Waits until `done` holds (a holder no longer busy, a widget shown), on the events that make it
// true, then lets layouts settle; a state that never gets there within 10 s is a fault, named
// by `what`.
void waitFor(const std::function<bool()>& done, const QString& what);

// A cashier's code made from the names, the same in every run ("Karim", "Saidi": "KARSAI").
QString cashierCode(const char* first, const char* last);

// Scrolls the scroll areas around the widget of that name until it is in view, as a user
// who works in it would see it; nothing when there is none.
void bringIntoView(QWidget& root, const QString& objectName);

// Shows the state in every look and size: `arrange` puts the page in it (it may be called
// again after a resize, the page being the same). The picture is
// "<page>-<state>-<look>-<width>x<height>.png".
void shoot(
    KordavelApp& root, const Scene& scene, const QString& page, const QString& state,
    const std::function<void()>& arrange = [] {});

using SceneFunction = void (*)(Scene&);

// Registers a scene; scenes run in the order of `order`, then of their names, each on its own
// ground.
struct SceneRegistration {
    SceneRegistration(const char* name, int order, SceneFunction scene);
};

}  // namespace kordavel::shots

#define KORDAVEL_SHOTS_JOIN2(a, b) a##b
#define KORDAVEL_SHOTS_JOIN(a, b) KORDAVEL_SHOTS_JOIN2(a, b)
// KORDAVEL_SCREENSHOT_SCENE("catalogue-list", 10) { ... scene.services ... }
#define KORDAVEL_SCREENSHOT_SCENE(name, order)                                                   \
    static void KORDAVEL_SHOTS_JOIN(screenshotScene, __LINE__)(::kordavel::shots::Scene&);       \
    static const ::kordavel::shots::SceneRegistration KORDAVEL_SHOTS_JOIN(                       \
        screenshotSceneRegistration, __LINE__)(name, order,                                      \
                                               &KORDAVEL_SHOTS_JOIN(screenshotScene, __LINE__)); \
    static void KORDAVEL_SHOTS_JOIN(screenshotScene,                                             \
                                    __LINE__)([[maybe_unused]] ::kordavel::shots::Scene & scene)
