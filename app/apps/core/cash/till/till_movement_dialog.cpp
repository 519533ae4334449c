/*
 * Asks for one cash movement in a dialog and records it through the register service.
 * showMovementDialog builds the form, opens it and stays suspended until it closes, while a save
 * runs in a detached coroutine of its own. The button handlers share the chosen counterpart and
 * the busy flag through shared pointers. A successful save closes the dialog; a failed one leaves
 * it open with its entries, ready for another try.
 */
#include "apps/core/cash/till/till_movement_dialog.h"

#include "apps/core/cash/till/till_parts.h"

#include "apps/core/cash/till/till_movement_dialog.h"
#include "apps/core/cash/till/till_sale_view.h"
#include "apps/core/cash/till/till_state.h"

#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/count_input.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/routing/router_location.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/money.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/till/till_sale.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

// The first entry is the one preselected in the dialog, so the order matters and no list may be
// empty. A withdrawal therefore starts on bank, a manualIn on owner, and any other kind on
// expense.
QList<CashCounterpart> counterpartsOf(MovementKind kind) {
    switch (kind) {
        case MovementKind::manualIn:
            return {CashCounterpart::owner, CashCounterpart::bank, CashCounterpart::safe,
                    CashCounterpart::otherIncome};
        case MovementKind::withdrawal:
            return {CashCounterpart::bank, CashCounterpart::safe, CashCounterpart::owner};
        default:
            return {CashCounterpart::expense, CashCounterpart::bank, CashCounterpart::owner,
                    CashCounterpart::safe};
    }
}

}  // namespace

// The cash state is held by reference, and the save handler keeps a pointer to it, so it must
// outlive both the dialog and a save still running. The caller resumes when the dialog closes and
// is not told whether anything was recorded.
QCoro::Task<void> showMovementDialog(QWidget* context, MovementKind kind, QString registerUuid,
                                     CashActor actor, CashAppState& cash) {
    auto* dialog =
        new AppDialog(context, trText(QStringLiteral("cash.enum.kind.") + enumName(kind)), false);
    dialog->setObjectName(QStringLiteral("movementDialog"));
    // The dialog and its widgets are freed on closing, so code that resumes after a wait must
    // check before it touches them.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(480);
    // One request key for the dialog's whole life: a second save after a write that went through
    // finds that movement.
    const QString requestKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString currency = cash.currency();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* amount =
        new AmountField(translate(QStringLiteral("cash.movement.amount")), currency, true);
    amount->edit()->setObjectName(QStringLiteral("movementAmount"));
    column->addWidget(amount);
    column->addWidget(new PlainLabel(translate(QStringLiteral("cash.movement.counterpart"))));
    const QList<CashCounterpart> choices = counterpartsOf(kind);
    // Shared so that the copies held by the chip handlers and the save handler all refer to one
    // choice.
    auto chosen = std::make_shared<CashCounterpart>(choices.first());
    auto* chips = new QHBoxLayout;
    auto* group = new QButtonGroup(body);
    auto* help = tillMuted(QString());
    help->setObjectName(QStringLiteral("movementCounterpartHelp"));
    help->setWordWrap(true);
    for (const CashCounterpart counterpart : choices) {
        auto* chip = new QPushButton(
            translate(QStringLiteral("cash.enum.counterpart.") + enumName(counterpart)));
        chip->setObjectName(QStringLiteral("counterpart_") + enumName(counterpart));
        chip->setProperty("variant", "chip");
        chip->setCheckable(true);
        chip->setChecked(counterpart == *chosen);
        // A button group is exclusive by default: checking one chip unchecks the others, and a
        // click on the checked chip does not clear it, so one choice always stands.
        group->addButton(chip);
        QObject::connect(chip, &QPushButton::clicked, chip, [chosen, counterpart, help] {
            *chosen = counterpart;
            help->setText(
                translate(QStringLiteral("cash.counterpart_help.") + enumName(counterpart)));
        });
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);
    // The chip handlers run only on a click, so the help for the preselected counterpart is set
    // here.
    help->setText(translate(QStringLiteral("cash.counterpart_help.") + enumName(*chosen)));
    column->addWidget(help);
    column->addWidget(new PlainLabel(translate(QStringLiteral("cash.movement.reason_required"))));
    auto* reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("movementReason"));
    reason->setAccessibleName(translate(QStringLiteral("cash.movement.reason_required")));
    column->addWidget(reason);
    auto* reasonError = new PlainLabel;
    reasonError->setObjectName(QStringLiteral("movementReasonError"));
    setTone(reasonError, Tone::danger);
    reasonError->hide();
    column->addWidget(reasonError);
    column->addWidget(new PlainLabel(translate(QStringLiteral("cash.movement.external_ref"))));
    auto* external = new QLineEdit;
    external->setObjectName(QStringLiteral("movementExternalRef"));
    external->setAccessibleName(translate(QStringLiteral("cash.movement.external_ref")));
    column->addWidget(external);
    dialog->setContent(body);

    // True while a write is running. Save and Cancel both test it.
    auto busy = std::make_shared<bool>(false);
    QPushButton* cancel = dialog->addButton({.objectName = QStringLiteral("movementCancel"),
                                             .label = trText(QStringLiteral("cash.common.cancel")),
                                             .onPressed = [busy](AppDialog& d) {
                                                 // During a write Cancel does nothing, so the dialog
                                                 // waits for the outcome.
                                                 if (!*busy) d.finish(QDialog::Rejected);
                                             }});
    CashAppState* state = &cash;
    QPushButton* save = nullptr;
    // The save handler copies its captures before addButton has returned the button, so it could
    // only copy a null save pointer. It copies this shared slot instead, which is filled once the
    // button exists.
    auto saveRef = std::make_shared<QPointer<QPushButton>>();
    save = dialog->addButton(
        {.objectName = QStringLiteral("movementSave"),
         .label = trText(QStringLiteral("cash.common.save")),
         .kind = DialogButton::Kind::filled,
         .onPressed =
             [=](AppDialog& d) {
                 if (*busy) return;
                 // Both checks run before the return, so a missing amount and a missing reason are
                 // reported together. A reason of spaces alone counts as missing.
                 const bool amountOk = amount->validate();
                 const bool reasonOk = !reason->text().trimmed().isEmpty();
                 reasonError->setText(translate(QStringLiteral("cash.err.reason_required")));
                 reasonError->setVisible(!reasonOk);
                 if (!amountOk || !reasonOk) return;
                 *busy = true;
                 // Only the failure branch enables the buttons again, since success closes the
                 // dialog.
                 cancel->setEnabled(false);
                 if (*saveRef) (*saveRef)->setEnabled(false);
                 // The amount is read without a further check, which relies on validate having
                 // returned true above.
                 const qint64 minor = *amount->amount();
                 const CashCounterpart counterpart = *chosen;
                 // The texts are copied before the coroutine starts, so typing during the write
                 // does not change what is recorded.
                 const QString why = reason->text();
                 const QString ref = external->text();
                 QPointer<AppDialog> guard = &d;
                 // A button handler is a plain function and cannot wait, so the write goes on by
                 // itself after the handler returns.
                 startDetached(
                     [=]() -> QCoro::Task<void> {
                         // Kept in a named variable because the inner coroutine reads its captures
                         // from this object, which must stay alive until the awaited call is over.
                         const std::function<QCoro::Task<void>()> record =
                             [=]() -> QCoro::Task<void> {
                             co_await state->services().registers().recordMovement(
                                 actor, registerUuid, kind, minor, counterpart, why, ref,
                                 requestKey);
                         };
                         const bool done = co_await runCash(record);
                         // The dialog may be gone by now, and the buttons with it. The result is
                         // then dropped, and nothing below is touched.
                         if (!guard) co_return;
                         if (done) {
                             guard->finish(QDialog::Accepted);
                             co_return;
                         }
                         *busy = false;
                         // The form can be used again after a failure. The next Save reads the
                         // fields anew but sends the same request key.
                         cancel->setEnabled(true);
                         if (*saveRef) (*saveRef)->setEnabled(true);
                     },
                     QStringLiteral("Recording a movement"));
             },
         .isDefault = true});
    *saveRef = save;
    // open returns at once, so the focus can be set afterwards; the wait below is what holds the
    // caller.
    dialog->open();
    amount->edit()->setFocus();
    co_await closed(dialog);
}

}  // namespace kordavel
