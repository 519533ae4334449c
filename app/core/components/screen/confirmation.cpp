/*
 * Builds the body of a question and offers two ways to ask it. confirm puts the body in its own
 * dialog with a cancel and an accept button and turns the closing code into a bool. confirmAndRun
 * hands the same body to UIHelper's action dialog together with the action, and reports through a
 * shared flag whether that action ended well. Both are coroutines that resume once their dialog is
 * done.
 */
#include "core/components/screen/confirmation.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

constexpr int kDangerIconSize = 60;

// Gives an action without a result the bool that showActionDialog<bool> expects. An exception from
// the action leaves before co_return, so true means that it ran through. The action is taken by
// value to live in the coroutine's frame while it is awaited.
QCoro::Task<bool> ranToTheEnd(std::function<QCoro::Task<void>()> action) {
    co_await action();
    co_return true;
}

}  // namespace

QWidget* confirmationBody(const Confirmation& asked) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    if (asked.danger) {
        auto* icon = new IconView(
            AppIcon::error, kDangerIconSize, [] { return AppColors::danger(); }, body);
        icon->setObjectName(asked.name + QStringLiteral("Icon"));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(12);
    }
    // A confirmation without a message gets an empty label, and is not registered for language
    // changes below, as there would be no source to call.
    auto* text = new PlainLabel(asked.message ? asked.message() : QString(), body);
    text->setObjectName(asked.messageName.isEmpty() ? asked.name + QStringLiteral("Message")
                                                    : asked.messageName);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    if (asked.danger) text->setAlignment(Qt::AlignCenter);
    // The source is copied into the callback because the body outlives the reference to the
    // confirmation.
    if (asked.message)
        followLanguage(text, [text, source = asked.message] { text->setText(source()); });
    column->addWidget(text);
    return body;
}

QCoro::Task<bool> confirm(QWidget* context, Confirmation confirmation) {
    // Built in plain statements before the dialog is awaited (g++ 12 and temporaries).
    const TextSource cancelLabel = confirmation.cancelLabel
                                       ? confirmation.cancelLabel
                                       : trText(QStringLiteral("generic_cancel"));
    const TextSource confirmLabel = confirmation.confirmLabel
                                        ? confirmation.confirmLabel
                                        : trText(QStringLiteral("generic_confirm"));
    auto* dialog = new AppDialog(context, confirmation.title);
    dialog->setObjectName(confirmation.name + QStringLiteral("Dialog"));
    // The dialog frees itself on closing, so the code after the await reads only the returned
    // result and not the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setContent(confirmationBody(confirmation));
    DialogButton cancel;
    cancel.objectName = confirmation.name + QStringLiteral("Cancel");
    cancel.label = cancelLabel;
    cancel.onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); };
    cancel.isCancel = true;
    dialog->addButton(std::move(cancel));
    DialogButton accept;
    accept.objectName = confirmation.name + QStringLiteral("Ok");
    accept.label = confirmLabel;
    accept.kind = DialogButton::Kind::filled;
    accept.onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); };
    accept.isDefault = true;
    QPushButton* ok = dialog->addButton(std::move(accept));
    if (confirmation.danger) setTone(ok, Tone::danger);
    dialog->open();
    const int result = co_await closed(dialog);
    // Any result but Accepted counts as a refusal.
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> confirmAndRun(QWidget* context, Confirmation confirmation,
                                std::function<QCoro::Task<void>()> action) {
    // The flag starts false and is shared between this frame and the success callback; a cancelled
    // dialog leaves it as it is.
    auto succeeded = std::make_shared<bool>(false);
    // Each call of run starts a fresh task from its own copy of the action, so it can be run again
    // after a failure.
    std::function<QCoro::Task<bool>()> run = [action] { return ranToTheEnd(action); };
    std::function<void(std::exception_ptr)> onFailure;
    // The value passed in is ignored: being called at all is what marks the success.
    std::function<void(bool)> onSuccess = [succeeded](bool) { *succeeded = true; };
    UIHelper::ActionDialogOptions options;
    options.actionLabel = confirmation.confirmLabel;
    QCoro::Task<void> shown = UIHelper::showActionDialog<bool>(
        confirmationBody(confirmation), context, run, onFailure, onSuccess, options);
    co_await std::move(shown);
    co_return *succeeded;
}

}  // namespace kordavel
