/*
 * Puts a thin busy bar above a list and starts a refresh when the user pulls past the list's top.
 * An event filter on the list's viewport watches the wheel and the mouse without consuming their
 * events, so the list scrolls as usual. Wheel turns add up in _pulled, while a drag is measured
 * from _dragStart; both end in refresh(), which runs one task at a time.
 */
#include "norvane_shared/components/pull_to_refresh_wrapper.h"

#include "core/helpers/async/detached.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kordavel {

PullToRefreshWrapper::PullToRefreshWrapper(QAbstractScrollArea* list, Refresh refresh,
                                           QWidget* parent)
    : QWidget(parent), _list(list), _refresh(std::move(refresh)) {
    setObjectName(QStringLiteral("pull_to_refresh"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _indicator = new QProgressBar(this);
    _indicator->setObjectName(QStringLiteral("pull_to_refresh_indicator"));
    // An empty range makes the bar show endless activity instead of a share done.
    _indicator->setRange(0, 0);
    _indicator->setTextVisible(false);
    _indicator->setMaximumHeight(3);
    _indicator->hide();
    layout->addWidget(_indicator);
    list->setParent(this);
    layout->addWidget(list, 1);
    list->viewport()->installEventFilter(this);
}

bool PullToRefreshWrapper::atTop() const {
    return _list && _list->verticalScrollBar()->value() == _list->verticalScrollBar()->minimum();
}

void PullToRefreshWrapper::refresh() {
    if (_refreshing || !_refresh) return;
    _refreshing = true;
    _indicator->show();
    startDetached(this, _refresh, QStringLiteral("Refreshing the list"), [this] {
        // Cleared before the signal, so that a slot connected to refreshFinished can start the
        // next refresh.
        _refreshing = false;
        _indicator->hide();
        emit refreshFinished();
    });
}

bool PullToRefreshWrapper::eventFilter(QObject* watched, QEvent* event) {
    // _list becomes null if the list is deleted elsewhere, so it is tested before its viewport is
    // used.
    if (!_list || watched != _list->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Wheel: {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta > 0 && atTop()) {
                // A usual wheel notch is 120: the first gives 120, below 180, and the second gives
                // 240, which refreshes and starts again from 0.
                _pulled += delta;
                if (_pulled >= kWheelThreshold) {
                    _pulled = 0;
                    refresh();
                }
            } else {
                // Turning down, or turning up while not yet at the top, starts the count afresh,
                // so ordinary scrolling does not add to a pull.
                _pulled = 0;
            }
            break;
        }
        case QEvent::MouseButtonPress:
            // -1 means that no drag is being followed. A press at y = 10 with the list at its top
            // refreshes once the pointer reaches y = 74.
            _dragStart = atTop() ? static_cast<QMouseEvent*>(event)->position().toPoint().y() : -1;
            break;
        case QEvent::MouseMove:
            if (_dragStart >= 0 &&
                static_cast<QMouseEvent*>(event)->position().toPoint().y() - _dragStart >=
                    kDragThreshold) {
                // Ends this drag, so moving on with the button held does not refresh again.
                _dragStart = -1;
                refresh();
            }
            break;
        case QEvent::MouseButtonRelease:
            _dragStart = -1;
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kordavel
