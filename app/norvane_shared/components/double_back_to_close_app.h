#pragma once

#include <QString>

class QWidget;

namespace kordavel {

// Asks for a second back press before the application is left, where the platform's back key
// leaves the application (Android). On every other platform, the Windows desktop among them,
// back presses are handled as usual and the child is shown unchanged: `wrap` answers it.
class DoubleBackToCloseApp {
  public:
    static QWidget* wrap(QWidget* child, const QString& message);
};

}  // namespace kordavel
