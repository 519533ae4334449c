#include "apps/core/app/app_screens.h"

#include "apps/core/cash/till/till_window_control.h"
#include "apps/core/partners/customer/customer_screens.h"
#include "apps/core/root/quick_actions.h"
#include "apps/core/root/shell_host.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/components/theme/theme_mode_notifier.h"

namespace kordavel {

AppScreens::AppScreens(QObject* parent) : QObject(parent) {
    // The clock is the registered one: the same time as the services'.
    _seams = std::make_unique<QtScreenSeams>(ScreenServices::registeredClock());
    build(_seams->seams());
}

AppScreens::AppScreens(ScreenSeams seams, QObject* parent) : QObject(parent) {
    build(seams);
}

void AppScreens::build(ScreenSeams seams) {
    _services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(seams));
    // The theme the context keeps (system without one), before anything is built in it.
    ThemeModeNotifier::instance().startFrom(_services->context);
    // The shell's quick "new customer" opens the customer form in place.
    QuickActionForms::instance().newCustomer = quickCustomerForm(*_services);
    _router = makeAppRouter(*_services, this);
    _host = new ShellHost(*_router, *_services);
    // The window is full screen exactly while the station is a till.
    followStationWindow(_host, _services->cash, this);
}

AppScreens::~AppScreens() {
    // The frame first: its holders and widgets reach the router.
    delete _host.data();
    delete _router.data();
    QuickActionForms::instance().newCustomer = {};
}

AppRouter& AppScreens::router() const {
    return *_router;
}

QWidget* AppScreens::view() const {
    return _host;
}

}  // namespace kordavel
