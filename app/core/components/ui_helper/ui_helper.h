#pragma once

#include "core/components/dialogs/app_dialog.h"
#include "core/components/timing/ui_timer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace kordavel {

// How a screen tells the user: snack bars in the one messenger of the application root, toasts
// for what arrives from the bus, and the common dialogs. Everything runs on the user-interface
// thread.
class UIHelper {
  public:
    static constexpr int kSnackBarMs = 4000;
    static constexpr int kToastMs = 5000;

    // A snack bar in the root's messenger; an empty message shows nothing and leaves the one on
    // screen. A new one replaces the one on screen at once. Messages sent before the root exists
    // wait for it, in order.
    static void showSnackBar(const QString& message, int durationMs = kSnackBarMs);
    // The same in the tone of what it says ("tone" property of the bar): a success, a warning,
    // an error (with its icon); a warning and an error also say that they are one.
    static void showSuccessSnackBar(const QString& message, int durationMs = kSnackBarMs);
    static void showWarningSnackBar(const QString& message, int durationMs = kSnackBarMs);
    static void showErrorSnackBar(const QString& message, int durationMs = kSnackBarMs);
    // A toast for 5 s at the root's end corner; toasts shown together stack.
    static void showToastMessage(const QString& message);

    // The root that shows the messages (set by the application root).
    static void setFeedbackHost(QWidget* host);
    static QWidget* feedbackHost();
    // The message shown now, if any (for checks).
    static QString currentSnackBar();
    // The bar shown now, or null (its "tone" property tells its tone).
    static QWidget* currentSnackBarWidget();
    // The width of the root's window in logical pixels (0 without a root).
    static int appWidth();

    // The timer that ends snack bars, toasts and banners (Qt's unless a test gives its own).
    static UiTimer& timer();
    static void setTimer(UiTimer* timer);

    // The text shown for a failure: errorText's (the text of its key, else its own message, else
    // "error.unexpected"; the detail in the log) unless a test sets another presenter.
    static QString failureText(const std::exception_ptr& failure);
    static void setFailurePresenter(std::function<QString(const std::exception_ptr&)> presenter);

    // A dialog that only its actions close; completes when it closes.
    static QCoro::Task<void> showAlertDialog(QList<DialogButton> actions, QWidget* content,
                                             QWidget* context);
    // The error icon above the message, and the caller's actions; returns at once.
    static AppDialog* showErrorDialog(QList<DialogButton> actions, QWidget* context,
                                      const QString& message);

    // Empty functions when not given (no member initializers: the struct is a default argument
    // below, inside the class that declares it).
    struct ActionDialogOptions {
        // The confirm button's label; "generic_confirm" when none.
        TextSource actionLabel;
        // The form's check before the action runs; the fields show their own messages.
        std::function<bool()> validate;
        // Called once the check passed, before the action.
        std::function<void()> save;
    };

    // The content with a confirm and a cancel button. Confirm checks the form and runs the
    // action with the button busy; a value closes the dialog and goes to `onSuccess`. A failure
    // (an action that throws) clears the busy state, shows its text in the dialog, goes to
    // `onFailure` and keeps the dialog open. Completes when the dialog closes.
    template <typename T>
    static QCoro::Task<void> showActionDialog(QWidget* content, QWidget* context,
                                              std::function<QCoro::Task<T>()> action,
                                              std::function<void(std::exception_ptr)> onFailure,
                                              std::function<void(T)> onSuccess,
                                              ActionDialogOptions options = {}) {
        auto value = std::make_shared<std::optional<T>>();
        std::function<QCoro::Task<void>()> run = [action, value]() -> QCoro::Task<void> {
            *value = co_await action();
        };
        std::function<void()> succeeded = [value, onSuccess] {
            if (onSuccess && *value) onSuccess(std::move(**value));
        };
        return runActionDialog(content, context, std::move(run), std::move(onFailure),
                               std::move(succeeded), std::move(options));
    }

  private:
    static QCoro::Task<void> runActionDialog(QWidget* content, QWidget* context,
                                             std::function<QCoro::Task<void>()> action,
                                             std::function<void(std::exception_ptr)> onFailure,
                                             std::function<void()> onSuccess,
                                             ActionDialogOptions options);
};

}  // namespace kordavel
