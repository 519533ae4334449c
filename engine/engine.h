#pragma once

#include "engine/binary_messenger.h"
#include "engine/engine_c_api.h"
#include "engine/engine_export.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLibrary;

namespace miranel {

class PluginRegistrar;

// Where the engine finds the application: its assets, its library and how to enter it.
struct MIRANEL_ENGINE_EXPORT Project {
    QString assetsPath;
    QString icuDataPath;
    QString applicationLibraryPath;
    QString entrypoint;                            // empty: the library's default entry point
    std::vector<std::string> entrypointArguments;  // UTF-8 texts

    // The project laid out under one data folder, as the installed program has it.
    static Project forDataDirectory(const QString& dataDirectory);
};

class Engine;

// What the application's entry point receives.
struct AppContext {
    QStringList arguments;
    QWidget* view = nullptr;
    BinaryMessenger* messenger = nullptr;
    Engine* engine = nullptr;
};

// The default entry point of an application library.
using AppEntryPoint = bool (*)(AppContext* context);
inline constexpr const char* kDefaultEntrypoint = "miranel_main";

// Runs one application library inside a view: loads it, enters it and produces frames.
class MIRANEL_ENGINE_EXPORT Engine {
  public:
    explicit Engine(Project project);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const Project& project() const { return _project; }
    const QString& errorText() const { return _error; }
    BinaryMessenger* messenger() { return &_messenger; }

    // Loads the application library and enters it with the view on the next turn of the event
    // loop. False when the library or its entry point cannot be found; an entry point that
    // refuses to start ends the program with exit code 1.
    bool run(QWidget* view);

    MiranelDesktopPluginRegistrarRef registrarForPlugin(const QString& name);
    // Registration names in the order they were first asked for.
    const QStringList& registrationOrder() const { return _registrationOrder; }

    // The application keeps the first frame back until it has something to show.
    void deferFirstFrame();
    void allowFirstFrame();
    bool firstFrameRendered() const { return _framesRendered > 0; }
    int framesRendered() const { return _framesRendered; }

    void setNextFrameCallback(std::function<void()> callback);
    void forceRedraw();
    void reloadSystemFonts();

    // Ends the program with the given exit code (the application's own start failure).
    void requestExit(int exitCode);

  private:
    void scheduleFrame();
    void renderFrame();

    Project _project;
    QString _error;
    BinaryMessenger _messenger;
    std::unique_ptr<QLibrary> _library;
    QPointer<QWidget> _view;
    std::map<QString, std::unique_ptr<PluginRegistrar>> _registrars;
    QStringList _registrationOrder;
    std::function<void()> _nextFrameCallback;
    bool _entered = false;
    bool _firstFrameDeferred = false;
    bool _frameScheduled = false;
    int _framesRendered = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The engine together with its view, sized for the window that holds it. Destroying the
// controller stops the engine. Either may be missing when the engine could not start.
class MIRANEL_ENGINE_EXPORT ViewController {
  public:
    ViewController(int width, int height, const Project& project);
    ~ViewController();

    Engine* engine() const { return _engine.get(); }
    QWidget* view() const { return _view; }
    const QString& errorText() const { return _error; }

  private:
    std::unique_ptr<Engine> _engine;
    QPointer<QWidget> _view;
    QString _error;
};

}  // namespace miranel
