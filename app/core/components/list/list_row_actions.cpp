#include "core/components/list/list_row_actions.h"

#include "core/services/localization/localization.h"

#include <QIcon>
#include <QToolButton>

namespace kordavel {

QToolButton* rowActionButton(const PagedTableModelBase& model, int row, int column,
                             const RowActionInfo& action, QWidget* parent, bool withIcon) {
    const RowActionState state = model.actionState(row, column, action.id);
    if (!state.shown) return nullptr;
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("list_action_%1_%2").arg(action.id).arg(row));
    const QString text = translate(state.label.isEmpty() ? action.label : state.label);
    button->setToolTip(state.enabled || state.reason.isEmpty() ? text
                                                               : text + u'\n' + state.reason);
    button->setAccessibleName(text);
    const QIcon icon = withIcon ? QIcon::fromTheme(action.icon) : QIcon();
    if (icon.isNull())
        button->setText(text);
    else
        button->setIcon(icon);
    button->setEnabled(state.enabled);
    button->setAutoRaise(true);
    return button;
}

}  // namespace kordavel
