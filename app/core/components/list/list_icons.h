#pragma once

#include <QColor>
#include <QIcon>

namespace kordavel {

// The list page's few line icons, drawn in the colour given (a palette role), so that they
// follow the theme and need no image files. Icons that point along the reading direction
// (previous, next, first, last) are mirrored for right to left.
enum class ListIcon { search, filter, first, previous, next, last, close, sort, select };

QIcon listIcon(ListIcon icon, const QColor& colour, Qt::LayoutDirection direction = Qt::LeftToRight,
               int size = 18);

}  // namespace kordavel
