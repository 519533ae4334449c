/*
 * Holds the small builders from which the route lists are assembled. The variants for ids and
 * references start from plain and only add the name of the parameter to check, so each route has a
 * coming-soon page until its list assigns another.
 */
#include "apps/core/router/route_building.h"

#include "apps/core/router/app_router.h"
#include "apps/core/router/placeholder_pages.h"
#include "apps/core/router/route_permissions.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/routing/page_navigation.h"

namespace kordavel::routes {

Route::PageBuilder comingSoon(const QString& name) {
    return [name](PageContext& context) { return comingSoonPage(context.router(), name); };
}

Route plain(const QString& path, const QString& name) {
    return Route{.pattern = path, .name = name, .page = comingSoon(name)};
}

PageNavigation navigationOf(PageContext& context) {
    AppRouter& router = context.router();
    PermissionService& permissions = context.services().permissions;
    // The callbacks keep references to the router and the permission service, not to the context,
    // so those two must outlive the page.
    return {
        .goNamed = [&router](const QString& name) { router.goNamed(name); },
        .canOpen = [&permissions](const QString& name) { return canOpenRoute(permissions, name); }};
}

Route named(const QString& name) {
    return plain(name, name);
}

Route withId(const QString& pattern, const QString& name, const QString& id) {
    Route route = plain(pattern, name);
    route.integerParams = {id};
    return route;
}

Route withReference(const QString& pattern, const QString& name, const QString& reference) {
    Route route = plain(pattern, name);
    route.referenceParams = {reference};
    return route;
}

Route::Redirect exactly(const QString& path, const QString& to) {
    return [path, to](const RouteState& state) -> std::optional<QString> {
        // Only the exact path redirects: with "/a" to "/a/b", the target itself gives none, so the
        // redirect does not repeat.
        if (state.path == path) return to;
        return std::nullopt;
    };
}

}  // namespace kordavel::routes
