// The application library's entry point, as the engine calls it.
#include "apps/core/main/main.h"
#include "core/helpers/async/detached.h"
#include "engine/engine.h"

#include <QTimer>
#include <QWidget>

#if defined(_WIN32)
#define APP_ENTRY_EXPORT extern "C" __declspec(dllexport)
#else
#define APP_ENTRY_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// KORDAVEL_EXIT_AFTER_FIRST_FRAME=1 ends the program once the window shows (start-up timing).
void exitOnceShown(QWidget* view, miranel::Engine* engine) {
    auto* poll = new QTimer(view);
    QObject::connect(poll, &QTimer::timeout, view, [poll, view, engine] {
        if (!view->window()->isVisible()) return;
        poll->stop();
        engine->requestExit(0);
    });
    poll->start(1);
}

}  // namespace

APP_ENTRY_EXPORT bool miranel_main(miranel::AppContext* context) {
    if (!context || !context->view || !context->engine) return false;
    miranel::Engine* engine = context->engine;
    QPointer<QWidget> view = context->view;
    // The view goes before the engine: nothing touches the engine once the view is gone.
    kordavel::AppBinding binding{view,
                                 [view, engine] {
                                     if (view) engine->deferFirstFrame();
                                 },
                                 [view, engine] {
                                     if (view) engine->allowFirstFrame();
                                 }};
    if (qEnvironmentVariableIntValue("KORDAVEL_EXIT_AFTER_FIRST_FRAME") == 1)
        exitOnceShown(view, engine);
    // A failed start shows nothing; a window that never appears must not keep the process alive.
    kordavel::startDetached(view, kordavel::main(std::move(binding)), QStringLiteral("Start"),
                            [engine](const kordavel::Outcome<void>& outcome) {
                                if (!outcome.ok()) engine->requestExit(1);
                            });
    return true;
}
