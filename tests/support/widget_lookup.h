#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QList>
#include <QString>
#include <QWidget>

namespace kordavel::test {

// The visible widget of that type and name below `root` (layouts replaced by a switch may still
// wait for their deletion, hidden), or null.
template <typename T>
T* shown(QWidget* root, const QString& name) {
    const QList<T*> found = root->findChildren<T*>(name);
    for (T* widget : found)
        if (widget->isVisibleTo(root->window()) && widget->isVisible()) return widget;
    return nullptr;
}

// Lets deferred deletions and posted events run, as the event loop would between two gestures.
inline void settleWidgets() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Runs the event loop, with the deferred deletions, until `condition` holds or `ms` have passed;
// whether it holds. Waits on the events that make it true, never on a fixed sleep.
template <typename Condition>
bool waitUntil(Condition condition, int ms = 3000) {
    const QDeadlineTimer deadline(ms);
    settleWidgets();
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settleWidgets();
    }
    return true;
}

}  // namespace kordavel::test
