// The screenshots program's scenes: each area's file registers its own with
// KORDAVEL_SCREENSHOT_SCENE, so that a new page adds a file, not lines in a shared one.
#pragma once

#include "apps/core/app/kordavel_app.h"
#include "apps/core/screen_services/screen_services.h"
#include "tests/support/seam_doubles.h"

#include <QString>

#include <functional>

namespace kordavel::shots {

// What every scene shares: the registered services over one database file, the seams' doubles
// and the folder the pictures go to.
struct Scene {
    ScreenServices& services;
    test::TestSeams& seams;
    QString folder;
};

// Lets queued work and layouts settle before a picture.
void settle();

// Shows the state in every look and size: `arrange` puts the page in it (it may be called
// again after a resize, the page being the same). The picture is
// "<page>-<state>-<look>-<width>x<height>.png".
void shoot(
    KordavelApp& root, const Scene& scene, const QString& page, const QString& state,
    const std::function<void()>& arrange = [] {});

using SceneFunction = void (*)(Scene&);

// Registers a scene; scenes run in the order of `order`, then of their names. A scene
// restores what it changed in the shared database when later scenes could see it.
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
