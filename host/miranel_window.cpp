#include "host/miranel_window.h"

#include "host/plugins/host_plugins.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

namespace kordavel::host {

namespace {

// Sets the program's icon in the turn after the window's first paint: reading and decoding it
// (about two milliseconds) is not worth holding the first frame back for.
class IconAfterFirstPaint : public QObject {
  public:
    explicit IconAfterFirstPaint(QWidget* window) : QObject(window), _window(window) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && _window &&
            static_cast<QWidget*>(watched)->window() == _window) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, [] { Win32Window::SetProgramIcon(); });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QWidget> _window;
};

}  // namespace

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
        if (QWidget* window = GetHandle())
            new IconAfterFirstPaint(window);
        else
            QTimer::singleShot(0, [] { SetProgramIcon(); });
        ShowNormal();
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
