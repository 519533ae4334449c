// The application library's entry point, as the engine calls it.
#include "apps/core/main/main.h"
#include "core/helpers/async/detached.h"
#include "engine/engine.h"

#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>

#if defined(_WIN32)
#define APP_ENTRY_EXPORT extern "C" __declspec(dllexport)
#else
#define APP_ENTRY_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// KORDAVEL_EXIT_AFTER_FIRST_FRAME=1 ends the program as the window shows (start-up timing), so
// that work started once it is up does not count. The moment it shows is printed on the standard
// output ("first-frame-ns" and the steady clock's nanoseconds), so that the timing leaves out the
// program's own end.
void tellShown() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-frame-ns %lld\n",
                static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
}

class ExitOnShow : public QObject {
  public:
    ExitOnShow(QWidget* window, miranel::Engine* engine) : QObject(window), _engine(engine) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !_told) {
            _told = true;
            tellShown();
            _engine->requestExit(0);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    miranel::Engine* _engine;
    bool _told = false;
};

void exitOnceShown(QWidget* view, miranel::Engine* engine) {
    if (view->window()->isVisible()) {
        tellShown();
        engine->requestExit(0);
    } else {
        new ExitOnShow(view->window(), engine);
    }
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
