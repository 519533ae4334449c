#pragma once

#include "core/components/responsive/device_size.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kordavel {

// Shows one of a page's three layouts, chosen by the width of the whole window (not of the space
// the parent gives): at most 480 the phone layout, at most 1024 the tablet layout, above the
// desktop layout. A layout is built when it is first due and built again when the width crosses
// a breakpoint; what the user works on lives in the page's state holder, above the layouts, so
// a switch loses nothing.
class ResponsiveLayoutBuilder : public QWidget {
    Q_OBJECT
  public:
    using Builder = std::function<QWidget*(DeviceSize size)>;

    ResponsiveLayoutBuilder(Builder phone, Builder tablet, Builder desktop,
                            QWidget* parent = nullptr);

    // The layout for the window's width now, built when it is not yet.
    QWidget* currentLayout();
    std::optional<DeviceSize> currentSize() const { return _size; }
    // Builds the layout due for the window's width when it is not the one shown.
    void sync();

  signals:
    void layoutChanged(DeviceSize size);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watchWindow();

    Builder _builders[3];
    QPointer<QWidget> _layout;
    std::optional<DeviceSize> _size;
    QPointer<QWidget> _window;
};

}  // namespace kordavel
