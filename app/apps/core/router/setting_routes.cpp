#include "apps/core/router/route_building.h"
#include "apps/core/router/settings_company_routes.h"

#include <QUrl>

namespace kordavel {

using namespace routes;

QList<Route> settingRoutes() {
    // The settings page keeps its identity across its sections.
    Route setting = plain(QStringLiteral("/setting"), QStringLiteral("setting"));
    setting.identity = [](const RouteState&) { return QStringLiteral("setting"); };
    setting.redirect = [](const RouteState& state) -> std::optional<QString> {
        const QString tab = state.query(QStringLiteral("tab")).value_or(QString());
        if (state.path != QLatin1String("/setting") || tab.isEmpty()) return std::nullopt;
        // The tab is a text of the location: one segment, encoded; a section that is not a
        // reference then shows the not-found page.
        return QStringLiteral("/setting/") + QString::fromLatin1(QUrl::toPercentEncoding(tab));
    };
    Route section = withReference(QStringLiteral("/setting/:section"),
                                  QStringLiteral("setting_section"), QStringLiteral("section"));
    section.identity = setting.identity;
    return {setting, section,
            plain(QStringLiteral("/users_permissions"), QStringLiteral("users_permissions")),
            linkAccountantRoute(), sellerPaymentRoute()};
}

}  // namespace kordavel
