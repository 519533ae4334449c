#pragma once

#include <QColor>
#include <QIcon>

class QAbstractButton;
class QLabel;

namespace kordavel {

// The list page's few line icons, drawn in the colour given (a palette role), so that they
// follow the theme and need no image files. Icons that point along the reading direction
// (previous, next, first, last) are mirrored for right to left.
enum class ListIcon { search, filter, first, previous, next, last, close, sort, select };

QIcon listIcon(ListIcon icon, const QColor& colour, Qt::LayoutDirection direction = Qt::LeftToRight,
               int size = 18);

// Gives the button (or the label) that icon, drawn again only when the colour or the direction
// differs from what it shows: pages render often, icons change with the theme only.
void setListIcon(QAbstractButton* button, ListIcon icon, const QColor& colour, int size = 18);
void setListIcon(QLabel* label, ListIcon icon, const QColor& colour, int size = 18);

}  // namespace kordavel
