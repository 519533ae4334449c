/*
 * Applies a themed look once and registers the same closure to run again when the theme mode
 * changes. The closures hold a function that yields the colour, not a colour, so each run picks up
 * the current theme.
 */
#include "apps/core/delivery/components/kept_looks.h"

#include "core/components/basics/text_views.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>

namespace kordavel {

void keepIcon(QAbstractButton* button, AppIcon icon, std::function<QColor()> colour, int size) {
    auto draw = [button, icon, colour = std::move(colour), size] {
        button->setIcon(appIcon(icon, colour(), size));
    };
    draw();
    followThemeMode(button, draw);
}

void keepIcon(QAction* action, QWidget* owner, AppIcon icon, std::function<QColor()> colour,
              int size) {
    // The theme is followed through the owner, which may outlive the action, so the action is held
    // by a QPointer and skipped once it is gone.
    auto draw = [action = QPointer<QAction>(action), icon, colour = std::move(colour), size] {
        if (action) action->setIcon(appIcon(icon, colour(), size));
    };
    draw();
    followThemeMode(owner, draw);
}

void keepBackground(QWidget* widget, std::function<QColor()> colour) {
    // Without this Qt would not fill a plain child widget with the Window colour set below.
    widget->setAutoFillBackground(true);
    auto paint = [widget, colour = std::move(colour)] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour());
        widget->setPalette(palette);
    };
    paint();
    followThemeMode(widget, paint);
}

}  // namespace kordavel
