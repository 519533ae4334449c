/*
 * Builds the delivery list's route and the page builder of the delivery editor, which the document
 * routes place under the order editor. Both pages take the same DeliveryProvider from the router,
 * so the list and the editor work on one state. They navigate through a DeliveryNavigation, a set
 * of callbacks that turn into nothing once the router is gone.
 */
#include "apps/core/delivery/application/delivery_provider.h"
#include "apps/core/delivery/presentation/editor/delivery_editor_page.h"
#include "apps/core/delivery/presentation/list/delivery_list_page.h"
#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"

namespace kordavel {

using namespace routes;

namespace {

// The one delivery holder of the application, kept by the router.
DeliveryProvider& deliveryProviderOf(PageContext& context) {
    ScreenServices& services = context.services();
    return context.router().appHolder<DeliveryProvider>(
        [&services] { return new DeliveryProvider(services); });
}

DeliveryNavigation deliveryNavigationOf(AppRouter& router) {
    // The callbacks are copied into the navigation and can be called long after this function
    // returns, hence a guarded pointer and not the reference.
    QPointer<AppRouter> held(&router);
    DeliveryNavigation navigation;
    navigation.go = [held](const QString& name, const QMap<QString, QString>& params,
                           const QMap<QString, QString>& query) {
        if (held) held->goNamed(name, params, query);
    };
    navigation.push = [held](const QString& location) {
        if (held) held->push(location);
    };
    // On the bottom page this does nothing: there is no fallback page to go to.
    navigation.back = [held] {
        if (held && held->canPop()) held->pop();
    };
    return navigation;
}

}  // namespace

Route::PageBuilder deliveryEditorPage() {
    // The id is passed on as the optional it is, with no default, so the editor itself sees when
    // there is none.
    return [](PageContext& context) -> QWidget* {
        // The order is the delivery's own: only the delivery id is read.
        return new DeliveryEditorPage(deliveryProviderOf(context), context.services(),
                                      deliveryNavigationOf(context.router()),
                                      context.state().intParam(QStringLiteral("deliveryId")));
    };
}

QList<Route> deliveryRoutes() {
    // The type is a text reference, not a number, and reaches the page as written in the path.
    Route list = withReference(QStringLiteral("/delivery/:deliveryType"),
                               QStringLiteral("delivery"), QStringLiteral("deliveryType"));
    list.page = [](PageContext& context) -> QWidget* {
        ScreenServices& services = context.services();
        // The notification centre asks the router for this same holder type, so both pages share
        // one notifier.
        auto& notifier = context.router().appHolder<NotificationsNotifier>(
            [&services] { return makeNotificationsNotifier(services); });
        return new DeliveryListPage(
            deliveryProviderOf(context), services, deliveryNavigationOf(context.router()),
            context.state().param(QStringLiteral("deliveryType")), &notifier);
    };
    // Each type is a page of its own.
    list.identity = [](const RouteState& state) {
        return QStringLiteral("delivery/") + state.param(QStringLiteral("deliveryType"));
    };
    return {list};
}

}  // namespace kordavel
