/*
 * Lays items out in wrapping rows through a single routine, arrange, which both measures and
 * places. heightForWidth runs it without placing, and setGeometry runs it with the real rectangle,
 * so the height promised for a width and the rows drawn at it follow the same breaks. Items that
 * report themselves empty take neither room nor spacing. The layout owns its items until takeAt
 * hands one back.
 */
#include "core/components/responsive/flow_layout.h"

#include <QWidget>

namespace kordavel {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), _horizontal(horizontalSpacing), _vertical(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt passes ownership to the caller and returns null once the list is empty, which ends the
// loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::setJustify(Justify justify) {
    if (justify == _justify) return;
    _justify = justify;
    // Row breaks and heights do not depend on the justification; the new pass only shifts items
    // within their rows.
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The spacing goes before each visible item but the first: widths 80 and 100 with a
        // spacing of 12 give 192.
        width += hint.width() + (visible++ ? _horizontal : 0);
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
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
        // An item wider than the area is cut to it, and never below 1, before its height is asked
        // for, since that height depends on the width it really gets.
        size.setWidth(qMin(size.width(), qMax(area.width(), 1)));
        if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
        const int needed =
            row.items.isEmpty() ? size.width() : row.width + _horizontal + size.width();
        // The first item of a row is accepted whatever its width, so no empty row is ever stored.
        if (!row.items.isEmpty() && needed > area.width()) {
            rows.append(row);
            row = Row();
        }
        row.width = row.items.isEmpty() ? size.width() : row.width + _horizontal + size.width();
        row.height = qMax(row.height, size.height());
        row.items.append(item);
        row.sizes.append(size);
    }
    if (!row.items.isEmpty()) rows.append(row);
    _rows = int(rows.size());

    int y = area.top();
    for (const Row& r : rows) {
        if (place) {
            const int free = qMax(0, area.width() - r.width);
            int x = 0;
            int gap = _horizontal;
            if (_justify == Justify::center) x = free / 2;
            if (_justify == Justify::end) x = free;
            // Three items of 80 in a width of 300 with a spacing of 12 fill 264; the free 36 makes
            // the gap 12 + 36 / 2 = 30, and they start at 0, 110 and 220. A single item has no gap
            // to widen and stays at the start.
            if (_justify == Justify::spaceBetween && r.items.size() > 1)
                gap = _horizontal + free / int(r.items.size() - 1);
            for (int i = 0; i < r.items.size(); ++i) {
                const QSize size = r.sizes.at(i);
                // QRect::right() is left + width - 1, hence the + 1 when x is counted from the
                // right edge.
                const int left = rtl ? area.right() + 1 - x - size.width() : area.left() + x;
                r.items.at(i)->setGeometry(
                    QRect(QPoint(left, y + (r.height - size.height()) / 2), size));
                x += size.width() + gap;
            }
        }
        y += r.height + _vertical;
    }
    // The loop adds a spacing after every row, so the last one is taken back: two rows of 40
    // spaced by 12 give 92. The top margin is already in y, and the bottom one is added below.
    if (!rows.isEmpty()) y -= _vertical;
    return y - rect.top() + contentsMargins().bottom();
}

}  // namespace kordavel
