/*
 * Collects the opening float and opens a register session with it. The path starts at
 * openTillRegister, which has a profile picked and its PIN checked, puts that actor at the till,
 * then waits for the count from askTillOpening and sends amount and breakdown to the register
 * service. The count travels through a shared optional that the input's callback fills and the
 * confirm button reads. Cancelling a step ends the coroutine before a session is opened.
 */
#include "apps/core/cash/till/till_opening_dialog.h"

#include "apps/core/cash/till/till_parts.h"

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

QCoro::Task<std::optional<TillOpening>> askTillOpening(QWidget* context, QString currency) {
    auto* dialog = new AppDialog(context, trText(QStringLiteral("cash.till.opening_title")), false);
    dialog->setObjectName(QStringLiteral("openingDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    boundedDialogWidth(dialog, context, 560);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* help = new PlainLabel(translate(QStringLiteral("cash.till.opening_help")));
    help->setWordWrap(true);
    column->addWidget(help);
    // Shared by the input's callback, the Open handler and this coroutine, so the count lasts as
    // long as the longest-lived of them. An empty optional means there is no valid count yet.
    auto counted = std::make_shared<std::optional<TillOpening>>();
    // The input is built before the button its callback switches, so the callback gets a holder
    // that is filled further down. Until then, or once the button is destroyed, the QPointer is
    // null and the callback skips it.
    auto openButton = std::make_shared<QPointer<QPushButton>>();
    auto* count = new CountInput(
        translate(QStringLiteral("cash.till.opening_float")), std::nullopt, QString(), currency,
        [counted, openButton](std::optional<qint64> total, std::optional<CashBreakdown> breakdown) {
            // A total that is missing or refused by Money::isAmount clears the earlier count.
            // Entering a good total and then emptying the field therefore switches Open off again,
            // and the old figure can't be confirmed.
            if (total && Money::isAmount(*total))
                *counted = TillOpening{*total, breakdown};
            else
                counted->reset();
            if (*openButton) (*openButton)->setEnabled(counted->has_value());
        });
    column->addWidget(count);
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("openingCancel"),
                       .label = trText(QStringLiteral("cash.common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); }});
    QPushButton* open = dialog->addButton({.objectName = QStringLiteral("openingConfirm"),
                                           .label = trText(QStringLiteral("cash.till.open")),
                                           .kind = DialogButton::Kind::filled,
                                           .onPressed =
                                               [counted](AppDialog& d) {
                                                   if (counted->has_value())
                                                       d.finish(QDialog::Accepted);
                                               },
                                           .isDefault = true});
    open->setEnabled(false);
    *openButton = open;
    dialog->open();
    // The dialog deletes itself on close, so nothing below touches it: the outcome comes from the
    // result code and the count from the shared optional.
    const int result = co_await closed(dialog);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *counted;
}

QCoro::Task<void> openTillRegister(QPointer<QWidget> view, ScreenServices* services,
                                   QString registerUuid) {
    CashAppState& cash = services->cash;
    CashServices& cs = cash.services();
    const QList<CashUser> users = co_await cs.auth().activeUsers();
    // The view can be destroyed while the users load, and the QPointer then reads null. The same
    // check follows the PIN prompt.
    if (!view) co_return;
    std::function<QCoro::Task<CashActor>(CashUser, QString)> check =
        [&cs](CashUser user, QString pin) -> QCoro::Task<CashActor> {
        co_return co_await cs.auth().authenticate(user.uuid, pin, QStringLiteral("sign_in"));
    };
    const QString title = translate(QStringLiteral("cash.till.who_opens"));
    const std::optional<CashActor> actor =
        co_await pickAndAuthenticate<CashActor>(view, title, users, check);
    if (!actor || !view) co_return;
    // The actor is at the till before the count is asked for, so cancelling the count leaves them
    // there with no session opened.
    cash.setTill(*actor);
    const QString currency = cash.currency();
    const std::optional<TillOpening> opening = co_await askTillOpening(view, currency);
    if (!opening) co_return;
    const CashActor opener = *actor;
    const TillOpening counted = *opening;
    // A named local keeps the closure and its copied actor, uuid and count alive in this
    // coroutine's frame while runCash is awaited; a coroutine lambda's captures live in the
    // closure, not in the lambda's own coroutine frame.
    const std::function<QCoro::Task<void>()> open = [&cs, opener, registerUuid,
                                                     counted]() -> QCoro::Task<void> {
        co_await cs.registers().openSession(opener, registerUuid, counted.amount,
                                            counted.breakdown);
    };
    const bool done = co_await runCash(open);
    if (done)
        UIHelper::showSuccessSnackBar(translate(
            QStringLiteral("cash.till.opened"),
            {{QStringLiteral("amount"), Money::format(counted.amount, false, currency)}}));
}

}  // namespace kordavel
