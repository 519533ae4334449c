#include "norvane_shared/components/double_back_to_close_app.h"

namespace kordavel {

QWidget* DoubleBackToCloseApp::wrap(QWidget* child, const QString& message) {
    // The application runs on desktop platforms only: the message is never due.
    Q_UNUSED(message);
    return child;
}

}  // namespace kordavel
