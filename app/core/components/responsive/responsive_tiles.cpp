/*
 * Picks the arrangement once, in the constructor: a two-column grid on a phone, a FlowLayout for
 * the other sizes. Another device size therefore needs a new widget.
 */
#include "core/components/responsive/responsive_tiles.h"

#include "core/components/responsive/flow_layout.h"

#include <QGridLayout>

namespace kordavel {

ResponsiveTiles::ResponsiveTiles(DeviceSize size, const QList<QWidget*>& tiles, QWidget* parent)
    : QWidget(parent), _size(size) {
    setObjectName(QStringLiteral("responsive_tiles"));
    if (size == DeviceSize::mobile) {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        // Five tiles fill cells (0,0) to (2,0), and the rounded-up division below counts 3 rows.
        for (int i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], i / 2, i % 2);
        _rows = int((tiles.size() + 1) / 2);
        return;
    }
    auto* flow = new FlowLayout(this, 12, 12);
    for (QWidget* tile : tiles) flow->addWidget(tile);
}

}  // namespace kordavel
