#include "host/miranel_window.h"

#include "host/plugins/host_plugins.h"

#include <QEvent>
#include <QTimer>
#include <QtGlobal>

namespace kordavel::host {

MiranelWindow::MiranelWindow(const miranel::Project& project) : _project(project) {}

MiranelWindow::~MiranelWindow() {
    _controller.reset();
}

bool MiranelWindow::OnWindowCreated() {
    if (!Win32Window::OnWindowCreated()) return false;

    const QRect frame = ClientBounds();
    _controller.reset();
    _controller =
        std::make_unique<miranel::ViewController>(frame.width(), frame.height(), _project);
    if (!_controller->engine() || !_controller->view()) {
        // No dialog: the program ends with code 1; the reason goes to the console for whoever
        // started it from one.
        qWarning("kordavel: %s", qPrintable(_controller->errorText()));
        return false;
    }
    RegisterHostPlugins(_controller->engine());
    AttachContent(_controller->view());
    _controller->engine()->setNextFrameCallback([this] {
        ShowNormal();
        QTimer::singleShot(0, [] { SetProgramIcon(); });
    });
    // A frame must be pending even if the first one went before the callback was set.
    _controller->engine()->forceRedraw();
    return true;
}

bool MiranelWindow::HandleWindowMessage(QEvent* event) {
    if (_controller && _controller->engine() && event->type() == QEvent::FontChange)
        _controller->engine()->reloadSystemFonts();
    return Win32Window::HandleWindowMessage(event);
}

void MiranelWindow::OnWindowDestroyed() {
    _controller.reset();
}

}  // namespace kordavel::host
