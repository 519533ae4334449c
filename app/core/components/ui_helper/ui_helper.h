#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace kordavel {

// The global snack-bar channel: services and screens show a short message without a screen of
// their own. The application root hosts it; messages sent before it exists wait for it.
class UIHelper {
  public:
    static void showSnackBar(const QString& message, int durationMs = 4000);
    // The root that shows the messages (set by the application root).
    static void setScaffoldMessenger(QWidget* host);
    static QWidget* scaffoldMessenger();
    // The message shown now, if any (for checks).
    static QString currentSnackBar();
};

}  // namespace kordavel
