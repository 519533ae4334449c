#pragma once

#include "core/components/list/list_table_view.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <optional>

namespace kordavel::test {

// One row's action as the user finds it: the button of a card ("list_action_<id>_<row>"), or
// the action the table paints in the row's actions cell.
class ShownRowAction {
  public:
    ShownRowAction(QWidget* target, QRect rect, bool enabled, QString name, QString tip)
        : _target(target),
          _rect(rect),
          _enabled(enabled),
          _name(std::move(name)),
          _tip(std::move(tip)) {}
    bool isEnabled() const { return _enabled; }
    QString accessibleName() const { return _name; }
    // What the tooltip says once the mouse rests on it.
    QString toolTip() const {
        if (qobject_cast<QToolButton*>(_target)) return _tip;
        QHelpEvent rest(QEvent::ToolTip, _rect.center(), _target->mapToGlobal(_rect.center()));
        QCoreApplication::sendEvent(_target, &rest);
        const QString shown = QToolTip::text();
        QToolTip::hideText();
        return shown;
    }
    // Where it is, in the widget that takes its clicks.
    QWidget* target() const { return _target; }
    QRect rect() const { return _rect; }
    // A click on its middle.
    void click() const { QTest::mouseClick(_target, Qt::LeftButton, {}, _rect.center()); }
    // What it looks like on the screen.
    QImage image() const {
        if (qobject_cast<QToolButton*>(_target)) return _target->grab().toImage();
        return _target->grab(_rect).toImage();
    }

  private:
    QWidget* _target;
    QRect _rect;
    bool _enabled;
    QString _name;
    QString _tip;
};

// The action `id` of `row` shown below `root`, none when no layout shows it.
inline std::optional<ShownRowAction> shownRowAction(QWidget* root, const QString& id, int row) {
    if (auto* button =
            shown<QToolButton>(root, QStringLiteral("list_action_%1_%2").arg(id).arg(row)))
        return ShownRowAction(button, button->rect(), button->isEnabled(), button->accessibleName(),
                              button->toolTip());
    for (ListTableView* table : root->findChildren<ListTableView*>()) {
        if (!table->isVisibleTo(root->window()) || !table->isVisible()) continue;
        const std::optional<PaintedRowAction> painted = table->rowAction(row, id);
        QWidget* viewport = table->table()->viewport();
        if (!painted || !viewport->rect().intersects(painted->rect)) continue;
        return ShownRowAction(viewport, painted->rect, painted->enabled, painted->text,
                              painted->toolTip);
    }
    return std::nullopt;
}

// The same in any window shown.
inline std::optional<ShownRowAction> shownRowActionAnywhere(const QString& id, int row) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (std::optional<ShownRowAction> found = shownRowAction(top, id, row)) return found;
    return std::nullopt;
}

}  // namespace kordavel::test
