#include "host/win32_window.h"

#include "host/platform/host_platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

// The icon's resource lives in a static library: it is linked only when something names it.
static void linkHostResources() {
    Q_INIT_RESOURCE(host);
}

namespace kordavel::host {

namespace {

int g_liveWindows = 0;
bool g_classRegistered = false;

void RegisterWindowClass() {
    g_classRegistered = true;
}

void UnregisterWindowClass() {
    g_classRegistered = false;
}

QScreen* ScreenNearest(QPoint point) {
    if (QScreen* exact = QGuiApplication::screenAt(point)) return exact;
    QScreen* nearest = QGuiApplication::primaryScreen();
    qint64 best = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const qint64 dx = point.x() < g.left()    ? g.left() - point.x()
                          : point.x() > g.right() ? point.x() - g.right()
                                                  : 0;
        const qint64 dy = point.y() < g.top()      ? g.top() - point.y()
                          : point.y() > g.bottom() ? point.y() - g.bottom()
                                                   : 0;
        const qint64 distance = dx * dx + dy * dy;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    return nearest;
}

}  // namespace

// The native window: forwards what happens to it to its Win32Window.
class HostWindowWidget : public QWidget {
  public:
    explicit HostWindowWidget(Win32Window* owner) : _owner(owner) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    void Detach() { _owner = nullptr; }

  protected:
    bool event(QEvent* event) override {
        if (_owner && _owner->HandleWindowMessage(event)) return true;
        return QWidget::event(event);
    }
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (_owner) _owner->WindowDestroyed();
    }

  private:
    Win32Window* _owner;
};

Win32Window::Win32Window() {
    ++g_liveWindows;
}

Win32Window::~Win32Window() {
    --g_liveWindows;
    TeardownWith(false);
}

int Win32Window::LiveWindowCount() {
    return g_liveWindows;
}

bool Win32Window::WindowClassRegistered() {
    return g_classRegistered;
}

bool Win32Window::Open(const QString& title, QPoint origin, QSize size) {
    Teardown();
    if (!g_classRegistered) RegisterWindowClass();

    // The toolkit places windows in logical pixels and scales them by the monitor's DPI itself:
    // the logical rectangle becomes the physical one of ScaledWindowRect on that monitor. The
    // rectangle is the outer frame's, title bar and borders included, as a native window's is.
    QScreen* screen = ScreenNearest(origin);
    auto* window = new HostWindowWidget(this);
    window->setWindowTitle(title);
    if (screen) window->setScreen(screen);
    platform::EnableNonClientDpiScaling(window);
    // The native window exists from here on, so its frame margins are known before it shows.
    window->winId();
    const QMargins frame =
        window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    window->setGeometry(ClientRectInFrame(QRect(origin, size), frame));
    _window = window;

    ApplySystemTheme();
    return OnWindowCreated();
}

void Win32Window::AttachContent(QWidget* content) {
    _child = content;
    if (!_window || !content) return;
    _window->layout()->addWidget(content);
    content->setFocus();
}

QRect Win32Window::ClientBounds() const {
    return _window ? _window->rect() : QRect();
}

void Win32Window::SetProgramIcon() {
    // The program's icon, as the executable's icon 101 is on Windows. Read as a pixmap: an icon
    // made from the file's name asks for every image format there is, which loads every image
    // plug-in (and their decoders) to read one PNG.
    linkHostResources();
    QApplication::setWindowIcon(QIcon(QPixmap(QStringLiteral(":/host/app_icon.png"))));
}

bool Win32Window::ShowNormal() {
    if (!_window) return false;
    const bool wasVisible = _window->isVisible();
    _window->showNormal();
    return wasVisible;
}

void Win32Window::Teardown() {
    TeardownWith(true);
}

void Win32Window::TeardownWith(bool runOverride) {
    if (runOverride)
        OnWindowDestroyed();
    else
        Win32Window::OnWindowDestroyed();
    if (_window) {
        auto* window = static_cast<HostWindowWidget*>(_window.data());
        window->Detach();
        _window = nullptr;
        delete window;
    }
    if (g_liveWindows == 0) UnregisterWindowClass();
}

void Win32Window::WindowDestroyed() {
    // The native window is going: forget it first so that teardown does not destroy it twice.
    if (_window) {
        auto* window = static_cast<HostWindowWidget*>(_window.data());
        window->Detach();
        window->hide();
        window->deleteLater();
        _window = nullptr;
    }
    Teardown();
    if (_quitWhenClosed) QCoreApplication::quit();
}

bool Win32Window::HandleWindowMessage(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
            if (_child) _child->setFocus();
            return false;
        case QEvent::ThemeChange:
        case QEvent::ApplicationPaletteChange:
            ApplySystemTheme();
            return false;
        default:
            return false;
    }
}

bool Win32Window::OnWindowCreated() {
    return true;
}

void Win32Window::OnWindowDestroyed() {}

void Win32Window::ApplySystemTheme() {
    if (!_window) return;
    const std::optional<bool> dark = platform::SystemPrefersDarkTheme();
    if (!dark) return;
    platform::SetDarkTitleBar(_window, *dark);
}

QRect ClientRectInFrame(QRect frame, QMargins margins) {
    return frame.marginsRemoved(margins);
}

QRect ScaledWindowRect(QPoint origin, QSize size, int dpi) {
    const double scale = double(dpi) / 96.0;
    auto scaled = [scale](int value) { return int(std::trunc(value * scale)); };
    return QRect(scaled(origin.x()), scaled(origin.y()), scaled(size.width()),
                 scaled(size.height()));
}

}  // namespace kordavel::host
