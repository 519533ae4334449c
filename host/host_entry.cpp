/*
 * Runs the program from start to exit code. The console and COM are set up before the application
 * object, the project takes its data directory and arguments, and the window opened from it stays
 * alive until the event loop has ended.
 */
#include "host/host_entry.h"

#include "host/host_application.h"
#include "host/miranel_window.h"
#include "host/platform/host_platform.h"

#include <QApplication>

#include <memory>

namespace kordavel::host {

int HostEntry(int argc, char** argv) {
    if (!platform::AttachToParentConsole() && platform::DebuggerPresent())
        platform::OpenConsoleForDebugger();
    platform::ComInitialize();

    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganisationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kApplicationVersion));
    HostApplication application(argc, argv);
    // The window decides when the loop ends (quit-when-closed), not the last-window rule.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // applicationDirPath needs the application object, so the project cannot be built earlier.
    miranel::Project project =
        miranel::Project::forDataDirectory(QCoreApplication::applicationDirPath() + "/data");
    project.entrypointArguments = platform::EntrypointArguments(argc, argv);

    auto window = std::make_unique<MiranelWindow>(project);
    if (!window->Open(QString::fromLatin1(kApplicationName), QPoint(10, 10), QSize(1280, 720))) {
        window.reset();
        platform::ComUninitialize();
        return 1;
    }
    // The last-window rule is off, so without this flag closing the window would leave exec
    // running. It is set only once Open has succeeded.
    window->SetQuitWhenClosed(true);
    const int exitCode = QApplication::exec();
    platform::ComUninitialize();
    window.reset();
    return exitCode;
}

}  // namespace kordavel::host
