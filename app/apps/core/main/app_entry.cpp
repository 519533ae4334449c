// The application library's entry point, as the engine calls it.
#include "apps/core/dashboard/dashboard_page.h"
#include "apps/core/main/main.h"
#include "apps/core/main/unhandled_failure_presenter.h"
#include "core/components/basics/plain_tool_tips.h"
#include "core/helpers/async/detached.h"
#include "engine/engine.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

#if defined(_WIN32)
#define APP_ENTRY_EXPORT extern "C" __declspec(dllexport)
#else
#define APP_ENTRY_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Start-up timing and idle memory. KORDAVEL_TELL_FIRST_PAINT=1 prints the moment the window's
// first paint is done ("first-paint-ns" and the steady clock's nanoseconds, on the standard
// output), then the moment the dashboard's figures are first painted with the company they are
// written for ("dashboard-painted-ns"), and keeps the program up; KORDAVEL_EXIT_AFTER_FIRST_FRAME=1
// ends it at the first paint, so that work started once it is up does not count. Each moment is
// the turn of the event loop after the paint event, so the whole frame is in it and the
// program's own end is not.
class TellFirstPaint : public QObject {
  public:
    TellFirstPaint(QWidget* window, miranel::Engine* engine, bool exit)
        : QObject(window), _window(window), _engine(engine), _exit(exit) {
        // A widget of the window may be painted without its window (an opaque child that covers
        // it): every paint event of the application is looked at.
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != _window) return QObject::eventFilter(watched, event);
        if (!_toldFirst) {
            _toldFirst = true;
            if (_exit) qApp->removeEventFilter(this);
            tellAfterThisTurn("first-paint-ns", _exit);
        } else if (showsDashboardFigures(widget)) {
            qApp->removeEventFilter(this);
            tellAfterThisTurn("dashboard-painted-ns", false);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void tellAfterThisTurn(const char* marker, bool thenExit) {
        QTimer::singleShot(0, this, [this, marker, thenExit] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("%s %lld\n", marker,
                        static_cast<long long>(std::chrono::nanoseconds(now).count()));
            std::fflush(stdout);
            if (thenExit) _engine->requestExit(0);
        });
    }
    // A part of the dashboard's figures (any layout's), once its page knows the company.
    static bool showsDashboardFigures(QWidget* widget) {
        bool figures = false;
        for (QWidget* at = widget; at; at = at->parentWidget()) {
            if (at->objectName() == QLatin1String("dashboard_figures") ||
                at->objectName() == QLatin1String("dashboard_feed"))
                figures = true;
            if (auto* page = qobject_cast<kordavel::DashboardPage*>(at))
                return figures && page->company().has_value();
        }
        return false;
    }

    QWidget* _window;
    miranel::Engine* _engine;
    bool _exit;
    bool _toldFirst = false;
};

}  // namespace

APP_ENTRY_EXPORT bool miranel_main(miranel::AppContext* context) {
    if (!context || !context->view || !context->engine) return false;
    miranel::Engine* engine = context->engine;
    // What an event handler lets out reaches the user through it (the host catches it).
    kordavel::UnhandledFailurePresenter::install();
    // Tooltips carry names from other devices: shown as they are, never as markup.
    kordavel::PlainToolTips::install();
    QPointer<QWidget> view = context->view;
    // The view goes before the engine: nothing touches the engine once the view is gone.
    kordavel::AppBinding binding{view,
                                 [view, engine] {
                                     if (view) engine->deferFirstFrame();
                                 },
                                 [view, engine] {
                                     if (view) engine->allowFirstFrame();
                                 }};
    const bool exit = qEnvironmentVariableIntValue("KORDAVEL_EXIT_AFTER_FIRST_FRAME") == 1;
    if (exit || qEnvironmentVariableIntValue("KORDAVEL_TELL_FIRST_PAINT") == 1)
        new TellFirstPaint(view->window(), engine, exit);
    // A failed start shows nothing; a window that never appears must not keep the process alive.
    kordavel::startDetached(view, kordavel::main(std::move(binding)), QStringLiteral("Start"),
                            [engine](const kordavel::Outcome<void>& outcome) {
                                if (!outcome.ok()) engine->requestExit(1);
                            });
    return true;
}
