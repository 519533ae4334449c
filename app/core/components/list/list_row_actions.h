#pragma once

#include "core/components/list/paged_table_model.h"

class QColor;
class QIcon;
class QString;
class QToolButton;
class QWidget;

namespace kordavel {

// The button of one row's action on a card or a tile (the table paints its actions, looking the
// same): named "list_action_<id>_<row>", the theme's icon or else the label's text, the label as
// tooltip and accessible name, hidden or disabled as the row says (a disabled one tells why in
// its tooltip). Null for a hidden action.
QToolButton* rowActionButton(const PagedTableModelBase& model, int row, int column,
                             const RowActionInfo& action, QWidget* parent, bool withIcon = true);

// Gives a button made by rowActionButton a row's state again (its label, its tooltip, whether
// it takes clicks), for a button kept for the next page's row.
void showRowActionState(QToolButton* button, const RowActionState& state,
                        const RowActionInfo& action);

// Where the actions of an actions column stand on a page, given the actions each row shows (by
// their index): one place per action some row shows, in the actions' order, shared by actions
// that no row shows together (ship on a pending row, mark as delivered on a shipped one), so that
// an action stands at the same place in every row. The place of each action, -1 for one that no
// row shows.
QList<int> rowActionPlaces(const QList<QList<int>>& shownByRow, int actionCount);

// The drawn line icon of a common action by its theme name ("edit-delete", "document-edit",
// "document-open", "document-print", "dialog-ok", "mail-send", "edit-undo", "process-stop",
// "globe", "cart"):
// the theme's own when it has one; null for another name.
QIcon rowActionIcon(const QString& name, const QColor& colour, int size = 18);

}  // namespace kordavel
