/*
 * Runs an application library inside a view and paces its frames through zero-delay timers. run()
 * loads the library and resolves its entry point, but the entry itself waits for the event loop,
 * so plug-ins must be registered before control returns there. Once the entry succeeds, frame
 * requests pass through scheduleFrame() to renderFrame(), which counts the frame and fires a
 * one-shot callback. ViewController builds the view and engine as a pair and keeps neither when
 * run() fails.
 */
#include "engine/engine.h"

#include "engine/plugin_registrar.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QTimer>
#include <QVBoxLayout>

namespace miranel {

Project Project::forDataDirectory(const QString& dataDirectory) {
    Project project;
    project.assetsPath = dataDirectory + "/miranel_assets";
    project.icuDataPath = dataDirectory + "/icudtl.dat";
    project.applicationLibraryPath = dataDirectory + "/app.so";
    return project;
}

Engine::Engine(Project project) : _project(std::move(project)) {}

Engine::~Engine() {
    *_alive = false;
    // Plug-ins go before the library that may have created objects they refer to.
    _registrars.clear();
    if (_library && _library->isLoaded()) {
        // The library stays mapped: objects it created (widgets, metatypes) may outlive us.
    }
}

bool Engine::run(QWidget* view) {
    _view = view;
    _library = std::make_unique<QLibrary>(_project.applicationLibraryPath);
    if (!_library->load()) {
        _error = QStringLiteral("Cannot load the application library %1: %2")
                     .arg(_project.applicationLibraryPath, _library->errorString());
        return false;
    }
    const QString name = _project.entrypoint.isEmpty() ? QString::fromLatin1(kDefaultEntrypoint)
                                                       : _project.entrypoint;
    auto entry = reinterpret_cast<AppEntryPoint>(_library->resolve(name.toUtf8().constData()));
    if (!entry) {
        _error = QStringLiteral("The application library has no entry point %1").arg(name);
        return false;
    }
    // The application is entered from the event loop, once the host has registered its
    // plug-ins, so that its first channel calls find them.
    std::weak_ptr<bool> alive = _alive;
    QTimer::singleShot(0, [this, alive, entry] {
        // The engine holds the only lasting reference to _alive, so an expired pointer means this
        // is gone and no member may be touched.
        if (alive.expired()) return;
        AppContext context;
        for (const auto& argument : _project.entrypointArguments)
            context.arguments << QString::fromUtf8(argument.data(), qsizetype(argument.size()));
        context.view = _view;
        context.messenger = &_messenger;
        context.engine = this;
        if (!entry(&context)) {
            // run() has already returned true by now, so this failure shows only in errorText(),
            // the warning and the exit code.
            _error = QStringLiteral("The application did not start");
            qWarning("miranel: %s", qPrintable(_error));
            requestExit(1);
            return;
        }
        _entered = true;
        scheduleFrame();
    });
    return true;
}

MiranelDesktopPluginRegistrarRef Engine::registrarForPlugin(const QString& name) {
    auto it = _registrars.find(name);
    if (it == _registrars.end()) {
        it = _registrars.emplace(name, std::make_unique<PluginRegistrar>(name, &_messenger)).first;
        _registrationOrder << name;
    }
    return it->second->handle();
}

void Engine::deferFirstFrame() {
    // Holding back works only until the first frame; with one frame counted the call changes
    // nothing.
    if (_framesRendered == 0) _firstFrameDeferred = true;
}

void Engine::allowFirstFrame() {
    _firstFrameDeferred = false;
    scheduleFrame();
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
    _nextFrameCallback = std::move(callback);
}

void Engine::forceRedraw() {
    if (_view) _view->update();
    scheduleFrame();
}

void Engine::reloadSystemFonts() {
    if (_view) _view->update();
}

void Engine::requestExit(int exitCode) {
    QCoreApplication::exit(exitCode);
}

void Engine::scheduleFrame() {
    // Requests made before the timer fires share one frame: three forceRedraw() calls in a row
    // raise the count by 1.
    if (_frameScheduled) return;
    _frameScheduled = true;
    std::weak_ptr<bool> alive = _alive;
    QTimer::singleShot(0, [this, alive] {
        if (alive.expired()) return;
        // Cleared before rendering, so that the callback can schedule the following frame.
        _frameScheduled = false;
        renderFrame();
    });
}

void Engine::renderFrame() {
    // A blocked frame is dropped, not kept, yet the callback stays set; allowFirstFrame()
    // therefore schedules a new one.
    if (!_entered || _firstFrameDeferred) return;
    ++_framesRendered;
    if (_nextFrameCallback) {
        // Taken out before the call, so a callback that installs its successor does not have it
        // erased.
        auto callback = std::move(_nextFrameCallback);
        _nextFrameCallback = nullptr;
        callback();
    }
}

ViewController::ViewController(int width, int height, const Project& project) {
    auto engine = std::make_unique<Engine>(project);
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("miranel_view"));
    view->resize(width, height);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!engine->run(view)) {
        _error = engine->errorText();
        delete view;
        return;
    }
    // The entry is still only queued, so both members are set before the application runs.
    _engine = std::move(engine);
    _view = view;
}

ViewController::~ViewController() {
    // The application's widgets live in the view and may call into the engine: they go first.
    delete _view.data();
    _engine.reset();
}

}  // namespace miranel
