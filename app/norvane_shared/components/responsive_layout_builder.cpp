/*
 * Keeps the one layout that suits the window's width, replacing it when the width falls into
 * another size class. sync() does the work, and it is reached from this widget's own events, from
 * resizes of its window and from currentLayout(). The filter on the window is needed because the
 * window can change width while this widget does not.
 */
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QEvent>
#include <QVBoxLayout>

namespace kordavel {

ResponsiveLayoutBuilder::ResponsiveLayoutBuilder(Builder phone, Builder tablet, Builder desktop,
                                                 QWidget* parent)
    : QWidget(parent), _builders{std::move(phone), std::move(tablet), std::move(desktop)} {
    setObjectName(QStringLiteral("responsive_layout"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QWidget* ResponsiveLayoutBuilder::currentLayout() {
    sync();
    return _layout;
}

void ResponsiveLayoutBuilder::sync() {
    watchWindow();
    const DeviceSize size = deviceSizeForWidth(window()->width());
    // _layout is a QPointer: if the layout was deleted elsewhere, it is null and gets built again
    // even at the same size.
    if (_layout && _size == size) return;
    // The builders are stored as phone, tablet, desktop, so the values of DeviceSize must be 0, 1
    // and 2 in that order.
    QWidget* built = _builders[static_cast<int>(size)](size);
    // A builder may return null; an empty widget then stands in, so _layout is set and the builder
    // is not run again on every event.
    if (!built) built = new QWidget;
    if (_layout) {
        // Deleted once the event that caused the switch is over: it may come from inside it.
        _layout->hide();
        layout()->removeWidget(_layout);
        _layout->deleteLater();
    }
    built->setParent(this);
    layout()->addWidget(built);
    built->show();
    _layout = built;
    _size = size;
    emit layoutChanged(size);
}

void ResponsiveLayoutBuilder::watchWindow() {
    QWidget* current = window();
    if (current == _window) return;
    // When this widget is itself the window, its resizes already arrive through event() and no
    // filter is installed.
    if (_window && _window != this) _window->removeEventFilter(this);
    _window = current;
    if (_window != this) _window->installEventFilter(this);
}

bool ResponsiveLayoutBuilder::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::Resize:
            // While hidden, resizes build nothing; the next Show catches up with the width reached
            // by then.
            if (isVisible() || event->type() == QEvent::Show) sync();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool ResponsiveLayoutBuilder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Resize && isVisible()) sync();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kordavel
