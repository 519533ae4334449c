#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kordavel {

// What start-up needs of the user-interface engine: the view that receives the root, and the
// pair of calls that hold back and then release the first frame.
struct AppBinding {
    QPointer<QWidget> view;
    std::function<void()> deferFirstFrame;
    std::function<void()> allowFirstFrame;
};

// The start-up road: configuration, the application folder's lock, fresh-install wipe, service
// registration, the initializer, then the root once translations are ready.
// A missing or empty ".env", or another program on the same application folder, fails it with
// a message, before anything is shown.
QCoro::Task<void> main(AppBinding binding);

// On the event loop's next turn (after the first frame, when main has just allowed it),
// initialises translations, then attaches the root to the view.
QCoro::Task<void> runApp(QPointer<QWidget> view);

}  // namespace kordavel
