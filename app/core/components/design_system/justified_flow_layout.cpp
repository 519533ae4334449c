/*
 * Wraps child items into rows and places them, with doLayout behind both measuring and placing.
 * heightForWidth runs it without moving anything, and setGeometry runs it again on the real
 * rectangle, so the height promised and the rows drawn follow the same wrapping. minimumSize and
 * sizeHint work from the item list alone and never wrap. The layout owns its items until takeAt
 * hands one back.
 */
#include "core/components/design_system/justified_flow_layout.h"

#include <QWidget>

namespace kordavel {

JustifiedFlowLayout::JustifiedFlowLayout(QWidget* parent, int horizontalSpacing,
                                         int verticalSpacing)
    : QLayout(parent), _hSpace(horizontalSpacing), _vSpace(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, which ends the loop.
JustifiedFlowLayout::~JustifiedFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void JustifiedFlowLayout::setJustify(Justify justify) {
    _justify = justify;
    invalidate();
}

void JustifiedFlowLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

QLayoutItem* JustifiedFlowLayout::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* JustifiedFlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int JustifiedFlowLayout::heightForWidth(int width) const {
    return doLayout(QRect(0, 0, width, 0), false);
}

// The widest and the tallest item decide, since a row can shrink to one item: 80x20 and 50x40 give
// 80x40 plus the margins.
QSize JustifiedFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize JustifiedFlowLayout::sizeHint() const {
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The first visible item adds no gap: widths of 50, 60 and 40 with a spacing of 8 give
        // 166.
        width += hint.width() + (visible++ ? _hSpace : 0);
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void JustifiedFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

// Returns the height used, margins included. Both passes store the row count, so _rows is mutable.
int JustifiedFlowLayout::doLayout(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    struct Row {
        QList<QLayoutItem*> items;
        QList<QSize> sizes;
        int width = 0;
        int height = 0;
    };
    QList<Row> rows;
    Row row;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        QSize size = item->sizeHint();
        // An item wider than the area is cut to it, and its height is asked for only after the
        // cut, as wrapped text grows taller when narrowed.
        size.setWidth(qMin(size.width(), qMax(area.width(), 1)));
        if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
        const int needed = row.items.isEmpty() ? size.width() : row.width + _hSpace + size.width();
        // In an area of 200 with a spacing of 8, items of 90, 90 and 50 need 90, 188 and 246, so
        // the third starts a new row. An empty row takes its item at any width, so no blank row is
        // stored.
        if (!row.items.isEmpty() && needed > area.width()) {
            rows.append(row);
            row = Row();
        }
        row.width = row.items.isEmpty() ? size.width() : row.width + _hSpace + size.width();
        row.height = qMax(row.height, size.height());
        row.items.append(item);
        row.sizes.append(size);
    }
    if (!row.items.isEmpty()) rows.append(row);
    _rows = int(rows.size());

    int y = area.top();
    for (const Row& r : rows) {
        if (apply) {
            const int free = qMax(0, area.width() - r.width);
            int x = 0;
            int gap = _hSpace;
            if (_justify == Justify::center) x = free / 2;
            // Three items of 50 in an area of 200 leave 34 free, so the gap is 8 + 17 = 25. A
            // single item stays at the start, which also avoids a division by zero.
            if (_justify == Justify::spaceBetween && r.items.size() > 1)
                gap = _hSpace + free / int(r.items.size() - 1);
            for (int i = 0; i < r.items.size(); ++i) {
                const QSize size = r.sizes.at(i);
                // QRect::right() is one less than left plus width, hence the + 1 when measuring
                // from the right edge.
                const int left = rtl ? area.right() + 1 - x - size.width() : area.left() + x;
                r.items.at(i)->setGeometry(
                    QRect(QPoint(left, y + (r.height - size.height()) / 2), size));
                x += size.width() + gap;
            }
        }
        y += r.height + _vSpace;
    }
    // The loop adds a gap after the last row too; without rows there is none to take back.
    if (!rows.isEmpty()) y -= _vSpace;
    return y - rect.top() + contentsMargins().bottom();
}

}  // namespace kordavel
