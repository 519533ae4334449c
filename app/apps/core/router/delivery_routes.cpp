#include "apps/core/router/route_building.h"

namespace kordavel {

using namespace routes;

Route::PageBuilder deliveryEditorPage() {
    return comingSoon(QStringLiteral("delivery_edit"));
}

QList<Route> deliveryRoutes() {
    return {withReference(QStringLiteral("/delivery/:deliveryType"), QStringLiteral("delivery"),
                          QStringLiteral("deliveryType"))};
}

}  // namespace kordavel
