#pragma once

#include <QCoreApplication>
#include <QMetaObject>

namespace kordavel {

// Runs `work` on the next turn of the application's event loop. The application object is the
// context, so that whoever is resumed may destroy the object that resumed it.
template <typename Work>
void postToEventLoop(Work work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace kordavel
