/*
 * Stacks a status line, a placeholder and the current view in one column. The placeholder leaves
 * once a load has ended, and the view is hidden, not dropped, while a failure is reported.
 */
#include "apps/core/cash/widgets/live_data.h"

#include "core/components/design_system/busy_indicator.h"
#include "core/components/screen/status_bar.h"

#include <QVBoxLayout>

namespace kordavel {

LiveFrame::LiveFrame(QWidget* parent) : QWidget(parent) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _placeholder = new BusyIndicator(32);
    _placeholder->setObjectName(QStringLiteral("liveViewProgress"));
    _layout->addWidget(_placeholder, 0, Qt::AlignCenter);
}

void LiveFrame::bindStatus(LoadingHolder& holder) {
    // The view stays while a later load runs: no indicator over it, only a failure's line.
    _status = StatusBar::boundTo(holder, QStringLiteral("liveView"), this,
                                 StatusBar::Binding{.showBusy = false, .retry = true});
    _layout->insertWidget(0, _status);
}

void LiveFrame::showView(QWidget* view) {
    // A null view leaves the shown one in place, and a view handed back again must not reach the
    // deleteLater() below.
    if (!view || view == _view) return;
    if (_view) {
        _layout->removeWidget(_view);
        _view->deleteLater();
    }
    _view = view;
    _layout->addWidget(_view);
}

void LiveFrame::followHolder(bool failed, bool loaded) {
    _placeholder->setVisible(!loaded);
    if (_view) _view->setVisible(!failed);
}

}  // namespace kordavel
