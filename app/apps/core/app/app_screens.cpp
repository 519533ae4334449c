#include "apps/core/app/app_screens.h"

#include "apps/core/cash/till/till_window_control.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"

namespace kordavel {

AppScreens::AppScreens(QObject* parent) : QObject(parent) {
    // The clock is the registered one: the same time as the services'.
    _seams = std::make_unique<QtScreenSeams>(ScreenServices::registeredClock());
    _services = std::make_unique<ScreenServices>(ScreenServices::fromLocator(_seams->seams()));
    _router = makeAppRouter(*_services, this);
    // The window is full screen exactly while the station is a till.
    followStationWindow(_router->view(), _services->cash, this);
}

AppScreens::~AppScreens() {
    delete _router.data();
}

QWidget* AppScreens::view() const {
    return _router->view();
}

}  // namespace kordavel
