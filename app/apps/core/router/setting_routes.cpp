#include "apps/core/router/app_router.h"
#include "apps/core/router/page_entry.h"
#include "apps/core/router/route_building.h"
#include "apps/core/router/settings_company_routes.h"
#include "apps/core/settings/settings_area.h"
#include "apps/core/settings/users_permissions_page.h"

#include <QUrl>

namespace kordavel {

using namespace routes;

namespace {

std::optional<QString> sectionOf(const RouteState& state) {
    if (!state.params.contains(QStringLiteral("section"))) return std::nullopt;
    return state.param(QStringLiteral("section"));
}

// One page for both routes: a move to another section hands the kept page the new section.
QWidget* settingPage(PageContext& c) {
    AppRouter* router = &c.router();
    ScreenServices* services = &c.services();
    SettingsCatalogue& catalogue = router->appHolder<SettingsCatalogue>(
        [router, services] { return new SettingsCatalogue(*services, *router); });
    auto* page = new SettingPage(*services, *router, catalogue, sectionOf(c.state()));
    PageEntry* entry = &c.entry();
    QObject::connect(entry, &PageEntry::stateChanged, page,
                     [page, entry] { page->setSection(sectionOf(entry->state())); });
    return page;
}

}  // namespace

QList<Route> settingRoutes() {
    // The settings page keeps its identity across its sections.
    Route setting = plain(QStringLiteral("/setting"), QStringLiteral("setting"));
    setting.identity = [](const RouteState&) { return QStringLiteral("setting"); };
    setting.page = settingPage;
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
    section.page = settingPage;
    return {setting, section,
            [] {
                Route users = plain(QStringLiteral("/users_permissions"),
                                    QStringLiteral("users_permissions"));
                users.page = [](PageContext& c) -> QWidget* {
                    return new UsersPermissionsPage(c.services(), c.router());
                };
                return users;
            }(),
            linkAccountantRoute(), sellerPaymentRoute()};
}

}  // namespace kordavel
