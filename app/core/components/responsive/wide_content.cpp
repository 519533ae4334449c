/*
 * Keeps one child at a minimum width inside a scroll area, choosing at each resize whether the
 * horizontal bar shows.
 */
#include "core/components/responsive/wide_content.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace kordavel {

WideContent::WideContent(int minimumWidth, QWidget* child, QWidget* parent)
    : QScrollArea(parent), _minimum(minimumWidth) {
    setObjectName(QStringLiteral("wide_content"));
    setFrameShape(QFrame::NoFrame);
    // The child follows the viewport's width, and its own minimum stops it from shrinking further.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    child->setMinimumWidth(minimumWidth);
    setWidget(child);
}

// With a minimum of 1000, a width of 999 shows the bar and 1000 hides it.
void WideContent::resizeEvent(QResizeEvent* event) {
    // The scroll bar shows only while the space is narrower than the child's minimum.
    setHorizontalScrollBarPolicy(event->size().width() < _minimum ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
    QScrollArea::resizeEvent(event);
}

}  // namespace kordavel
