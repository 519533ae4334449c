/*
 * Catches exceptions that leave event handlers before they reach Qt's event loop. notify()
 * captures the exception and reportUnhandled() writes it to stderr, then hands it to a presenter
 * object if the application owns one.
 */
#include "host/host_application.h"

#include <QMetaObject>

#include <cstdio>
#include <exception>

namespace kordavel::host {

bool HostApplication::notify(QObject* receiver, QEvent* event) {
    std::exception_ptr failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        failure = std::current_exception();
    }
    reportUnhandled(failure);
    return false;
}

void HostApplication::reportUnhandled(std::exception_ptr failure) {
    QByteArray what = "an exception of an unknown type";
    try {
        // Rethrowing is the way to read an exception_ptr; a type outside std::exception keeps the
        // default text above.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    std::fprintf(stderr, "Kordavel: an event handler let an exception out: %s\n", what.constData());
    std::fflush(stderr);
    QObject* presenter = qApp
                             ? qApp->findChild<QObject*>(QString::fromLatin1(kFailurePresenterName),
                                                         Qt::FindDirectChildrenOnly)
                             : nullptr;
    if (!presenter) return;
    // The presenter may itself fail: nothing more leaves this handler.
    try {
        // A direct call runs the presenter before returning, so its exceptions arrive in this try
        // block.
        QMetaObject::invokeMethod(presenter, "present", Qt::DirectConnection,
                                  Q_ARG(std::exception_ptr, failure));
    } catch (...) {
        std::fprintf(stderr, "Kordavel: the failure could not be shown\n");
    }
}

}  // namespace kordavel::host
