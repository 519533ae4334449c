#pragma once

class QWidget;

namespace kordavel {

class AppDialog;

// The please-wait dialog around a long step; each show is paired by its caller with one hide.
class LoadingDialog {
  public:
    // Opens it over the window of `context` and returns at once.
    static AppDialog* show(QWidget* context);
    // Closes the last one opened over that window.
    static void hide(QWidget* context);
};

}  // namespace kordavel
