/*
 * Opens a dialog at once with a loading indicator, then reads the session's refundable sales and
 * replaces the indicator with one tile and refund button per sale, or with a note that there are
 * none. A click asks for confirmation, locks the buttons of all rows, and hands the sale to
 * TillSale::refundTicket through runCash. Success closes the dialog, while failure unlocks the
 * buttons for another try. The rows share one busy flag and one button list. The dialog deletes
 * itself on close, so a guarded pointer is checked after the waits before the dialog is touched
 * again.
 */
#include "apps/core/cash/till/till_refund_dialog.h"

#include "apps/core/cash/till/till_parts.h"

#include "apps/core/cash/till/till_refund_dialog.h"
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
#include "core/components/screen/confirmation.h"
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

QCoro::Task<void> showRefundDialog(QWidget* context, QString registerUuid, CashSession session,
                                   CashActor actor, CashAppState& cash, TillSale& sales) {
    auto* dialog = new AppDialog(context, trText(QStringLiteral("cash.refund.title")));
    dialog->setObjectName(QStringLiteral("refundDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(520, 420);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(tillProgress(QStringLiteral("refundLoading")));
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("refundClose"),
                       .label = trText(QStringLiteral("cash.common.close")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                       .isCancel = true});
    // Shown before the query starts, so the loading indicator is visible while the sales are read.
    // open() returns at once and does not block the coroutine.
    dialog->open();
    QPointer<AppDialog> guard = dialog;
    const QList<CashMovement> refundable =
        co_await cash.services().registers().refundableSales(session.uuid);
    // The cashier can close the dialog while the query runs. Its body and layout are then gone
    // with it, so column must not be used past this point.
    if (!guard) co_return;
    QLayoutItem* item = nullptr;
    // takeAt() gives up the layout item but not the widget it holds, so both are disposed of.
    // Skipping the widget would leave the loading indicator on screen beside the result.
    while ((item = column->takeAt(0))) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const QString currency = cash.currency();
    if (refundable.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("cash.refund.none")));
        none->setObjectName(QStringLiteral("refundNone"));
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
    } else {
        auto* helpText = tillMuted(translate(QStringLiteral("cash.refund.help")));
        helpText->setWordWrap(true);
        column->addWidget(helpText);
        // Held by shared pointer because each row's handler copies its captures: all the copies
        // must see the same flag and the same button list.
        auto busy = std::make_shared<bool>(false);
        auto buttons = std::make_shared<QList<QPointer<QPushButton>>>();
        for (const CashMovement& sale : refundable) {
            auto* action = new QPushButton(translate(QStringLiteral("cash.refund.action")));
            // The ticket's source reference names the button, or the movement's own reference when
            // there is none, so the rows can be told apart by object name.
            action->setObjectName(QStringLiteral("refund_") +
                                  sale.sourceRef.value_or(sale.reference));
            action->setAccessibleName(action->text());
            buttons->append(action);
            column->addWidget(new MovementTile(sale, currency, action));
            CashAppState* state = &cash;
            // The handler keeps a bare address, so the TillSale has to outlive the dialog and a
            // refund that is still running.
            TillSale* till = &sales;
            // Captured by value, so each handler owns its copy of the sale after the loop has
            // moved on. With the button as context object, the connection ends when the button is
            // destroyed.
            QObject::connect(action, &QPushButton::clicked, action, [=] {
                if (*busy) return;
                startDetached(
                    [=]() -> QCoro::Task<void> {
                        TranslationArgs args;
                        args.insert(QStringLiteral("ticket"), sale.sourceRef.value_or(QString()));
                        args.insert(QStringLiteral("amount"),
                                    Money::format(sale.amount, false, currency));
                        const QString title =
                            translate(QStringLiteral("cash.refund.confirm_title"));
                        const QString message =
                            translate(QStringLiteral("cash.refund.confirm"), args);
                        ConfirmOptions danger;
                        danger.danger = true;
                        // The question is asked over this dialog and not over the widget the
                        // dialog was opened from; this name hides the outer parameter.
                        QWidget* context = guard;
                        Confirmation sureAsked = cashConfirmation(title, message, danger);
                        const bool sure = co_await kordavel::confirm(context, std::move(sureAsked));
                        // A refusal ends here with nothing changed and the buttons still enabled.
                        // The dialog may also have been closed while the question was open.
                        if (!sure || !guard) co_return;
                        *busy = true;
                        // The buttons of the other sales are disabled too, so no second refund can
                        // be started from this list while one is being stored.
                        for (const QPointer<QPushButton>& b : *buttons)
                            if (b) b->setEnabled(false);
                        const std::function<QCoro::Task<void>()> refundIt =
                            [=]() -> QCoro::Task<void> {
                            co_await till->refundTicket(actor, registerUuid, sale);
                        };
                        const bool done = co_await runCash(refundIt);
                        // Without the dialog there is nothing left to close or unlock. The refund
                        // itself does not depend on the dialog being open.
                        if (!guard) co_return;
                        if (done) {
                            UIHelper::showSuccessSnackBar(
                                translate(QStringLiteral("cash.refund.done")));
                            // The list was read once, at opening, and is not refreshed. Closing
                            // after a refund means the next opening reads a list that takes it
                            // into account.
                            guard->finish(QDialog::Accepted);
                            co_return;
                        }
                        *busy = false;
                        // A failed refund leaves the dialog open with the same rows, so the
                        // cashier can try again or pick another sale.
                        for (const QPointer<QPushButton>& b : *buttons)
                            if (b) b->setEnabled(true);
                        (void)state;
                    },
                    QStringLiteral("Refunding a ticket"));
            });
        }
        column->addStretch();
    }
    // Keeps the caller's task pending until the dialog closes, whether by the close button or
    // after a refund.
    co_await closed(dialog);
}

}  // namespace kordavel
