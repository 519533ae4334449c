#pragma once

#include "apps/core/router/route.h"

#include <QList>
#include <QObject>

namespace kordavel {

class AppRouter;
struct ScreenServices;

// The route tree of the application: the till's routes outside the shell, then the shell's
// plain routes and the feature areas, with their names (the keys of the permission table),
// identities and route-level redirects. Pages that other work builds are placeholders here.
QList<Route> appRoutes();

// The one router over that tree, with the application's redirect chain, running the chain again
// whenever the cash state changes; it starts at "/dashboard", or "/onboarding" while the company
// is not set up.
AppRouter* makeAppRouter(ScreenServices& services, QObject* parent);

}  // namespace kordavel
