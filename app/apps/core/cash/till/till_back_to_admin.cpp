/*
 * Builds the page that takes a station from the till back to the dashboard. The PIN screen gets
 * two callbacks: the first asks the station service to switch to the chosen administrator, the
 * second puts the resulting actor into the app state and changes the route. They share that actor
 * through one pointer, filled by the first and read by the second. The stay button goes back to
 * the till and changes no state.
 */
#include "apps/core/cash/till/till_back_to_admin.h"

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

QWidget* backToAdminPage(ScreenServices& services, RouterLocation& router) {
    CashAppState* cash = &services.cash;
    RouterLocation* r = &router;
    auto* stay = new QPushButton(translate(QStringLiteral("cash.back_admin.stay")));
    // The text given at construction is fixed, so it is set again here whenever the language
    // changes.
    followLanguage(stay,
                   [stay] { stay->setText(translate(QStringLiteral("cash.back_admin.stay"))); });
    stay->setObjectName(QStringLiteral("backAdminStay"));
    stay->setProperty("variant", "text");
    QObject::connect(stay, &QPushButton::clicked, stay,
                     [r] { r->replaceLocation(QUrl(QStringLiteral("/till"))); });
    // Shared because the two callbacks are separate objects that outlive this function. It stays
    // empty until a switch has succeeded.
    auto actor = std::make_shared<std::optional<CashActor>>();
    return new AdminPinScreen(
        cash->services().auth(), tillCompanyName(services), QStringLiteral("cash.back_admin.title"),
        QStringLiteral("cash.back_admin.help"),
        [cash, actor](CashUser admin, QString pin) -> QCoro::Task<void> {
            *actor = co_await cash->services().station().switchToAdmin(admin.uuid, pin);
        },
        [cash, r, actor] {
            // Without an actor there was no successful switch: the people in the state and the
            // route stay as they are.
            if (!*actor) return;
            // The order matters: the state is emptied of its former people first, then given the
            // new administrator, so that clearing cannot undo the line after it. The dashboard
            // comes last, when its actor is already in place.
            cash->forgetEveryone();
            cash->setAdmin(**actor);
            r->replaceLocation(QUrl(QStringLiteral("/dashboard")));
        },
        stay);
}

}  // namespace kordavel
