/*
 * Decides from a path and a route name where a location must go instead, with no value meaning
 * that it may stay. The checks run in a fixed order and the first answer wins. The router asks
 * again after a redirect, so an answer has to pass its own check when it comes back as the path.
 */
#include "apps/core/router/app_redirects.h"

#include "apps/core/router/route_permissions.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/current_context/current_context_service.h"

namespace kordavel {

std::optional<QString> tillModeRedirect(StationMode mode, const QString& path) {
    // The slash in the prefix keeps a path such as "/tillage" from counting as the till's.
    const bool tillPath =
        path == QLatin1String("/till") || path.startsWith(QLatin1String("/till/"));
    if (mode == StationMode::till && !tillPath) return QStringLiteral("/till");
    if (mode != StationMode::till && tillPath) return QStringLiteral("/dashboard");
    return std::nullopt;
}

std::optional<QString> AppRedirects::operator()(const QString& path,
                                                const std::optional<QString>& deepestName) const {
    const bool initialized = _context.contextInitialized();
    if (!initialized && path != QLatin1String("/onboarding")) return QStringLiteral("/onboarding");
    if (initialized) {
        // The profile and names are the settings' to change once the company is set up: a
        // second run of the onboarding would write them over.
        if (path == QLatin1String("/onboarding")) return QStringLiteral("/dashboard");
        const std::optional<CashStation> station = _cash.station();
        // Without a station the mode is admin, so the till's pages lead to the dashboard.
        const StationMode mode = station ? station->mode : StationMode::admin;
        if (auto till = tillModeRedirect(mode, path)) return till;
    }
    const bool root = path.isEmpty() || path == QLatin1String("/");
    // The root has no page to stay on, so below this block it gets a redirect in either case.
    if (!root) {
        if (!canOpenRoute(_permissions, deepestName)) return QStringLiteral("/no-access");
        return std::nullopt;
    }
    return canOpenRoute(_permissions, QStringLiteral("dashboard")) ? QStringLiteral("/dashboard")
                                                                   : QStringLiteral("/no-access");
}

}  // namespace kordavel
