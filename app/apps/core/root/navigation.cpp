/*
 * Builds the side navigation and the quick actions as plain values, then cuts both down to what
 * the permissions allow. kordavelNav makes the full tree from the ifu flag and the business
 * profile, and visibleNav copies the entries that pass the check; quickActions builds and filters
 * its own list in one call. CurrentPage answers the reverse question, which link or group belongs
 * to the page being shown. Nothing is cached here, so a caller has to ask again after the profile
 * or the permissions change.
 */
#include "apps/core/root/navigation.h"

#include "apps/core/router/route_permissions.h"

namespace kordavel {

namespace {

// Leaves children empty, which is what makes isGroup() treat the entry as a link. The designated
// initialisers must follow the order of NavEntry's fields, or C++ rejects them.
NavEntry navLink(const char* key, ShellIcon icon, const char* route,
                 QMap<QString, QString> params = {}) {
    return NavEntry{.labelKey = QString::fromLatin1(key),
                    .icon = icon,
                    .routeName = QString::fromLatin1(route),
                    .routeParams = std::move(params)};
}

// Leaves routeName empty, so the group has no page of its own. It needs at least one child: with
// an empty list, isGroup() would report a link.
NavEntry navGroup(const char* key, ShellIcon icon, QList<NavEntry> children) {
    return NavEntry{
        .labelKey = QString::fromLatin1(key), .icon = icon, .children = std::move(children)};
}

}  // namespace

// Works on copies and recurses through the children, so the full tree stays unchanged and can be
// filtered again.
std::optional<NavEntry> NavEntry::visible(const PermissionService& permissions) const {
    if (!isGroup()) {
        // An empty route name is passed as no route at all, so canOpenRoute never sees an empty
        // string as a name.
        if (!canOpenRoute(permissions,
                          routeName.isEmpty() ? std::nullopt : std::optional<QString>(routeName)))
            return std::nullopt;
        return *this;
    }
    // The copy keeps the group's label and icon; its children are then added back one by one if
    // they are visible.
    NavEntry kept = *this;
    kept.children.clear();
    for (const NavEntry& child : children)
        if (std::optional<NavEntry> shown = child.visible(permissions))
            kept.children.append(*shown);
    // Without this the emptied group would count as a link without a route. A member refused both
    // "achats" and "suppliers" therefore loses the whole "nav.purchases" group.
    if (kept.children.isEmpty()) return std::nullopt;
    return kept;
}

// Only the link's own parameters are compared, so extra ones on the page don't matter. On
// "delivery" with deliveryType "incoming", the receipts link matches and the shipments link does
// not.
bool CurrentPage::shownBy(const NavEntry& entry) const {
    if (entry.isGroup() || entry.routeName != name) return false;
    // value() gives an empty string for a key the page lacks, so a missing parameter fails against
    // a non-empty one.
    for (auto it = entry.routeParams.cbegin(); it != entry.routeParams.cend(); ++it)
        if (params.value(it.key()) != it.value()) return false;
    return true;
}

// Looks one level down only, as shownBy refuses groups. A link has no children and gives false.
bool CurrentPage::inside(const NavEntry& entry) const {
    for (const NavEntry& child : entry.children)
        if (shownBy(child)) return true;
    return false;
}

// An empty optional is unequal to every value, so a missing profile gives true without a separate
// test.
bool dealsInGoods(const std::optional<BusinessProfile>& profile) {
    return profile != BusinessProfile::service;
}

// The empty case is tested first because reading *profile without a value is undefined.
bool makesGoods(const std::optional<BusinessProfile>& profile) {
    return !profile || *profile == BusinessProfile::transformation;
}

// The order of the appends is the order of the entries, and no permission is looked at here.
QList<NavEntry> kordavelNav(bool ifu, const std::optional<BusinessProfile>& profile) {
    QList<NavEntry> tree;
    tree << navLink("nav.dashboard", ShellIcon::dashboard, "dashboard");
    tree << navGroup("nav.sales", ShellIcon::sell,
                     {navLink("nav.new_order", ShellIcon::addBox, "order_new"),
                      navLink("nav.quotes", ShellIcon::quote, "quotes"),
                      navLink("nav.sales_orders", ShellIcon::receipt, "ventes"),
                      navLink("nav.tickets", ShellIcon::pointOfSale, "tickets"),
                      navLink("nav.invoices", ShellIcon::document, "invoices"),
                      navLink("nav.sales_journal", ShellIcon::longReceipt, "sales_journal"),
                      navLink("nav.customers", ShellIcon::people, "clients"),
                      navLink("nav.coupons", ShellIcon::coupon, "coupons")});
    tree << navGroup("nav.purchases", ShellIcon::cart,
                     {navLink("nav.purchase_orders", ShellIcon::cart, "achats"),
                      navLink("nav.suppliers", ShellIcon::truck, "suppliers")});
    // A missing profile compares unequal to service and so gets the wider label. Both labels lead
    // to "products".
    const bool service = profile == BusinessProfile::service;
    tree << navLink(service ? "nav.services" : "nav.products_services", ShellIcon::box, "products");
    if (dealsInGoods(profile)) {
        // Both links open "delivery"; their deliveryType parameter is all that lets shownBy tell
        // them apart.
        QList<NavEntry> stock{
            navLink("nav.shipments", ShellIcon::truck, "delivery",
                    {{QStringLiteral("deliveryType"), QStringLiteral("outgoing")}}),
            navLink("nav.receipts", ShellIcon::inventory, "delivery",
                    {{QStringLiteral("deliveryType"), QStringLiteral("incoming")}})};
        if (makesGoods(profile))
            stock << navLink("nav.transformations", ShellIcon::transform, "stock_transformations")
                  << navLink("nav.recipes", ShellIcon::document, "stock_recipes");
        stock << navLink("nav.stock_status", ShellIcon::inventory, "stock_status")
              << navLink("nav.stock_adjustments", ShellIcon::tune, "stock_adjustments");
        tree << navGroup("nav.stock", ShellIcon::inventory, stock);
    }
    // The flag picks the first part, four entries with ifu and six without, and the four payment
    // and cash entries follow in both cases.
    QList<NavEntry> accounting;
    if (ifu) {
        accounting << navLink("nav.ifu_g12", ShellIcon::document, "ifu")
                   << navLink("nav.documents", ShellIcon::document, "generated_documents")
                   << navLink("nav.ifu_register", ShellIcon::longReceipt, "ifu_register")
                   << navLink("nav.working_capital", ShellIcon::payments, "working_capital");
    } else {
        accounting << navLink("nav.accounting_home", ShellIcon::accounts, "accounting")
                   << navLink("nav.general_journal", ShellIcon::longReceipt, "journal_general")
                   << navLink("nav.trial_balance", ShellIcon::accounts, "balance_generale")
                   << navLink("nav.financial_statements", ShellIcon::insights,
                              "financial_statements")
                   << navLink("nav.g50", ShellIcon::document, "g50")
                   << navLink("nav.documents", ShellIcon::document, "generated_documents");
    }
    accounting << navLink("nav.payments", ShellIcon::payments, "payments")
               << navLink("nav.cash_dashboard", ShellIcon::register_, "cash_dashboard")
               << navLink("nav.cash_journal", ShellIcon::longReceipt, "cash_journal")
               << navLink("nav.cash_history", ShellIcon::receipt, "cash_history");
    tree << navGroup("nav.accounting", ShellIcon::accounts, accounting);
    tree << navLink("nav.reports", ShellIcon::insights, "reports");
    return tree;
}

QList<NavEntry> visibleNav(const QList<NavEntry>& tree, const PermissionService& permissions) {
    QList<NavEntry> out;
    for (const NavEntry& entry : tree)
        if (std::optional<NavEntry> shown = entry.visible(permissions)) out.append(*shown);
    return out;
}

// An action without a route is allowed without asking canOpenRoute.
bool QuickAction::allowed(const PermissionService& permissions) const {
    return routeName.isEmpty() || canOpenRoute(permissions, routeName);
}

// Actions with a handler carry a route too: it is the one checked for permission, and
// runQuickAction goes there when no form is registered.
QList<QuickAction> quickActions(bool goods, const PermissionService& permissions) {
    using H = QuickAction::Handler;
    // Values follow the field order of QuickAction, so the empty braces before a handler stand for
    // its query. Sale and purchase share "order_new" and differ only in the type query.
    QList<QuickAction> all{
        {"quick.sale", "quick.sale_hint", ShellIcon::pointOfSale, "order_new", {{"type", "sell"}}},
        {"quick.quote", "quick.quote_hint", ShellIcon::quote, "quote_new"},
        {"quick.customer",
         "quick.customer_hint",
         ShellIcon::personAdd,
         "addpartner",
         {},
         H::customerForm},
        {"quick.product",
         "quick.product_hint",
         ShellIcon::addBox,
         "addproductWithoutOption",
         {},
         H::productSheet},
        {"quick.purchase", "quick.purchase_hint", ShellIcon::cart, "order_new", {{"type", "buy"}}},
        {"quick.payment", "quick.payment_hint", ShellIcon::payments, "payments"}};
    if (goods)
        all.append({"quick.stock", "quick.stock_hint", ShellIcon::tune, "stock_adjustments"});
    QList<QuickAction> out;
    for (const QuickAction& action : all)
        if (action.allowed(permissions)) out.append(action);
    return out;
}

}  // namespace kordavel
