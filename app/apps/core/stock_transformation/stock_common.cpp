/*
 * Helpers for the stock screens: reading catalogues and members' names, formatting a name and a
 * time, checking the right to manage stock, and colouring text by theme. They keep no state; what
 * they need comes in as arguments. loadMemberNames and memberName belong together, the first
 * building the map that the second looks up.
 */
#include "apps/core/stock_transformation/stock_common.h"

#include "core/components/basics/text_views.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/models/roles/role_models.h"
#include "core/services/auth/auth_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/permissions/permission_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QPalette>
#include <QWidget>

namespace kordavel {

// Reads one page only, so at most kStockCataloguePage catalogues are asked for and no further page
// is fetched.
QCoro::Task<QList<ProductCatalogModel>> loadStockCatalogues(ProductService& products) {
    ProductService::CatalogListQuery query;
    query.page = 1;
    query.pageSize = kStockCataloguePage;
    const Pagination<ProductCatalogModel> page = co_await products.listProductCatalogs(query);
    co_return page.items();
}

// Maps user ids to names to show. Without a context or a selected company there is nobody to ask
// for, and the map is empty.
QCoro::Task<QMap<QString, QString>> loadMemberNames(AuthService& auth,
                                                    CurrentContextService& context) {
    QMap<QString, QString> names;
    const CompanyContext* current = context.context();
    if (!current || !current->selectedCompanyId) co_return names;
    try {
        const QList<MembershipModel> members =
            co_await auth.fetchMemberships(*current->selectedCompanyId);
        for (const MembershipModel& member : members) {
            // The first that is not empty wins: user name, then email, then the id.
            QString name = member.username().value_or(QString());
            if (name.isEmpty()) name = member.email().value_or(QString());
            if (name.isEmpty()) name = member.userId();
            names.insert(member.userId(), name);
        }
    } catch (const std::exception& error) {
        // The names only dress the lines: without them the ids show.
        Logger::warning(QStringLiteral("The company's members could not be read: ") +
                        QString::fromUtf8(error.what()));
        // A failure part way leaves no half-filled map: the caller gets every member or none.
        names.clear();
    }
    co_return names;
}

// No id gives "unknown"; an id missing from the map is shown as it is, which also covers an empty
// map.
QString memberName(const QMap<QString, QString>& names, const std::optional<QString>& userId) {
    if (!userId) return QStringLiteral("unknown");
    return names.value(*userId, *userId);
}

// Converts to the machine's time zone, so 23:30 UTC shows as 01:30 of the next day two hours
// further east. An invalid time gives an empty text.
QString stockDateTime(const QDateTime& at) {
    if (!at.isValid()) return {};
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// More than a query: a refusal also shows an error message on the given widget, so it belongs
// where the user starts an action.
bool mayManageStock(PermissionService& permissions, QWidget* context) {
    if (permissions.hasPermission(QStringLiteral("manage_stock"))) return true;
    SnackBarWidget::show(context, translate(QStringLiteral("stock.err.manage_stock")),
                         SnackBarType::error);
    return false;
}

// Takes a function so that the colour is worked out again at each change of theme; a fixed colour
// would stay that of the old one. It is applied once at once, then handed to followThemeMode with
// the widget it belongs to.
void paintText(QWidget* widget, std::function<QColor()> colour) {
    const auto apply = [widget, colour = std::move(colour)] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, colour());
        widget->setPalette(palette);
    };
    apply();
    followThemeMode(widget, apply);
}

}  // namespace kordavel
