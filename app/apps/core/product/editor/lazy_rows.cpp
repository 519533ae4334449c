/*
 * Shows a long list of equally high rows while creating only those near the visible part. The full
 * height is reserved from the start, so the scroll bar is right before the rows exist. Showing,
 * moving, resizing and scrolling lead to makeWhatIsNear(), which works out the last row needed and
 * calls makeUpTo(); focus changes call that directly. Rows are made in order and kept, so those
 * made always form an unbroken run from the first.
 */
#include "apps/core/product/editor/lazy_rows.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace kordavel {

namespace {

// Rows made beyond the one the focus is in, so that Tab always finds the next one.
constexpr int kAheadOfFocus = 8;

}  // namespace

LazyRows::LazyRows(int count, Make make, int spacing, QWidget* parent)
    : QWidget(parent), _count(qMax(0, count)), _make(std::move(make)), _spacing(spacing) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !isAncestorOf(now)) return;
        // Climbs from the focused widget to the row holding it, as the focus usually sits in a
        // field inside the row.
        for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
            const qsizetype at = _rows.indexOf(w);
            if (at >= 0) {
                makeUpTo(int(at) + kAheadOfFocus);
                return;
            }
        }
    });
    // The first row is made at once because its size is the measure for the whole list.
    makeUpTo(0);
}

void LazyRows::makeUpTo(int index) {
    // With no rows the index becomes -1 and the next line returns.
    index = qMin(index, _count - 1);
    if (index < made()) return;
    const QSize before = sizeHint();
    while (made() <= index) {
        QWidget* row = _make(made(), this);
        _rows.append(row);
        // Style sheet fonts and padding count in the size hint only after polishing.
        row->ensurePolished();
        _rowHeight = qMax(_rowHeight, row->sizeHint().height());
        _rowWidth = qMax(_rowWidth, row->minimumSizeHint().width());
        // A child added to a parent already on screen stays hidden until shown.
        row->show();
    }
    place();
    if (sizeHint() != before) updateGeometry();
}

QSize LazyRows::sizeHint() const {
    // Counts all rows, made or not: 100 rows of 40 with spacing 8 give 4000 + 792 = 4792.
    return {_rowWidth, _count * _rowHeight + qMax(0, _count - 1) * _spacing};
}

QSize LazyRows::minimumSizeHint() const {
    return sizeHint();
}

void LazyRows::place() {
    const int step = _rowHeight + _spacing;
    for (int i = 0; i < made(); ++i) _rows[i]->setGeometry(0, i * step, width(), _rowHeight);
}

void LazyRows::makeWhatIsNear() {
    if (!isVisible() || made() >= _count) return;
    // What the page shows now and one screen below it.
    int bottom = height();
    if (_scroll && _scroll->viewport()->isAncestorOf(this)) {
        QWidget* viewport = _scroll->viewport();
        // In this widget's coordinates: scrolled down by 960 in a viewport 480 high, with the list
        // at the top, it is 960 + 480 + 480 = 1920, and a step of 48 asks for rows up to index 40.
        bottom = mapFrom(viewport, QPoint(0, viewport->height())).y() + viewport->height();
    }
    // The list still lies more than a screen below the view.
    if (bottom <= 0) return;
    makeUpTo(bottom / qMax(1, _rowHeight + _spacing));
}

void LazyRows::followScrollArea() {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(p);
        if (!scroll) continue;
        // Already followed; connecting again on each show would repeat the calls.
        if (scroll == _scroll) return;
        _scroll = scroll;
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &LazyRows::makeWhatIsNear);
        scroll->viewport()->installEventFilter(this);
        return;
    }
}

void LazyRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followScrollArea();
    makeWhatIsNear();
}

void LazyRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
    makeWhatIsNear();
}

void LazyRows::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    makeWhatIsNear();
}

bool LazyRows::event(QEvent* event) {
    // A row's hint changed (a font, the theme): the rows take the new height.
    if (event->type() == QEvent::LayoutRequest) {
        const QSize before = sizeHint();
        // Reset first, since the maximum alone could never let the rows shrink.
        _rowHeight = 0;
        _rowWidth = 0;
        for (QWidget* row : _rows) {
            _rowHeight = qMax(_rowHeight, row->sizeHint().height());
            _rowWidth = qMax(_rowWidth, row->minimumSizeHint().width());
        }
        place();
        // Asking for a new layout only on a real change keeps layout requests from feeding each
        // other.
        if (sizeHint() != before) updateGeometry();
    }
    return QWidget::event(event);
}

bool LazyRows::eventFilter(QObject* watched, QEvent* event) {
    if (_scroll && watched == _scroll->viewport() && event->type() == QEvent::Resize)
        makeWhatIsNear();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kordavel
