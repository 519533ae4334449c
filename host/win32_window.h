#pragma once

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QEvent;

namespace kordavel::host {

class HostWindowWidget;

// The top-level window: a native window that one child (the engine's view) fills.
class Win32Window {
  public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // The outer frame's origin and size in logical pixels; the window is created hidden.
    bool Open(const QString& title, QPoint origin, QSize size);
    void SetQuitWhenClosed(bool quitWhenClosed) { _quitWhenClosed = quitWhenClosed; }
    bool QuitWhenClosed() const { return _quitWhenClosed; }
    void AttachContent(QWidget* content);
    QRect ClientBounds() const;
    // Shows the window; answers whether it was visible before.
    bool ShowNormal();
    void Teardown();

    QWidget* GetHandle() const { return _window; }
    QWidget* GetContent() const { return _child; }

    // Reading the icon probes the image plug-ins: done once the window is up.
    static void SetProgramIcon();
    static int LiveWindowCount();
    static bool WindowClassRegistered();
    static const char* WindowClassName() { return "MIRANEL_RUNNER_WIN32_WINDOW"; }

  protected:
    // A message the window did not consume goes on to the toolkit's own handling.
    virtual bool HandleWindowMessage(QEvent* event);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

  private:
    friend class HostWindowWidget;
    void ApplySystemTheme();
    void WindowDestroyed();
    void TeardownWith(bool runOverride);

    QPointer<QWidget> _window;
    QPointer<QWidget> _child;
    bool _quitWhenClosed = false;
};

// The client area of a window whose outer frame is `frame`, with borders and title bar of these
// widths.
QRect ClientRectInFrame(QRect frame, QMargins margins);

// The physical rectangle of a window at a logical origin and size on a monitor of this DPI:
// each coordinate scaled by DPI / 96 and cut toward zero.
QRect ScaledWindowRect(QPoint origin, QSize size, int dpi);

}  // namespace kordavel::host
