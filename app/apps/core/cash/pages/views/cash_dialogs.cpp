/*
 * Shows a form dialog and completes once it has closed. Pressing the save button runs validate,
 * save and saved in that order and then closes the dialog; a refusal at validate or save stops the
 * chain and leaves the form open. The save runs detached, so the dialog can be closed while it is
 * still going on.
 */
#include "apps/core/cash/pages/views/cash_dialogs.h"

#include "core/components/dialogs/app_dialog.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"

#include <QPointer>
#include <QPushButton>

namespace kordavel {

QCoro::Task<void> runFormDialog(QWidget* context, CashFormDialog spec) {
    auto* dialog = new AppDialog(context, plainText(spec.title));
    dialog->setObjectName(spec.objectName);
    // The dialog deletes itself on closing, which is why the code that runs after a save reaches
    // it through a guarded pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(420);
    dialog->setContent(spec.content);
    dialog->addButton({.objectName = spec.objectName + QStringLiteral("Cancel"),
                       .label = trText(QStringLiteral("cash.common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                       .isCancel = true});
    auto validate = spec.validate;
    auto save = spec.save;
    auto saved = spec.saved;
    QPushButton* ok = dialog->addButton(
        {.objectName = spec.objectName + QStringLiteral("Save"),
         .label = plainText(spec.confirm),
         .kind = DialogButton::Kind::filled,
         .onPressed =
             [validate, save, saved](AppDialog& d) {
                 // A form without a validate function goes straight to its save.
                 if (validate && !validate()) return;
                 QPointer<AppDialog> guard = &d;
                 startDetached(
                     &d, [save]() { return save(); }, QStringLiteral("Saving a cash dialog"),
                     [guard, saved](Outcome<bool> done) {
                         // A second save answering after the first closed the dialog shows nothing.
                         if (!guard || !guard->isVisible() || !done.ok() || !done.value()) return;
                         // Runs while the dialog and its fields still exist, so the callback can
                         // read them.
                         if (saved) saved();
                         guard->finish(QDialog::Accepted);
                     });
             },
         .isDefault = false});
    if (spec.danger) setTone(ok, Tone::danger);
    dialog->open();
    (void)co_await closed(dialog);
}

}  // namespace kordavel
