/*
 * Maps route names to the permission they need and answers whether a route may be opened. The
 * table is written by permission, then turned round once into a map by route name. The check looks
 * the name up there and asks the permission service on each call.
 */
#include "apps/core/router/route_permissions.h"

#include "core/services/permissions/permission_service.h"

namespace kordavel {

const QMap<QString, QString>& routePermissions() {
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QMap<QString, QString> table = [] {
        const QList<std::pair<const char*, QStringList>> grouped = {
            {"view_dashboard", {"dashboard"}},
            {"view_orders",
             {"ventes", "achats", "orders", "mydocuments", "sales_journal", "quotes", "reports"}},
            {"manage_orders", {"order_new", "order_edit", "quote_new", "quote_edit"}},
            {"view_invoices", {"invoices"}},
            {"view_tickets", {"tickets"}},
            {"view_partners", {"clients", "suppliers", "partners"}},
            {"manage_partners", {"addpartner"}},
            {"view_products", {"products"}},
            {"manage_products", {"addproductWithoutOption", "product_edit"}},
            {"view_coupons", {"coupons", "coupon_detail"}},
            {"view_stock",
             {"delivery", "stock_transformations_root", "stock_transformations", "stock_recipes",
              "stock_status", "stock_adjustments"}},
            {"manage_stock", {"delivery_edit", "new_stock_transformation"}},
            {"view_accounting",
             {"financials", "accounting", "journal_general", "balance_generale",
              "financial_statements", "g50", "ifu", "ifu_register", "working_capital",
              "cash_dashboard", "cash_journal", "cash_history", "generated_documents"}},
            {"view_payments", {"payments"}},
        };
        QMap<QString, QString> routes;
        // The entry "view_tickets" with "tickets" becomes "tickets" to "view_tickets". A route has
        // one permission only: a name listed in two groups would keep the later one.
        for (const auto& [permission, names] : grouped)
            for (const QString& name : names) routes.insert(name, QString::fromLatin1(permission));
        return routes;
    }();
    return table;
}

bool canOpenRoute(const PermissionService& permissions, const std::optional<QString>& name) {
    if (!name || name->isEmpty()) return true;
    const auto it = routePermissions().constFind(*name);
    // A route such as "home" has no entry and is open, so a new route that needs a guard must be
    // added to the table under its exact name.
    if (it == routePermissions().cend()) return true;
    return permissions.hasPermission(*it);
}

}  // namespace kordavel
